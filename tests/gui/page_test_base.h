#pragma once

// What the page tests share: a main window over a fresh engine with
// scripted dialogs, and the moves of a user on its pages.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QSlider>
#include <QTest>
#include <functional>
#include <memory>

#include "program/opcodes.h"
#include "program/project.h"
#include "scripted_dialogs.h"
#include "test_support.h"
#include "ui/category_page.h"
#include "ui/generator_pages.h"
#include "ui/main_window.h"
#include "ui/operation_page.h"
#include "ui/page_tab_ctrl.h"
#include "ui/program_session.h"
#include "ui/texture_generator_page.h"
#include "ui/views/texture_views.h"

namespace qgen::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Plane(const Engine& e, int layer, int channel) {
  const uint8_t* p = e.layers.plane(layer, channel);
  return {p, p + 65536};
}

// Every sphere is one triangle: vertices (0,0,0), (1,0,0), (1,1,0), indices 0, 1, 2.
inline bool HoldsTriangle(const ObjectRecord& r) {
  const float xyz[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    const Vertex& v = r.vertices[i];
    if (v.x != xyz[i][0] || v.y != xyz[i][1] || v.z != xyz[i][2] || r.indices[i] != i) return false;
  }
  return true;
}

inline bool IsUntouched(const ObjectRecord& r) {
  for (int i = 0; i < 3; ++i)
    if (r.vertices[i].x != 0 || r.vertices[i].y != 0 || r.indices[i] != 0) return false;
  return true;
}

class PageTestBase : public QObject {
 protected:
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Project> project_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<ui::MainWindow> window_;

  void openWindow() {
    engine_ = NewEngine();
    project_ = std::make_unique<Project>(*engine_);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    window_ = std::make_unique<ui::MainWindow>(*project_, *dialogs_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void closeWindow() {
    window_.reset();
    project_.reset();
    engine_.reset();
    dialogs_.reset();
  }

  Engine& engine() { return *engine_; }
  ui::ProgramSession& session() { return *window_->session(); }

  // Empties the program as New does, without its question.
  void newProgram() { QVERIFY(session().New()); }
  // Commits records as the pages do: appended and replayed.
  void commit(const std::vector<Record>& records) {
    for (const Record& r : records) session().Commit(nullptr, r);
  }
  // Records that give each channel of `layer` noise of its own.
  static std::vector<Record> Textured(int layer, int seed) {
    std::vector<Record> records;
    for (int c = 0; c < 4; ++c)
      records.push_back(MakeRecord(Opcode::CreatePerlin, {{"layer", layer}, {"mask", 1 << c}, {"octaves", 6},
                                                          {"multiplier", 180}, {"seed", seed + c}}));
    return records;
  }
  Bytes stream() const {
    const auto b = engine_->stream.bytes();
    return {b.begin(), b.end()};
  }

  // Runs what the last event queued (a slider's picture can queue another).
  static void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }

  // The object generator, made the visible tab.
  ui::ObjectGeneratorPage* objectPage() {
    window_->pageTabs()->setCurrentIndex(1);
    settle();
    return window_->objectPage();
  }

  // The page of a category tab and page tab (none for "export"), made the
  // visible one. The category "object" has the pages "sphere" and "change"
  // (the object number's form).
  ui::OperationPage* page(const QString& category, const QString& tab = {}) {
    if (category == "object") return tab == "sphere" ? objectPage()->spherePage() : objectPage()->objectForm();
    window_->pageTabs()->setCurrentIndex(0);
    ui::PageTabCtrl* categories = window_->texturePage()->categories();
    for (int i = 0; i < categories->count(); ++i) {
      if (categories->tabBar()->tabText(i) != category) continue;
      categories->setCurrentIndex(i);
      if (tab.isEmpty()) {
        settle();
        return qobject_cast<ui::OperationPage*>(categories->page(i));
      }
      auto* tabs = static_cast<ui::CategoryPage*>(categories->page(i))->tabs();
      for (int j = 0; j < tabs->count(); ++j)
        if (tabs->tabBar()->tabText(j) == tab) {
          tabs->setCurrentIndex(j);
          settle();  // the first pictures of its sliders
          return qobject_cast<ui::OperationPage*>(tabs->page(j));
        }
    }
    return nullptr;
  }

  // Types into an edit and leaves it. (Without a window manager the window
  // is not reliably active, so the focus leaving is signalled directly.)
  static void type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->editingFinished();
    settle();
  }

  // A drag of the slider to `position` and its release.
  static void drag(QSlider* slider, int position) {
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    settle();
    slider->setSliderDown(false);
    settle();
  }

  // Makes one change and waits (up to two seconds) for the frame of the
  // preview window that shows a new texture: the time that took in
  // milliseconds, or -1 when no such frame came. `handled`, if given, gets
  // the time the change itself took on the window's thread.
  double previewFrameAfter(const std::function<void()>& change, double* handled = nullptr) {
    const qgen::TextureViews& views = window_->texturePage()->views();
    const uint64_t before = views.previewTexture().revision();
    QElapsedTimer timer;
    double shown = -1;
    const QMetaObject::Connection frames =
        connect(views.previewWindow(), &QOpenGLWidget::frameSwapped, this, [&] {
          if (shown < 0 && views.previewTexture().revision() != before) shown = timer.nsecsElapsed() / 1e6;
        });
    timer.start();
    change();
    if (handled) *handled = timer.nsecsElapsed() / 1e6;
    for (int i = 0; i < 2000 && shown < 0; ++i) QTest::qWait(1);
    disconnect(frames);
    return shown;
  }

  // With QGEN_SCREENSHOT_DIR set, saves a picture of the main window there.
  void screenshot(const QString& name) {
    if (qEnvironmentVariableIsSet("QGEN_SCREENSHOT_DIR"))
      window_->grab().save(qEnvironmentVariable("QGEN_SCREENSHOT_DIR") + "/" + name + ".png");
  }
};

}  // namespace qgen::test
