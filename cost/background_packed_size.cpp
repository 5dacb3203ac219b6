#include "cost/background_packed_size.h"

#include <algorithm>

#include "cost/packed_size.h"
#include "engine/fatal.h"

namespace qgen {

BackgroundPackedSize::BackgroundPackedSize(Ready ready)
    : ready_(std::move(ready)), thread_([this] { Run(); }) {}

BackgroundPackedSize::~BackgroundPackedSize() {
  {
    const std::lock_guard lock(mutex_);
    quit_ = true;
    stop_.store(true);
  }
  wake_.notify_one();
  thread_.join();
}

void BackgroundPackedSize::Request(std::span<const uint8_t> program) {
  if (std::ranges::equal(program, asked_)) return;
  asked_.assign(program.begin(), program.end());
  {
    const std::lock_guard lock(mutex_);
    pending_ = asked_;
    hasPending_ = true;
    stop_.store(true);
  }
  wake_.notify_one();
}

void BackgroundPackedSize::Run() {
  // Memory running out here is handed to `ready`, for the thread that shows
  // the size to report.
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
    int64_t size = -1;
    try {
      size = PackedSize(program, &stop_);
      if (size < 0) continue;  // a newer program came, or the end
    } catch (const ResourceFailure&) {
    }
    const std::lock_guard lock(mutex_);
    if (!hasPending_ && !quit_) ready_(size);
  }
}

}  // namespace qgen
