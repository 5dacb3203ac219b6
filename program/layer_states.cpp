/*
 * Numbers layer contents by the run that made them and caches some contents' pixels. ResultOf and
 * Find look up runs_, keyed by a record's bytes and its input state numbers. Keep copies a layer's
 * four planes into pixels_. byUse_ orders the kept entries by a rising use clock, so MakeRoom can
 * evict the least recently used unpinned ones first. After an allocation fails, failed_ makes
 * every later Keep refuse and empties the cache.
 */
#include "program/layer_states.h"

#include <cstring>
#include <new>

namespace qgen {

size_t LayerStates::InputsHash::operator()(const RunInputs& inputs) const {
  // FNV-1a over the record's bytes and the input numbers.
  uint64_t h = 14695981039346656037ull;
  const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  // The cast to uint8_t stops a negative char from sign-extending into the mix. Only the first
  // count layers are hashed, while equality compares the whole array.
  for (const char c : inputs.record) mix(static_cast<uint8_t>(c));
  for (int i = 0; i < inputs.count; ++i) mix(inputs.layers[i]);
  return static_cast<size_t>(h);
}

StateId LayerStates::ResultOf(const RunInputs& inputs, uint64_t mark, bool* fresh) {
  // The placeholder result is used only when the key is new; the real number comes from next_,
  // which starts at 1, so it never equals kClearedState.
  auto [it, inserted] = runs_.try_emplace(inputs, Run{0, mark});
  if (inserted) it->second.result = next_++;
  // The mark is refreshed on hits too, so ForgetUnmarked keeps every run the current evaluation
  // asked for.
  it->second.mark = mark;
  if (fresh) *fresh = inserted;
  return it->second.result;
}

StateId LayerStates::Find(const RunInputs& inputs) const {
  const auto it = runs_.find(inputs);
  return it == runs_.end() ? kClearedState : it->second.result;
}

void LayerStates::CopyTo(StateId id, Layer& to) {
  // at() throws for an id that is not kept. The planes are stored back to back, stateBytes_ / 4
  // bytes each.
  const uint8_t* from = pixels_.at(id).bytes.get();
  const size_t plane = stateBytes_ / 4;
  for (int c = 0; c < 4; ++c) std::memcpy(to.plane(c), from + c * plane, plane);
  Touch(id);
}

void LayerStates::Touch(StateId id) {
  const auto it = pixels_.find(id);
  if (it == pixels_.end()) return;
  // The old (lastUse, id) key must be erased before re-inserting; otherwise the set would keep a
  // stale entry.
  byUse_.erase({it->second.lastUse, id});
  it->second.lastUse = ++clock_;
  byUse_.insert({it->second.lastUse, id});
}

bool LayerStates::Keep(StateId id, const Layer& from) {
  // An id that is already kept returns true without copying again.
  if (failed_ || kept(id)) return kept(id);
  if (!MakeRoom(static_cast<int64_t>(stateBytes_))) return false;
  std::unique_ptr<uint8_t[]> bytes(allocationFails_ ? nullptr : new (std::nothrow) uint8_t[stateBytes_]);
  if (!bytes) {
    // Memory is short: give back what is kept and keep nothing more.
    failed_ = true;
    // budget_ + 1 can never fit, so every unpinned content is dropped.
    MakeRoom(budget_ + 1);
    return false;
  }
  const size_t plane = stateBytes_ / 4;
  for (int c = 0; c < 4; ++c) std::memcpy(bytes.get() + c * plane, from.plane(c), plane);
  Pixels& kept = pixels_[id];
  kept.bytes = std::move(bytes);
  kept.lastUse = ++clock_;
  byUse_.insert({kept.lastUse, id});
  return true;
}

void LayerStates::Pin(StateId id) {
  const auto it = pixels_.find(id);
  if (it == pixels_.end() || it->second.pinned) return;
  it->second.pinned = true;
  pinned_.push_back(id);
}

void LayerStates::UnpinAll() {
  for (const StateId id : pinned_)
    if (const auto it = pixels_.find(id); it != pixels_.end()) it->second.pinned = false;
  pinned_.clear();
  // Contents held over the budget only by pins are trimmed now.
  if (failed_) MakeRoom(budget_ + 1);
  else MakeRoom(0);
}

void LayerStates::ForgetUnmarked(uint64_t mark) {
  for (auto it = runs_.begin(); it != runs_.end();) {
    // A run whose result is still kept is kept too, since its pixels can still be found through
    // it.
    if (it->second.mark != mark && !kept(it->second.result)) it = runs_.erase(it);
    else ++it;
  }
}

void LayerStates::setBudget(int64_t bytes) {
  budget_ = bytes < 0 ? 0 : bytes;
  MakeRoom(0);
}

void LayerStates::Drop(StateId id) {
  const auto it = pixels_.find(id);
  // The id must be kept; the find result is not checked.
  byUse_.erase({it->second.lastUse, id});
  pixels_.erase(it);
}

bool LayerStates::MakeRoom(int64_t extra) {
  auto it = byUse_.begin();
  while (keptBytes() + extra > budget_ && it != byUse_.end()) {
    const StateId id = it->second;
    // The iterator moves on before Drop erases the element it points to.
    ++it;
    if (!pixels_.at(id).pinned) Drop(id);
  }
  return keptBytes() + extra <= budget_;
}

}  // namespace qgen
