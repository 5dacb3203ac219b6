// The program window driven as a user would: records committed on the
// pages, a row edited on its page, applied, undone, redone, deleted and
// moved, with the stream, the counters, the rows and the layers checked
// after every step against a full replay; the step-through in the preview;
// Escape and another row leaving an edit alone; commits after the
// selection; a stopped replay taking its change back; every page loading
// the records it makes (and the nearest of those it cannot); hostile
// programs listed, stepped through and edited; the memory notice; each
// row's packed cost.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <set>
#include <sstream>

#include "page_test_base.h"
#include "cost/record_costs.h"
#include "program/disassembler.h"
#include "render/layer_texture.h"
#include "ui/program_session.h"
#include "ui/program_window.h"
#include "ui/views/texture_views.h"

using qgen::MakeRecord;
using qgen::Record;
using qgen::test::Bytes;
using qgen::ui::OperationPage;
using qgen::ui::ProgramWindow;
using qgen::ui::SaveChoice;
using enum qgen::Opcode;

namespace {

Bytes Encode(const std::vector<Record>& records) {
  Bytes bytes;
  for (const Record& r : records) {
    const Bytes one = qgen::EncodeRecord(r);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

// The lines `qgen dump` writes for a program.
QStringList DumpLines(const Bytes& program) {
  std::ostringstream out;
  qgen::Disassemble(program, out);
  QStringList lines = QString::fromStdString(out.str()).split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// An engine that replayed the program from cleared layers.
std::unique_ptr<qgen::Engine> Replayed(const Bytes& program) {
  auto engine = qgen::test::NewEngine();
  qgen::Project project(*engine);
  if (!program.empty()) project.Load(program);
  return engine;
}

// Whether a texture holds the layer's planes.
bool Holds(const qgen::LayerTexture& texture, const qgen::Layer& layer) {
  qgen::LayerTexture expected(layer.width, layer.height);
  qgen::UploadLayer(expected, layer);
  return std::equal(texture.texels(), texture.texels() + 256 * 256 * 4, expected.texels());
}

const QString kHostile = QStringLiteral(QGEN_HOSTILE_DIR);

}  // namespace

class ProgramWindowTest : public qgen::test::PageTestBase {
  Q_OBJECT

 private:
  ProgramWindow* program() { return window_->texturePage()->programWindow(); }
  QTableView* view() { return program()->view(); }
  qgen::TextureViews& views() { return window_->texturePage()->views(); }
  const qgen::PreviewWindow* preview() { return views().previewWindow(); }

  // The window gets the keys sent to it as if it were in front. (A window
  // hidden and shown again while it was in front needs another one to come
  // in front first.)
  void activate(QWidget* window) {
    if (QApplication::activeWindow() == window) return;
    QWidget* other = window == window_.get() ? static_cast<QWidget*>(program()) : window_.get();
    other->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), other);
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
  }

  // A click on a row, as a user selects it.
  void clickRow(int row) {
    const QRect rect = view()->visualRect(view()->model()->index(row, 0));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rect.center());
    settle();
  }

  // A key pressed in the list (which has the keyboard focus, as after a click).
  void key(int key, Qt::KeyboardModifiers modifiers = {}) {
    if (QApplication::activeWindow() != program()) activate(program());
    view()->setFocus();
    QTest::keyClick(view(), static_cast<Qt::Key>(key), modifiers);
    settle();
  }

  // The program is these records: the stream, the counters, the rows in
  // the words of `qgen dump`, and every layer as a full replay leaves it.
  bool holds(const Bytes& expected, const char* step) {
    bool ok = true;
    const auto fail = [&](const QString& what) {
      qWarning("%s: %s", step, qPrintable(what));
      ok = false;
    };
    if (stream() != expected) fail("stream");
    if (window_->byteCounter()->text() != QString::number(expected.size())) fail("bajty");
    const QStringList lines = DumpLines(expected);
    if (window_->commandCounter()->text() != QString::number(lines.size())) fail("funkcje");
    QStringList rows;
    for (int r = 0; r < program()->model()->rowCount(); ++r) rows << program()->model()->rowText(r);
    if (rows != lines) fail("rows: " + rows.join(" | "));
    if (qgen::test::Snapshot(engine()) != qgen::test::Snapshot(*Replayed(expected))) fail("layers");
    return ok;
  }

