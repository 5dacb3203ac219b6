#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

// A per-input time limit for the fuzzers: Arm() before an input, and the
// watchdog calls `stop` once the limit has passed (replays then end within a
// record). Long inputs are then worth trying without every slow one being
// reported as a hang; a replay that does not stop in time still is one.
// Once Disarm() returns, no stop is under way.
template <typename Stop>
class TimeCap {
 public:
  TimeCap(std::chrono::milliseconds limit, Stop stop) : limit_(limit), stop_(stop) {
    std::thread([this] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::lock_guard<std::mutex> lock(mutex_);
        if (armed_ && std::chrono::steady_clock::now() > deadline_) {
          armed_ = false;
          stop_();
        }
      }
    }).detach();
  }
  void Arm() {
    const std::lock_guard<std::mutex> lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + limit_;
    armed_ = true;
  }
  void Disarm() {
    const std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }

 private:
  std::chrono::milliseconds limit_;
  Stop stop_;
  std::mutex mutex_;
  bool armed_ = false;
  std::chrono::steady_clock::time_point deadline_;
};
