// How quick the program window is on the realistic texture set
// (examples/texture_set.bin, 457 records on 60 layers): the time from
// selecting the next row to the preview window's frame that shows its
// step, and the time from an edit's "Apply" until all 64 layers are right
// (the replay on the worker and the changed layers uploaded). The medians
// go to the log; the test fails only when a step never reaches the screen
// or the layers end up other than a full replay's.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include "page_test_base.h"
#include "program/record_walker.h"
#include "ui/program_session.h"
#include "ui/program_window.h"
#include "ui/views/texture_views.h"

using qgen::ui::OperationPage;

namespace {

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times.empty() ? 0 : times[times.size() / 2];
}

}  // namespace

class ProgramLatencyTest : public qgen::test::PageTestBase {
  Q_OBJECT

 private:
  qgen::ui::ProgramWindow* program() { return window_->texturePage()->programWindow(); }

  // Selects the row and waits for the frame that shows its step (see
  // previewFrameAfter).
  double stepAndWait(int row, double& handled) {
    return previewFrameAfter(
        [&] { program()->view()->setCurrentIndex(program()->model()->index(row, 0)); }, &handled);
  }

 private slots:
  void init() { openWindow(); }
  void cleanup() { closeWindow(); }

  void stepsAndEditsOnTheTextureSet() {
    QVERIFY(QTest::qWaitForWindowExposed(window_->texturePage()->views().previewWindow()));
    QVERIFY(QTest::qWaitForWindowExposed(program()));
    dialogs_->fileNames.push_back(QStringLiteral(QGEN_EXAMPLES_DIR "/texture_set.bin"));
    window_->Open();
    qgen::ProgramEditor& editor = session().editor();
    const int rows = static_cast<int>(editor.rowCount());
    QCOMPARE(rows, 457);

    std::vector<double> steps, handled;
    for (int row = 0; row < rows; row += 3) {
      if (editor.targetLayer(row) < 0) continue;
      double took = 0;
      const double ms = stepAndWait(row, took);
      QVERIFY2(ms >= 0, qPrintable(QString("row %1: the step never reached the screen").arg(row)));
      steps.push_back(ms);
      handled.push_back(took);
    }

    // An artist's tweak of each record in the middle third: one number
    // operand of its page a step up (or down from its top).
    std::vector<double> edits;
    for (int row = rows / 3; row < 2 * rows / 3; ++row) {
      const qgen::Record record = editor.DecodeRow(row);
      const qgen::OpcodeInfo* info = qgen::FindOpcode(record.opcode);
      if (!info || !session().EditRow(row)) continue;
      OperationPage* p = session().editedPage();
      QLineEdit* edit = nullptr;
      int value = 0;
      for (size_t i = 0; i < info->operands.size() && !edit; ++i)
        if (info->operands[i].kind == qgen::OperandKind::Byte) {
          edit = p->edit(QString::fromLatin1(info->operands[i].name.data(),
                                             static_cast<qsizetype>(info->operands[i].name.size())));
          value = record.args[i] < 255 ? record.args[i] + 1 : 254;
        }
      if (!edit) {
        session().LeaveEditing();
        continue;
      }
      type(edit, QString::number(value));
      QElapsedTimer timer;
      timer.start();
      p->actionButton()->click();
      edits.push_back(timer.nsecsElapsed() / 1e6);
      session().LeaveEditing();
    }
    QVERIFY(edits.size() > 100);
    auto replayed = qgen::test::NewEngine();
    qgen::Project(*replayed).Load(stream());
    QVERIFY(qgen::test::Snapshot(*replayed) == qgen::test::Snapshot(engine()));

    std::sort(edits.begin(), edits.end());
    qInfo("texture_set.bin: selecting a row to its step on screen, median of %d: %.2f ms (slowest %.2f ms; "
          "the window's own part %.2f ms); Apply of an edit in the middle third to all layers right, median of %d: %.2f ms (slowest %.2f ms); "
          "layer states kept: %lld MiB",
          static_cast<int>(steps.size()), Median(steps), *std::max_element(steps.begin(), steps.end()), Median(handled),
          static_cast<int>(edits.size()), Median(edits), edits.back(),
          static_cast<long long>(editor.keptBytes() >> 20));
  }
};

QTEST_MAIN(ProgramLatencyTest)
#include "program_latency_test.moc"
