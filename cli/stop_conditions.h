#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qgen {

// What may stop a long replay of the command line: Ctrl+C (SIGINT), SIGTERM,
// and a time limit. While one exists, those signals set the stop flag that
// the replay looks at instead of ending the process at once; the replay then
// stops within the record it is running, and the caller writes nothing.
class StopConditions {
 public:
  // `seconds`: the time limit, if any.
  explicit StopConditions(std::optional<double> seconds);
  ~StopConditions();
  StopConditions(const StopConditions&) = delete;
  StopConditions& operator=(const StopConditions&) = delete;

  const std::atomic<bool>* flag() const;
  bool interrupted() const;  // by a signal
  bool timedOut() const;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> timedOut_{false};
  std::thread timer_;
};

// A time limit as the user typed it: a positive number of seconds
// ("30", "2.5"); nullopt with a message otherwise.
std::optional<double> ParseSeconds(const std::string& text, std::string& error);

}  // namespace qgen
