/*
 * Lets a replay be stopped by SIGINT, SIGTERM or a time limit through one shared flag. The
 * constructor clears the flag, installs a handler for both signals and, given a limit, starts a
 * thread that sets the flag when its wait runs out. The destructor wakes and joins that thread,
 * then restores default signal actions, so timedOut must be asked while the object exists.
 */
#include "cli/stop_conditions.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>

namespace qgen {
namespace {

// Set from the signal handler: a lock-free atomic, safe there.
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  g_signal.store(signal);
  g_stop.store(true);
}

}  // namespace

StopConditions::StopConditions(std::optional<double> seconds) {
  // The flag and the signal number are global, so each new object resets what an earlier one left
  // set.
  g_stop.store(false);
  g_signal.store(0);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  if (!seconds) return;
  const auto limit = std::chrono::duration<double>(*seconds);
  timer_ = std::thread([this, limit] {
    std::unique_lock<std::mutex> lock(mutex_);
    // With a predicate, wait_for returns false only when the limit passed with done_ still false.
    // A destructor that set done_ first ends the thread without touching the flag.
    if (!wake_.wait_for(lock, limit, [this] { return done_; })) {
      timedOut_.store(true);
      g_stop.store(true);
    }
  });
}

StopConditions::~StopConditions() {
  if (timer_.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    timer_.join();
  }
  // From here on the signals end the process again, as they did before.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

const std::atomic<bool>* StopConditions::flag() const { return &g_stop; }
bool StopConditions::interrupted() const { return g_signal.load() != 0; }
bool StopConditions::timedOut() const { return timedOut_.load(); }

std::optional<double> ParseSeconds(const std::string& text, std::string& error) {
  char* end = nullptr;
  const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  // end is read only when strtod has set it, that is, when text is not empty. Trailing text such
  // as "30s" is refused, as are infinity, NaN, zero, negatives and values over 1e9.
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 1e9) {
    error = "--max-seconds needs a positive number of seconds";
    return std::nullopt;
  }
  return value;
}

}  // namespace qgen
