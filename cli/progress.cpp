/*
 * Draws a 40-column bar for values on a 0 to 1024 scale. A throttle skips a redraw that repeats
 * the last drawn value or comes within the interval after the previous one.
 */
#include "cli/progress.h"

namespace qgen {

bool RedrawThrottle::shouldDraw(int32_t value, Clock::time_point now) {
  reported_ = value;
  if (value == drawn_) return false;
  const bool first = drawn_ < 0;
  // Values of 1024 and above skip the interval test, so a full bar is drawn at once.
  if (!first && value < 1024 && now - drawnAt_ < interval_) return false;
  drawn_ = value;
  drawnAt_ = now;
  return true;
}

void ProgressBar::Report(int32_t value) {
  if (throttle_.shouldDraw(value, RedrawThrottle::Clock::now())) Draw(value);
}

void ProgressBar::Finish() {
  if (throttle_.pending()) Draw(throttle_.last());
  std::fputc('\n', out_);
}

void ProgressBar::Draw(int32_t value) {
  const int width = 40;
  const int clamped = value < 0 ? 0 : value > 1024 ? 1024 : value;
  // At value 512, filled is 512*40/1024 = 20 marks, and the percentage is 50.
  const int filled = clamped * width / 1024;
  std::fprintf(out_, "\r%s[%.*s%*s] %3d%%", label_.c_str(), filled, "########################################", width - filled, "",
               clamped * 100 / 1024);
  std::fflush(out_);
}

}  // namespace qgen
