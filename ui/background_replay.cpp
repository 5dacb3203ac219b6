#include "ui/background_replay.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <new>
#include <string>
#include <thread>

#include "engine/fatal.h"

namespace qgen::ui {

ReplayEnd BackgroundReplay::Run(const ReplayWork& work) {
  running_ = true;
  stop_.store(false);
  QEventLoop loop;
  QPointer<QProgressBar> bar = bar_;
  // The latest progress; the window takes it up once per turn of its loop,
  // however often the replay reports.
  std::atomic<int> latest{-1};
  std::atomic<bool> posted{false};
  auto report = [&](int32_t value) {
    latest.store(value);
    if (posted.exchange(true)) return;
    QMetaObject::invokeMethod(&loop, [&] {
      posted.store(false);
      if (bar) bar->setValue(latest.load());
    }, Qt::QueuedConnection);
  };

  ReplayEnd end = ReplayEnd::Stopped;
  std::string failure;
  std::thread worker([&] {
    const FatalContainment contained;
    try {
      end = work(report, &stop_);
    } catch (const ResourceFailure& f) {
      failure = f.what();
    } catch (const std::bad_alloc&) {
      failure = "tex_gen memory";
    }
    QMetaObject::invokeMethod(&loop, [&] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  running_ = false;
  // The last value reported, in case its update was still queued.
  if (bar && latest.load() >= 0) bar->setValue(latest.load());
  if (!failure.empty()) Fatal(failure.c_str());
  return end;
}

}  // namespace qgen::ui