  // Opens a program as the user does, discarding unsaved changes; a record
  // cut short at the end is padded by the replay.
  void open(const Bytes& bytes) {
    qgen::test::TempDir dir;
    qgen::test::WriteBytes(dir / "opened.bin", bytes);
    dialogs_->saveChoices = {SaveChoice::Discard};
    dialogs_->fileNames = {QString::fromStdString((dir / "opened.bin").string())};
    window_->Open();
    QVERIFY(stream().size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), stream().begin()));
  }

  // Presses Escape in the program window once the main window says that a
  // replay is busy.
  void escapeWhenBusy() {
    auto* poll = new QTimer(window_.get());
    connect(poll, &QTimer::timeout, window_.get(), [this, poll] {
      if (!window_->cancelButton()->isVisible()) return;
      QTest::keyClick(view(), Qt::Key_Escape);
      poll->deleteLater();
    });
    poll->start(10);
  }

 private slots:
  void init() {
    openWindow();
    QVERIFY(QTest::qWaitForWindowExposed(program()));
    QVERIFY(QTest::qWaitForWindowExposed(views().previewWindow()));
  }
  void cleanup() { closeWindow(); }

  void isATopLevelWindowThatComesAndGoesWithItsTab() {
    QCOMPARE(program()->windowTitle(), QString("program"));
    QVERIFY(program()->isWindow());
    QVERIFY(!(program()->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!program()->commitAfterSelectionBox()->isChecked());
    QCOMPARE(program()->budgetField()->value(), 512);
    QCOMPARE(session().editor().memoryBudget(), int64_t{512} << 20);
    window_->pageTabs()->setCurrentIndex(1);
    QVERIFY(!program()->isVisible());
    window_->pageTabs()->setCurrentIndex(0);
    QVERIFY(program()->isVisible());
  }

  // Three records made on the pages; the first edited on its page (the
  // fields hold its operands, the preview shows the edited program's layer),
  // applied, undone, redone; then a row deleted and one moved.
  void commitEditApplyUndoRedoDeleteMove() {
    activate(program());
    OperationPage* cells = page("create", "cells");
    for (int c = 0; c < 4; ++c) cells->checkBox("mask", c)->click();
    type(cells->edit("points"), "5");
    type(cells->edit("strength"), "30");
    cells->actionButton()->click();
    OperationPage* blur = page("blurs", "normal");
    blur->checkBox("mask", 0)->click();
    type(blur->edit("matrix"), "2");
    type(blur->edit("iterations"), "1");
    blur->actionButton()->click();
    OperationPage* sine = page("create", "sine");
    type(sine->edit("layer"), "1");
    for (int c = 0; c < 3; ++c) sine->checkBox("mask", c)->click();
    type(sine->edit("periods_x"), "3");
    sine->actionButton()->click();
    std::vector<Record> records = {
        MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 5}, {"strength", 30}, {"seed", 0}}),
        MakeRecord(BlursNormal, {{"layer", 0}, {"mask", 1}, {"matrix", 2}, {"iterations", 1}}),
        MakeRecord(CreateSine, {{"layer", 1}, {"mask", 7}, {"periods_x", 3}, {"periods_y", 0}})};
    QVERIFY(holds(Encode(records), "three commits"));
    QCOMPARE(session().selectedRow(), 2);  // the list follows the new record

    clickRow(0);
    key(Qt::Key_Return);
    QCOMPARE(session().editedRow(), 0);
    QVERIFY(cells->isVisible());
    QCOMPARE(cells->actionButton()->text(), QString("Apply"));
    QCOMPARE(cells->edit("points")->text(), QString("5"));
    QCOMPARE(cells->edit("strength")->text(), QString("30"));
    QVERIFY(program()->statusLine()->text().contains("Editing record 1"));
    type(cells->edit("points"), "9");
    QVERIFY(holds(Encode(records), "typed, not applied"));
    std::vector<Record> edited = records;
    edited[0] = MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 9}, {"strength", 30}, {"seed", 0}});
    QCOMPARE(preview()->note(), QString("layer 0 with record 1 edited"));
    QVERIFY(Holds(views().previewTexture(), Replayed(Encode(edited))->layers.layer(0)));

    cells->actionButton()->click();
    QVERIFY(holds(Encode(edited), "applied"));
    QCOMPARE(session().editedRow(), 0);  // still on the page, for the next change
    QCOMPARE(window_->windowTitle(), QString("Quasmir Generator *"));

    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    QVERIFY(holds(Encode(records), "undone"));
    QCOMPARE(session().editedRow(), -1);
    QCOMPARE(cells->actionButton()->text(), QString("Render"));
    QTest::keyClick(view(), Qt::Key_Y, Qt::ControlModifier);
    settle();
    QVERIFY(holds(Encode(edited), "redone with Ctrl+Y"));
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    QVERIFY(holds(Encode(edited), "redone with Ctrl+Shift+Z"));

    clickRow(1);
    key(Qt::Key_Delete);
    edited.erase(edited.begin() + 1);
    QVERIFY(holds(Encode(edited), "deleted"));
    QCOMPARE(session().selectedRow(), 1);

    key(Qt::Key_Up, Qt::AltModifier);
    std::swap(edited[0], edited[1]);
    QVERIFY(holds(Encode(edited), "moved up"));
    QCOMPARE(session().selectedRow(), 0);
    key(Qt::Key_D, Qt::ControlModifier);
    edited.insert(edited.begin() + 1, edited[0]);
    QVERIFY(holds(Encode(edited), "duplicated"));
    QCOMPARE(session().selectedRow(), 1);
    key(Qt::Key_Down, Qt::AltModifier);
    std::swap(edited[1], edited[2]);
    QVERIFY(holds(Encode(edited), "moved down"));
    QCOMPARE(session().selectedRow(), 2);

    // Several rows at once, then everything back, step by step.
    view()->selectAll();
    key(Qt::Key_Delete);
    QVERIFY(holds({}, "all deleted"));
    for (int i = 0; i < 6; ++i) window_->Undo();
    QVERIFY(holds(Encode(records), "all undone"));
  }

  // Selecting a row shows its record's layer as it stands right after it;
  // a record that writes no layer leaves the preview; Up and Down walk.
  // Also when nothing is kept and the layer is worked out on the worker.
  void stepThroughShowsTheLayerAfterEachRecord() {
    const std::vector<Record> records = {
        MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 4}, {"strength", 20}, {"seed", 1}}),
        MakeRecord(BlursNormal, {{"layer", 0}, {"mask", 15}, {"matrix", 3}, {"iterations", 2}}),
        MakeRecord(ObjectSelect, {{"object", 2}}),
        MakeRecord(CreateSine, {{"layer", 1}, {"mask", 15}, {"periods_x", 2}, {"periods_y", 5}}),
        MakeRecord(LayerCopy, {{"destination", 0}, {"source", 1}, {"pairs", 0x21}}),
    };
    commit(records);
    struct Step { int row, layer; };
    const Step steps[] = {{0, 0}, {1, 0}, {2, -1}, {3, 1}, {4, 0}};
    for (const int64_t budget : {int64_t{512}, int64_t{0}}) {
      session().SetMemoryBudget(budget);
      clickRow(0);
      for (const Step& step : steps) {
        if (step.row > 0) key(Qt::Key_Down);
        const QString name = QString("budget %1, row %2").arg(budget).arg(step.row);
        QCOMPARE(session().selectedRow(), step.row);
        if (step.layer < 0) {
          // The preview still shows the step before.
          QCOMPARE(preview()->note(), QString("layer 0 after record 2"));
          QVERIFY2(program()->statusLine()->text().contains("writes no layer"), qPrintable(name));
          continue;
        }
        QCOMPARE(preview()->note(), QString("layer %1 after record %2").arg(step.layer).arg(step.row + 1));
        QCOMPARE(views().textureWindow()->selectedLayer(), step.layer);
        const auto after = Replayed(Encode({records.begin(), records.begin() + step.row + 1}));
        QVERIFY2(Holds(views().previewTexture(), after->layers.layer(step.layer)), qPrintable(name));
      }
      key(Qt::Key_Up);
      key(Qt::Key_Up);
      QCOMPARE(preview()->note(), QString("layer 1 after record 4"));
      QVERIFY(holds(Encode(records), "after stepping"));
    }
    // A page's preview takes the preview window back.
    page("create", "envirotment")->Preview();
    QCOMPARE(preview()->note(), QString());
  }

  // Escape, in the program window or the main window, or another row,
  // leaves an edit without a change.
  void escapeOrAnotherRowLeavesAnEditAlone() {
    commit({MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 5}, {"strength", 30}, {"seed", 0}}),
            MakeRecord(ColorEmboss, {{"layer", 0}, {"emboss", 150}})});
    const Bytes before = stream();
    activate(program());
    struct Case { const char* name; std::function<void()> leave; };
    const Case cases[] = {
        {"Escape in the list", [&] { key(Qt::Key_Escape); }},
        {"Escape in the main window", [&] { QTest::keyClick(window_.get(), Qt::Key_Escape); }},
        {"another row", [&] { clickRow(1); }},
    };
    for (const Case& c : cases) {
      clickRow(0);
      key(Qt::Key_Return);
      OperationPage* cells = session().editedPage();
      QVERIFY2(cells && session().editedRow() == 0, c.name);
      type(cells->edit("seed"), "77");
      c.leave();
      QVERIFY2(session().editedRow() == -1, c.name);
      QCOMPARE(cells->actionButton()->text(), QString("Render"));
      QVERIFY2(holds(before, c.name), c.name);
    }
    // A double click edits too; unknown bytes cannot be edited.
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {},
                       view()->visualRect(view()->model()->index(1, 0)).center());
    QCOMPARE(session().editedRow(), 1);
    QCOMPARE(session().editedPage()->actionButton()->text(), QString("Apply"));
    session().LeaveEditing();
  }

  // With "commit after the selection" on, a page's record goes in after the
  // selected row, and the next one after that; off, at the end again.
  void commitAfterTheSelectionInserts() {
    const auto clear = [](int layer) { return MakeRecord(CreateClear, {{"layer", layer}, {"mask", 15}}); };
    const auto spot = [](int size) { return MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", size}}); };
    commit({spot(100), clear(1), spot(200)});
    activate(program());
    clickRow(0);
    QTest::mouseClick(program()->commitAfterSelectionBox(), Qt::LeftButton);
    QVERIFY(session().commitAfterSelection());
    OperationPage* p = page("create", "envirotment");
    for (int c = 0; c < 4; ++c) p->checkBox("mask", c)->click();
    type(p->edit("size"), "10");
    p->actionButton()->click();
    type(p->edit("size"), "20");
    p->actionButton()->click();
    QVERIFY(holds(Encode({spot(100), spot(10), spot(20), clear(1), spot(200)}), "inserted"));
    QCOMPARE(session().selectedRow(), 2);
    QTest::mouseClick(program()->commitAfterSelectionBox(), Qt::LeftButton);
    type(p->edit("size"), "30");
    p->actionButton()->click();
    QVERIFY(holds(Encode({spot(100), spot(10), spot(20), clear(1), spot(200), spot(30)}), "appended"));
  }

  // Escape while an applied edit replays (nothing kept, so the records after
  // it run again) puts the program, the counters and the layers back.
  void aStoppedReplayTakesTheChangeBack() {
    std::vector<Record> records = {
        MakeRecord(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 16}, {"seed", 7}})};
    for (int i = 0; i < 200; ++i)
      records.push_back(MakeRecord(CreatePerlin, {{"layer", 1}, {"mask", 1 << (i % 4)}, {"octaves", 40},
                                                  {"multiplier", 200}, {"seed", i % 5}}));
    session().SetMemoryBudget(0);
    activate(program());
    open(Encode(records));
    const Bytes opened = stream();
    QCOMPARE(opened, Encode(records));
    const auto layers = qgen::test::Snapshot(engine());
    const int bar = window_->progressBar()->value();

    QVERIFY(session().EditRow(0));
    OperationPage* sub = session().editedPage();
    sub->radioButton("grid", 1)->click();
    escapeWhenBusy();
    sub->actionButton()->click();
    QCOMPARE(stream(), opened);
    QCOMPARE(window_->commandCounter()->text(), QString("201"));
    QVERIFY(qgen::test::Snapshot(engine()) == layers);
    QCOMPARE(window_->progressBar()->value(), bar);
    QVERIFY(!window_->cancelButton()->isVisible());
    QVERIFY(window_->pageTabs()->isEnabled());
    QCOMPARE(session().editedRow(), 0);  // still editing; the edit can be applied again
    QCOMPARE(sub->actionButton()->text(), QString("Apply"));
  }

  // Every page loads the records it makes: the fields show them and build
  // them again exactly. Records no page makes load as the nearest the page
  // shows, and the page says what it records instead.
  void everyPageLoadsTheRecordsItMakes() {
    const Record exact[] = {
        MakeRecord(CreateEnvirotment, {{"layer", 3}, {"mask", 5}, {"size", 77}}),
        MakeRecord(CreatePerlin, {{"layer", 63}, {"mask", 15}, {"octaves", 12}, {"multiplier", 201}, {"seed", 9}}),
        MakeRecord(CreateSub, {{"layer", 2}, {"mask", 3}, {"lattice", 2}, {"seed", 250}}),
        MakeRecord(CreateSub, {{"layer", 2}, {"mask", 3}, {"lattice", 32}, {"seed", 1}}),
        MakeRecord(CreateSub, {{"layer", 2}, {"mask", 3}, {"lattice", 128}, {"seed", 1}}),
        MakeRecord(CreateCells, {{"layer", 1}, {"mask", 8}, {"points", 255}, {"strength", 3}, {"seed", 4}}),
        MakeRecord(CreateSine, {{"layer", 5}, {"mask", 9}, {"periods_x", 1}, {"periods_y", 254}}),
        MakeRecord(CreateClear, {{"layer", 40}, {"mask", 6}}),
        MakeRecord(CreateText, {{"layer", 4}, {"mask", 15}, {"text", "Za\xBF\xF3\xB3\xE6\r\ngesla"}, {"size", 200},
                                {"font", 4}}),
        MakeRecord(CreateText, {{"layer", 4}, {"mask", 1}, {"text", ""}, {"size", 0}, {"font", 0}}),
        MakeRecord(ColorEmboss, {{"layer", 6}, {"emboss", 3}}),
        MakeRecord(ColorScale, {{"layer", 6}, {"mask", 15}, {"low", -9999}, {"high", 10000}}),
        MakeRecord(ColorHsv, {{"layer", 6}, {"hue", 99}, {"saturation", 1}}),
        MakeRecord(ColorMapHsv, {{"layer", 6}, {"hue_layer", 7}, {"hue_channel", 3}, {"saturation_layer", 8},
                                 {"saturation_channel", 2}}),
        MakeRecord(ColorSinus, {{"layer", 6}, {"mask", 2}, {"okres", 17}}),
        MakeRecord(ColorColorize, {{"layer", 6}, {"channel", 2}, {"r1", 1}, {"g1", 2}, {"b1", 3}, {"r2", 253},
                                   {"g2", 254}, {"b2", 255}}),
        MakeRecord(DistortSine, {{"layer", 7}, {"amplitude_x", 1}, {"amplitude_y", 2}, {"okres_x", 3}, {"okres_y", 4}}),
        MakeRecord(DistortOffset, {{"layer", 7}, {"offset_x", 128}, {"offset_y", 255}}),
        MakeRecord(DistortTwirl, {{"layer", 7}, {"radius", 10}, {"angle", 240}}),
        MakeRecord(DistortMap, {{"layer", 7}, {"map_x", 8}, {"strength_x", 90}, {"map_y", 9}, {"strength_y", 91},
                                {"channels", 0x31}}),
        MakeRecord(LayerAdd, {{"destination", 10}, {"source", 11}, {"pairs", 0x5A}}),
        MakeRecord(LayerCopy, {{"destination", 12}, {"source", 12}, {"pairs", 0xF1}}),
        MakeRecord(LayerMul, {{"destination", 13}, {"source", 0}, {"pairs", 0x0F}}),
        MakeRecord(LayerShade, {{"destination", 14}, {"source", 15}, {"channel", 3}}),
        MakeRecord(BlursNormal, {{"layer", 16}, {"mask", 15}, {"matrix", 30}, {"iterations", 4}}),
        MakeRecord(BlursMedian, {{"layer", 16}, {"mask", 4}, {"matrix", 255}, {"iterations", 255}}),
        MakeRecord(BlursDirect, {{"layer", 16}, {"mask", 15}, {"source", 17}, {"distance_channel", 63 * 4 + 2}}),
        MakeRecord(ObjectSelect, {{"object", 65534}}),
        MakeRecord(ObjectSphere, {{"segments", 12}, {"radius", 200}}),
    };
    std::set<int> opcodes;
    for (const Record& record : exact) {
      commit({record});
      const int64_t row = session().editor().rowCount() - 1;
      const QString name = QString::fromStdString(session().editor().RowText(row));
      QVERIFY2(session().EditRow(row), qPrintable(name));
      OperationPage* p = session().editedPage();
      QVERIFY2(p->isVisible(), qPrintable(name));
      QVERIFY2(session().editWarning().isEmpty(), qPrintable(name + ": " + session().editWarning()));
      QVERIFY2(qgen::EncodeRecord(p->BuildRecord()) == qgen::EncodeRecord(record), qPrintable(name));
      // Applied unchanged, nothing changes.
      const Bytes before = stream();
      p->actionButton()->click();
      QVERIFY2(stream() == before, qPrintable(name));
      session().LeaveEditing();
      opcodes.insert(record.opcode);
    }
    QCOMPARE(opcodes.size(), qgen::Opcodes().size());

    struct Near { Record record; QString says; Record made; };
    const Near nearest[] = {
        {MakeRecord(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 3}, {"seed", 1}}), "lattice 3 becomes 2",
         MakeRecord(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 2}, {"seed", 1}})},
        {MakeRecord(CreateSub, {{"layer", 1}, {"mask", 255}, {"lattice", 0}, {"seed", 1}}),
         "mask 255 becomes 15, lattice 0 becomes 2",
         MakeRecord(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 2}, {"seed", 1}})},
        {MakeRecord(BlursDirect, {{"layer", 1}, {"mask", 15}, {"source", 1}, {"distance_channel", 2}}),
         "distance_channel 2 becomes 6",
         MakeRecord(BlursDirect, {{"layer", 1}, {"mask", 15}, {"source", 1}, {"distance_channel", 6}})},
        {MakeRecord(LayerShade, {{"destination", 1}, {"source", 1}, {"channel", 4}}), "channel 4 becomes 3",
         MakeRecord(LayerShade, {{"destination", 1}, {"source", 1}, {"channel", 3}})},
        {MakeRecord(CreateEnvirotment, {{"layer", 64}, {"mask", 15}, {"size", 100}}), "layer 64 becomes 63",
         MakeRecord(CreateEnvirotment, {{"layer", 63}, {"mask", 15}, {"size", 100}})},
        {MakeRecord(DistortMap, {{"layer", 1}, {"map_x", 1}, {"strength_x", 5}, {"map_y", 200}, {"strength_y", 5},
                                 {"channels", 0x70}}),
         "map_y 200 becomes 63, channels 112 becomes 48",
         MakeRecord(DistortMap, {{"layer", 1}, {"map_x", 1}, {"strength_x", 5}, {"map_y", 63}, {"strength_y", 5},
                                 {"channels", 0x30}})},
        {MakeRecord(CreateText, {{"layer", 1}, {"mask", 15}, {"text", "a\nb"}, {"size", 9}, {"font", 8}}),
         "text 3 bytes becomes 4 bytes, font 8 becomes 7",
         MakeRecord(CreateText, {{"layer", 1}, {"mask", 15}, {"text", "a\r\nb"}, {"size", 9}, {"font", 7}})},
        {MakeRecord(ObjectSelect, {{"object", 65535}}), "object 65535 becomes 65534",
         MakeRecord(ObjectSelect, {{"object", 65534}})},
    };
    for (const Near& n : nearest) {
      open(qgen::EncodeRecord(n.record));
      QVERIFY(session().EditRow(0));
      QCOMPARE(session().editWarning(), n.says);
      QVERIFY(program()->statusLine()->text().contains(n.says));
      // Apply records what the page shows.
      session().editedPage()->actionButton()->click();
      QVERIFY2(holds(qgen::EncodeRecord(n.made), qPrintable(n.says)), qPrintable(n.says));
      session().LeaveEditing();
    }
  }

  // Programs from untrusted files: every row listed as `qgen dump` lists
  // it, every row stepped through, every row either edited (the nearest a
  // page can show, applied) or refused, and deleted.
  void hostileProgramsListStepAndEdit() {
    const QStringList files = QDir(kHostile).entryList({"*.bin"}, QDir::Files, QDir::Name);
    QVERIFY(files.size() > 10);
    for (const QString& file : files) {
      const Bytes bytes = qgen::test::ReadBytes((kHostile + "/" + file).toStdString());
      if (bytes.empty()) continue;
      open(bytes);
      QVERIFY2(holds(stream(), qPrintable(file)), qPrintable(file));
      const int rows = program()->model()->rowCount();
      QVERIFY2(rows > 0, qPrintable(file));
      activate(program());
      clickRow(0);
      for (int r = 1; r < rows && r < 40; ++r) key(Qt::Key_Down);
      for (int r = 0; r < rows && r < 40; ++r) {
        const qgen::ProgramRow row = session().editor().row(r);
        const bool edits = session().EditRow(r);
        QVERIFY2(edits == row.editable(), qPrintable(file));
        if (!edits) {
          QVERIFY2(program()->statusLine()->text().contains("deleted but not edited"), qPrintable(file));
          continue;
        }
        session().editedPage()->actionButton()->click();
        session().LeaveEditing();
        const Record made = session().editor().DecodeRow(r);
        QVERIFY2(qgen::ProgramEditor::CheckRecord(made).empty(), qPrintable(file));
      }
      QVERIFY2(holds(stream(), qPrintable(file + " edited")), qPrintable(file));
      QVERIFY2(program()->isVisible(), qPrintable(file));
      view()->selectAll();
      key(Qt::Key_Delete);
      QVERIFY2(holds({}, qPrintable(file + " deleted")), qPrintable(file));
    }
    // A record cut short (only before its first replay, which pads it) and
    // an unknown byte are marked.
    qgen::ui::ProgramModel model;
    const Bytes cut = {0xFF, 4, 0, 15, 16, 1, 15, 0};
    model.Refresh(cut);
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.marked(0));
    QVERIFY(!model.marked(1));
    QVERIFY(model.marked(2));
    QVERIFY(model.rowText(2).contains("cut short"));
    QVERIFY(model.data(model.index(2, 0), Qt::ToolTipRole).toString().contains("only be deleted"));
    QVERIFY(model.data(model.index(0, 0), Qt::ToolTipRole).toString().contains("not edited"));
  }

  // When memory for the layers as they stand after each record runs out,
  // the window says so once, and editing goes on right.
  void memoryRunningOutIsSaidOnce() {
    session().editor().statesForTesting().setAllocationFailsForTesting(true);
    OperationPage* p = page("create", "cells");
    for (int c = 0; c < 4; ++c) p->checkBox("mask", c)->click();
    type(p->edit("points"), "6");
    p->actionButton()->click();
    QCOMPARE(dialogs_->count("message"), 1);
    QVERIFY(dialogs_->calls.back().text.contains("memory"));
    type(p->edit("points"), "7");
    p->actionButton()->click();
    QVERIFY(session().EditRow(0));
    type(p->edit("seed"), "3");
    p->actionButton()->click();
    QCOMPARE(dialogs_->count("message"), 1);
    QVERIFY(holds(stream(), "without kept layers"));
    QCOMPARE(stream().size(), size_t{12});
  }

  // The first column shows what each record adds to the packed program,
  // as `qgen stats` measures it, and follows the program; costs worked out
  // for a program no longer listed are not shown.
  void eachRowShowsItsPackedCost() {
    const auto packedColumn = [this] {
      QStringList column;
      auto* model = program()->model();
      for (int r = 0; r < model->rowCount(); ++r)
        column << model->data(model->index(r, qgen::ui::ProgramModel::kPackedColumn), Qt::DisplayRole).toString();
      return column;
    };
    const auto measured = [](const Bytes& bytes) {
      std::vector<qgen::RecordCost> records = qgen::ListRecords(bytes);
      qgen::MeasurePackedCosts(bytes, records, 1);
      QStringList column;
      for (const qgen::RecordCost& r : records) column << QString::number(r.packed);
      return column;
    };
    const Bytes set = qgen::test::ReadBytes(QGEN_EXAMPLES_DIR "/texture_set.bin");
    const QStringList setCosts = measured(set);
    open(set);
    QTRY_COMPARE_WITH_TIMEOUT(packedColumn(), setCosts, 10000);
    QCOMPARE(program()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("packed"));

    session().Delete({0, 1});
    Bytes rest(set.begin() + qgen::ListRecords(set)[2].offset, set.end());
    QVERIFY(holds(rest, "two rows deleted"));
    const QStringList restCosts = measured(rest);
    QTRY_COMPARE_WITH_TIMEOUT(packedColumn(), restCosts, 10000);

    const std::vector<int64_t> stale(static_cast<size_t>(program()->model()->rowCount()), 9999);
    program()->model()->setPackedCosts(set, stale);
    QCOMPARE(packedColumn(), restCosts);
  }

  // A field typed in and then the page's button pressed: the field losing
  // its focus to the button asks for the edit's preview while the press is
  // being delivered, and the release, already waiting, must still find the
  // button down (a preview worked out there, with its own event loop,
  // took the release first, so that the first click on "Apply" did
  // nothing).
  void applyRightAfterTypingTakesTheFirstClick() {
    const auto map = [](int strength) {
      return MakeRecord(DistortMap, {{"layer", 0}, {"map_x", 0}, {"strength_x", strength}, {"map_y", 0},
                                     {"strength_y", 53}, {"channels", 0}});
    };
    const Record cells =
        MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 5}, {"strength", 30}, {"seed", 0}});
    commit({cells, map(76)});
    activate(program());
    clickRow(1);
    key(Qt::Key_Return);
    OperationPage* page = session().editedPage();
    QVERIFY(page && session().editedRow() == 1);
    activate(window_.get());
    QLineEdit* strength = page->edit("strength_x");
    strength->setFocus();
    strength->selectAll();
    QTest::keyClicks(strength, "77");
    QPushButton* apply = page->actionButton();
    const QPointF centre = QRectF(apply->rect()).center();
    QCoreApplication::postEvent(apply, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                       apply->mapToGlobal(centre), Qt::LeftButton,
                                                       Qt::NoButton, Qt::NoModifier));
    QTest::mousePress(apply, Qt::LeftButton, {}, centre.toPoint());
    settle();
    QVERIFY(!apply->isDown());
    QVERIFY(holds(Encode({cells, map(77)}), "applied on the first click"));
    QCOMPARE(session().editedRow(), 1);
  }

  // New and Open clear the history: "Cofnij" drops the last record then,
  // as it always has, and redo takes it up again.
  void newAndOpenClearTheHistory() {
    const auto spot = [](int size) { return MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", size}}); };
    commit({spot(10), spot(20)});
    session().Delete({0});
    QVERIFY(holds(Encode({spot(20)}), "deleted"));
    open(Encode({spot(1), spot(2), spot(3)}));
    window_->Redo();
    QVERIFY(holds(Encode({spot(1), spot(2), spot(3)}), "nothing to redo after Open"));
    window_->Undo();
    QVERIFY(holds(Encode({spot(1), spot(2)}), "the last record dropped"));
    window_->Redo();
    QVERIFY(holds(Encode({spot(1), spot(2), spot(3)}), "and taken up again"));
    newProgram();
    window_->Undo();
    window_->Redo();
    QVERIFY(holds({}, "nothing after New"));
  }
};

QTEST_MAIN(ProgramWindowTest)
#include "program_window_test.moc"
