#pragma once

// Work split over the machine's cores inside one operation call. The second
// thread lives only for the call, so nothing runs between operations, and
// each part writes its own bytes: the result does not depend on the split.
#include <system_error>
#include <thread>
#include <utility>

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

}  // namespace qgen
