#pragma once

#include <atomic>
#include <functional>

#include "program/engine.h"

class QProgressBar;

namespace qgen::ui {

// The work of a replaying command: it reports progress and looks at the stop
// flag (Project::Undo, Project::Load).
using ReplayWork = std::function<ReplayEnd(const ProgressCallback& progress,
                                           const std::atomic<bool>* stop)>;

// Runs replays on a worker thread while the window's event loop goes on, so
// the windows repaint, the progress bar follows the replay and the user can
// stop it. Run() returns when the replay has ended, like a call that did the
// work itself; meanwhile the caller keeps its windows from touching the
// engine (the views draw from their own textures).
//
// A fatal failure on the worker (memory) is reported on the window's thread,
// where the fatal handler may show it.
class BackgroundReplay {
 public:
  explicit BackgroundReplay(QProgressBar* bar) : bar_(bar) {}

  ReplayEnd Run(const ReplayWork& work);
  bool running() const { return running_; }
  // Asks the running replay to stop (from the window's thread).
  void Stop() { stop_.store(true); }

 private:
  QProgressBar* bar_;
  bool running_ = false;
  std::atomic<bool> stop_{false};
};

}  // namespace qgen::ui
