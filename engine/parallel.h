#pragma once

// Work split over the machine's cores inside one operation call. Each band
// of work writes its own bytes, so the result does not depend on the split.
//
// The second core is served by one helper thread, started on first use. It
// works only while a call holds it (a Team). While a call holds it, it waits
// for the call's next round of bands spinning, so rounds that follow one
// another (the passes of a filter) find it awake; after a call it watches
// for the next one for a millisecond, so that the operations of a replay
// find it awake too, and then sleeps until a call takes it.
#include <atomic>
#include <cstdint>
#include <thread>

namespace qgen {

// How many threads an operation may use at once.
inline int ParallelWorkers() {
  static const int workers = static_cast<int>(std::thread::hardware_concurrency());
  return workers;
}

// The threads of a team: the calling thread (0) and the helper (1). Bands
// that keep state of their own index it by their thread.
constexpr int kTeamThreads = 2;

struct Helper;

class Team {
 public:
  // Takes the helper thread for this call when there is one and no other
  // call holds it; otherwise every band runs on the calling thread.
  Team();
  ~Team();
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  // What bands need is best made before the work is split. A band that
  // throws anyway (memory, or a fatal failure inside a FatalContainment) has
  // its exception carried to the caller, which gets it once every band is
  // done; nothing is thrown on the helper thread's own stack.
  //
  // Runs band(thread, begin, end) over [0, count) cut into `bands` equal
  // bands, on this thread (thread 0) and the helper (thread 1), and returns
  // when every band is done. Both take the next band from a shared counter,
  // in rising order, so a helper that is slow to wake (an idle core can take
  // a while) takes fewer bands instead of holding up the call. Per-thread
  // state can be indexed by `thread`.
  template <typename Band>
  void Run(int count, int bands, Band& band) {
    RunJob(count, bands, &band, [](void* context, int thread, int begin, int end) {
      (*static_cast<Band*>(context))(thread, begin, end);
    });
  }

 private:
  using Call = void (*)(void*, int, int, int);
  void RunJob(int count, int bands, void* context, Call call);

  Helper* helper_ = nullptr;
};

// One round of bands with a team of its own.
template <typename Band>
void RunBands(int count, int bands, Band&& band) {
  Team team;
  team.Run(count, bands, band);
}

// How many bands the rows of a plane are cut into: enough that a thread
// slow to start takes fewer of them rather than holding up the call.
constexpr int kRowBands = 16;

// For operations whose pixels do not depend on each other: the pixels of a
// w x h plane in bands of whole rows, pixels(begin, end) with pixel indices.
template <typename Pixels>
void RunPixelBands(int w, int h, Pixels&& pixels) {
  RunBands(h, kRowBands, [&](int, int yBegin, int yEnd) { pixels(yBegin * w, yEnd * w); });
}

}  // namespace qgen
