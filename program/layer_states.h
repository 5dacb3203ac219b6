#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/layer_set.h"

namespace qgen {

// A number for one content of a layer. 0 is the cleared layer (every plane
// zero); every other number is the result of one record run on layers of
// given contents. A content never changes once numbered, so a number means
// the same bytes for as long as its LayerStates lives.
using StateId = uint64_t;
inline constexpr StateId kClearedState = 0;
// No content known: a layer changed by something other than a replay.
inline constexpr StateId kUnknownState = ~StateId{0};

// What the result of running a record depends on: the record's bytes as
// replay reads them and the contents of the layers it reads or writes (its
// target's included, as the operations work in place), in layer order.
// The operations depend on nothing else: no clock, no shared random state.
struct RunInputs {
  static constexpr int kMaxLayers = 4;

  std::string record;
  std::array<StateId, kMaxLayers> layers{};
  int count = 0;

  bool operator==(const RunInputs&) const = default;
};

// The layer contents an editor knows: which record run on which contents
// made which content (small, kept for every run the current program needs),
// and the pixels of some contents, kept within a memory budget. When the
// budget is reached the least recently used contents are dropped first;
// contents a replay has pinned stay until it ends.
class LayerStates {
 public:
  // `stateBytes` is the size of one layer's four planes.
  explicit LayerStates(size_t stateBytes) : stateBytes_(stateBytes) {}

  // The content a run with these inputs makes: the number it was given when
  // it was first asked for, or a new one (`fresh` says which). `mark` tags
  // the entry as used by the program being evaluated (see ForgetUnmarked).
  StateId ResultOf(const RunInputs& inputs, uint64_t mark, bool* fresh = nullptr);
  // The content such a run makes, if it has been numbered; kClearedState
  // if not (no run makes the cleared content).
  StateId Find(const RunInputs& inputs) const;
  // A new number for a content made otherwise (no run known to make it).
  StateId NewState() { return next_++; }

  bool kept(StateId id) const { return pixels_.count(id) != 0; }
  // Copies a kept content into `to` (which must be kept); counts as a use.
  void CopyTo(StateId id, Layer& to);
  // Keeps a copy of `from` as the content `id`, dropping older contents to
  // stay within the budget. Returns false when it is not kept: the budget
  // is too small or all of it pinned, or memory could not be had (which
  // also ends keeping anything: see failed()).
  bool Keep(StateId id, const Layer& from);
  // Marks a kept content as just used.
  void Touch(StateId id);

  // Pinned contents are not dropped until UnpinAll.
  void Pin(StateId id);
  void UnpinAll();

  // Forgets what runs made contents that are neither kept nor marked with
  // `mark`: nobody can ask for them again except by running again.
  void ForgetUnmarked(uint64_t mark);

  int64_t budget() const { return budget_; }
  void setBudget(int64_t bytes);
  int64_t keptBytes() const { return static_cast<int64_t>(pixels_.size() * stateBytes_); }
  size_t keptCount() const { return pixels_.size(); }
  size_t knownRuns() const { return runs_.size(); }

  // Memory for a content could not be had: nothing is kept from then on.
  bool failed() const { return failed_; }
  // For tests: every later allocation of a content fails.
  void setAllocationFailsForTesting(bool fails) { allocationFails_ = fails; }

 private:
  struct InputsHash {
    size_t operator()(const RunInputs& inputs) const;
  };
  struct Run {
    StateId result;
    uint64_t mark;
  };
  struct Pixels {
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t lastUse = 0;
    bool pinned = false;
  };

  void Drop(StateId id);
  // Drops unpinned contents, least recently used first, until `extra` more
  // bytes fit in the budget; false if they cannot.
  bool MakeRoom(int64_t extra);

  size_t stateBytes_;
  int64_t budget_ = int64_t{512} << 20;
  bool failed_ = false;
  bool allocationFails_ = false;
  StateId next_ = 1;
  uint64_t clock_ = 0;
  std::unordered_map<RunInputs, Run, InputsHash> runs_;
  std::unordered_map<StateId, Pixels> pixels_;
  std::set<std::pair<uint64_t, StateId>> byUse_;  // kept contents, least recently used first
  std::vector<StateId> pinned_;
};

}  // namespace qgen
