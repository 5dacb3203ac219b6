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

// Measures the newest program it is given on a thread of its own, so that
// a window showing the figures never waits for them. A newer program stops
// the measuring of an older one, whose figures are then never handed over:
// the last figures handed over are always those of the newest program.
class NewestProgramThread {
 public:
  // Runs on the thread with a program and a flag set when a newer one
  // comes (or the thread is going away). Returns what hands the figures
  // over, or nothing when it stopped; the hand-over runs only if no newer
  // program came meanwhile. Fatal failures inside are contained (they throw
  // ResourceFailure); `measure` reports them itself.
  using HandOver = std::function<void()>;
  using Measure = std::function<HandOver(const std::vector<uint8_t>& program, const std::atomic<bool>& stop)>;

  explicit NewestProgramThread(Measure measure);
  // Stops the measuring and waits for the thread: nothing is handed over
  // after it.
  ~NewestProgramThread();
  NewestProgramThread(const NewestProgramThread&) = delete;
  NewestProgramThread& operator=(const NewestProgramThread&) = delete;

  // Asks for the figures of `program` (copied). Does nothing when it is the
  // program asked for last. Called from one thread only.
  void Request(std::span<const uint8_t> program);

 private:
  void Run();

  Measure measure_;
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
