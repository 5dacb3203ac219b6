#pragma once

// Work split over the machine's cores inside one operation call. The second
// thread lives only for the call, so nothing runs between operations, and
// each part writes its own bytes: the result does not depend on the split.
#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace qgen {

// How many threads an operation may use at once.
inline int ParallelWorkers() {
  static const int workers = static_cast<int>(std::thread::hardware_concurrency());
  return workers;
}

// Starts f() on `thread`; false when no thread can be started.
template <typename F>
bool StartThread(std::thread& thread, F&& f) {
  if (ParallelWorkers() < 2) return false;
  try {
    thread = std::thread(std::forward<F>(f));
  } catch (const std::system_error&) {
    return false;
  }
#if defined(__linux__)
  // A new thread starts on its parent's core and may wait there until the
  // parent's part is done, which for a call of a millisecond or two is the
  // whole call. It is sent to the other cores at once instead.
  cpu_set_t allowed, others;
  CPU_ZERO(&others);
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (cpu != here && CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &others);
    if (CPU_COUNT(&others) > 0) pthread_setaffinity_np(thread.native_handle(), sizeof others, &others);
  }
#endif
  return true;
}

// Runs first() here and second() on a thread of its own, and returns when
// both are done. Without a second core, or when no thread can be started,
// both run here one after the other.
template <typename First, typename Second>
void RunInParallel(First&& first, Second&& second) {
  std::thread worker;
  if (StartThread(worker, [&second] { second(); })) {
    first();
    worker.join();
    return;
  }
  first();
  second();
}

// Runs band(thread, begin, end) over [0, count) cut into `bands` equal
// bands, here (thread 0) and on a second thread (thread 1). Each thread takes
// the next band from a shared counter, in rising order, so a second thread
// that starts late (an idle core can take a while to wake) takes fewer
// bands instead of holding up the call. Per-thread state can be indexed by
// `thread`.
template <typename Band>
void RunBands(int count, int bands, Band&& band) {
  if (bands > count) bands = count;
  if (bands < 1) bands = 1;
  std::atomic<int> next{0};
  auto take = [&](int thread) {
    for (int i; (i = next.fetch_add(1, std::memory_order_relaxed)) < bands;)
      band(thread, static_cast<int>(int64_t{count} * i / bands),
           static_cast<int>(int64_t{count} * (i + 1) / bands));
  };
  std::thread worker;
  if (bands > 1 && StartThread(worker, [&take] { take(1); })) {
    take(0);
    worker.join();
    return;
  }
  take(0);
}

}  // namespace qgen
