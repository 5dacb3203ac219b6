/*
 * Request runs on the caller's thread: it stores the newest program in pending_ and raises stop_.
 * Run runs on the worker: it takes the pending program, clears stop_, measures it, and hands over
 * only if nothing newer came and quit_ is unset. The mutex guards pending_, hasPending_ and quit_,
 * and only the requesting thread touches asked_.
 */
#include "cost/newest_program_thread.h"

#include <algorithm>

#include "engine/fatal.h"

namespace qgen {

NewestProgramThread::NewestProgramThread(Measure measure)
    : measure_(std::move(measure)), thread_([this] { Run(); }) {}

NewestProgramThread::~NewestProgramThread() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    stop_.store(true);
  }
  wake_.notify_one();
  thread_.join();
}

void NewestProgramThread::Request(std::span<const uint8_t> program) {
  // asked_ is only used on the requesting thread, so this comparison needs no lock.
  if (std::ranges::equal(program, asked_)) return;
  asked_.assign(program.begin(), program.end());
  {
    const std::lock_guard lock(mutex_);
    pending_ = asked_;
    hasPending_ = true;
    // Stops any measure still running on an older program.
    stop_.store(true);
  }
  wake_.notify_one();
}

void NewestProgramThread::Run() {
  const FatalContainment contained;
  std::vector<uint8_t> program;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return hasPending_ || quit_; });
      if (quit_) return;
      program.swap(pending_);
      hasPending_ = false;
      stop_.store(false);
    }
    const HandOver handOver = measure_(program, stop_);
    if (!handOver) continue;  // a newer program came, or the end
    const std::lock_guard lock(mutex_);
    // Checking under the lock drops these figures if a Request or the destructor came after the
    // measure finished.
    if (!hasPending_ && !quit_) handOver();
  }
}

}  // namespace qgen
