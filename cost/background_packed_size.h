#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace qgen {

// Packs the newest program it is given on a thread of its own, so that the
// window showing the size never waits for it. A newer program stops the
// packing of an older one, and the older one's size is then never handed
// over; the last size handed over is always that of the newest program.
class BackgroundPackedSize {
 public:
  // Called on the packing thread with the newest program's packed size, or
  // with -1 when memory ran out while packing it.
  using Ready = std::function<void(int64_t size)>;

  explicit BackgroundPackedSize(Ready ready);
  // Stops the packing and waits for the thread: no call to `ready` follows.
  ~BackgroundPackedSize();
  BackgroundPackedSize(const BackgroundPackedSize&) = delete;
  BackgroundPackedSize& operator=(const BackgroundPackedSize&) = delete;

  // Asks for the packed size of `program` (copied). Does nothing when it is
  // the program asked for last. Called from one thread only.
  void Request(std::span<const uint8_t> program);

 private:
  void Run();

  Ready ready_;
  std::vector<uint8_t> asked_;  // the program asked for last
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<uint8_t> pending_;
  bool hasPending_ = false;
  bool quit_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qgen
