#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qgen {

// Decides when a progress display is redrawn: the first report, then at
// most once per interval and only when the value changed, and always the
// final value (1024); Pending says whether the last report is still undrawn.
class RedrawThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RedrawThrottle(Clock::duration interval) : interval_(interval) {}

  bool shouldDraw(int32_t value, Clock::time_point now);
  bool pending() const { return reported_ != drawn_; }
  int32_t last() const { return reported_; }

 private:
  Clock::duration interval_;
  Clock::time_point drawnAt_{};
  int32_t reported_ = -1;
  int32_t drawn_ = -1;
};

// The replay's progress as a bar on a terminal, redrawn about ten times a
// second at most, after a label if given ("packing ").
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* out, std::string label = {}) : out_(out), label_(std::move(label)) {}
  void Report(int32_t value);
  // Draws the last state if it was not drawn, and ends the line.
  void Finish();

 private:
  void Draw(int32_t value);

  std::FILE* out_;
  std::string label_;
  RedrawThrottle throttle_{std::chrono::milliseconds(100)};
};

}  // namespace qgen
