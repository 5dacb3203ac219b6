// The operation pages driven as a user would: fields, sliders and spins,
// previews into layer 63, commits into the stream, and bad input refused.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "program/opcodes.h"
#include "program/project.h"
#include "page_test_base.h"
#include "scripted_dialogs.h"
#include "test_support.h"
#include "ui/category_page.h"
#include "ui/main_window.h"
#include "ui/operation_page.h"
#include "ui/page_tab_ctrl.h"
#include "ui/texture_generator_page.h"

using qgen::MakeRecord;
using enum qgen::Opcode;
using qgen::test::ScriptedDialogs;
using qgen::ui::OperationPage;
using qgen::ui::PageTabCtrl;

namespace {

std::vector<uint8_t> Bytes(const qgen::Record& r) { return qgen::EncodeRecord(r); }

}  // namespace

class PagesTest : public qgen::test::PageTestBase {
  Q_OBJECT

 private slots:
  void init() { openWindow(); }
  void cleanup() { closeWindow(); }

  // Each row names a page by category and tab, with the text its action button must show; an empty
  // tab stands for the export category, which has no tabs. Each page must also be visible once it
  // is asked for, and a screenshot is saved under the same name.
  void everyCreateBlurAndExportPageWithItsButton() {
    struct Row { QString category, tab, button; };
    const Row rows[] = {
        {"create", "envirotment", "Render"}, {"create", "perlin", "Render"}, {"create", "sub", "Render"},
        {"create", "cells", "Render"},       {"create", "sine", "Render"},   {"create", "clear", "Clear"},
        {"create", "text", "Render"},        {"blurs", "normal", "Render"},  {"blurs", "median", "Render"},
        {"blurs", "direct", "Render"},       {"export", "", "Zapisz *.tga"},
    };
    for (const Row& row : rows) {
      OperationPage* p = page(row.category, row.tab);
      // The message names the missing page, and the check stops the test before the null page is
      // used on the next line.
      QVERIFY2(p, qPrintable(row.category + "/" + row.tab));
      QCOMPARE(p->actionButton()->text(), row.button);
      QVERIFY(p->isVisible());
      screenshot(row.category + "-" + row.tab);
    }
    // Tab order within the categories.
    auto* create = static_cast<qgen::ui::CategoryPage*>(window_->texturePage()->categories()->page(0));
    // This is the order of the create rows above, checked against tab indexes 0 to 6 of the first
    // category.
    const QStringList order = {"envirotment", "perlin", "sub", "cells", "sine", "clear", "text"};
    for (int i = 0; i < order.size(); ++i) QCOMPARE(create->tabs()->tabBar()->tabText(i), order[i]);
  }

  // What a commit with the page's defaults appends (channel boxes all clear).
  void defaultCommitsRecordTheDefaults() {
    // The first byte is the page's opcode, then the layer, then the mask (0, since no channel box
    // is ticked), then the page's own operands. Text holds a two-byte length, 0 0 here, with no
    // text bytes after it, then size 32 and font 0.
    struct Row { QString category, tab; std::vector<uint8_t> record; };
    const Row rows[] = {
        {"create", "envirotment", {1, 0, 0, 0}},
        {"create", "perlin", {5, 0, 0, 8, 0, 0}},
        {"create", "sub", {2, 0, 0, 2, 0}},
        {"create", "cells", {6, 0, 0, 0, 0, 0}},
        {"create", "sine", {3, 0, 0, 0, 0}},
        {"create", "clear", {4, 0, 0}},
        {"create", "text", {26, 0, 0, 0, 0, 32, 0}},
        {"blurs", "normal", {20, 0, 0, 0, 0}},
        {"blurs", "median", {22, 0, 0, 0, 0}},
        {"blurs", "direct", {23, 0, 0, 0, 4}},
    };
    for (const Row& row : rows) {
      // The stream is emptied for each row, so it holds that row's record alone.
      project_->New();
      OperationPage* p = page(row.category, row.tab);
      p->actionButton()->click();
      QCOMPARE(stream(), row.record);
    }
  }

  void sliderAndEditFollowEachOther() {
    OperationPage* p = page("create", "envirotment");
    QSlider* slider = p->slider("size");
    // While the slider is held down, each position change arrives as it would during a drag.
    slider->setSliderDown(true);  // a drag
    for (int position : {0, 1, 20, 50, 100}) {
      slider->setSliderPosition(position);
      // This lets pending events update the edit before it is read.
      QTest::qWait(1);
      // The edit shows the position scaled to 0..255 with integer division: for example, 20 * 255
      // / 100 = 51, and 50 gives 127.
      QCOMPARE(p->edit("size")->text(), QString::number(position * 255 / 100));
    }
    slider->setSliderDown(false);
    QTest::qWait(1);
    // On release, the edit keeps the last dragged value, 100, which gives 255.
    QCOMPARE(p->edit("size")->text(), QString("255"));

    // Typing 128 moves the slider to 50 and previews with 128.
    p->checkBox("mask", 0)->click();
    // 128 on the 0..255 scale maps back to slider position 128 * 100 / 255 = 50.
    type(p->edit("size"), "128");
    QCOMPARE(slider->value(), 50);
    auto expected = qgen::test::NewEngine();
    // The preview goes to layer 63 with mask 1 (channel 0 ticked) and size 128. No other layer may
    // differ from a fresh engine.
    expected->layers.GenerateEnvirotment(63, 1, 128);
    QVERIFY(qgen::test::Snapshot(engine()) == qgen::test::Snapshot(*expected));
    // The typed value stays as typed; the slider only follows it.
    p->actionButton()->click();
    // The record holds opcode 1, layer 0, mask 1 and 128 as typed, not 127, which slider position
    // 50 would give.
    QCOMPARE(stream(), (std::vector<uint8_t>{1, 0, 1, 128}));
  }

  void previewTouchesOnlyLayer63() {
    qgen::test::FillRandom(engine(), 5, 3);
    // A single committed record sets the command counter to 1, and it must stay at 1 through the
    // previews below.
    project_->Commit(MakeRecord(CreateEnvirotment, {{"layer", 1}, {"mask", 15}, {"size", 100}}));
    window_->refreshFields();
    const auto before = stream();
    OperationPage* p = page("create", "cells");
    for (int c = 0; c < 4; ++c) p->checkBox("mask", c)->click();
    type(p->edit("layer"), "5");
    type(p->edit("points"), "3");
    type(p->edit("strength"), "40");
    QCOMPARE(stream(), before);
    QCOMPARE(window_->commandCounter()->text(), QString("1"));
    auto expected = qgen::test::NewEngine();
    qgen::test::FillRandom(*expected, 5, 3);
    expected->layers.GenerateEnvirotment(1, 15, 100);
    // The cells preview starts from a copy of layer 5 in layer 63. It then draws with mask 15, 3
    // points, strength 40 and seed 0.
    expected->layers.CopyChannels(63, 5, 0xFF);
    expected->layers.GenerateCells(63, 15, 3, 40, 0);
    QVERIFY(qgen::test::Snapshot(engine()) == qgen::test::Snapshot(*expected));
  }

  void commitsAppendAndCount() {
    OperationPage* p = page("create", "sine");
    type(p->edit("periods_x"), "3");
    p->actionButton()->click();
    p->actionButton()->click();
    const std::vector<uint8_t> one = Bytes(MakeRecord(CreateSine, {{"layer", 0}, {"mask", 0},
                                                                   {"periods_x", 3}, {"periods_y", 0}}));
    std::vector<uint8_t> two = one;
    two.insert(two.end(), one.begin(), one.end());
    QCOMPARE(stream(), two);
    QCOMPARE(window_->commandCounter()->text(), QString("2"));
    // Two five-byte records (opcode, layer, mask, periods_x, periods_y) make 10 bytes.
    QCOMPARE(window_->byteCounter()->text(), QString("10"));
  }

  void layerSpinStopsAt0And63() {
    OperationPage* p = page("blurs", "normal");
    // Stepping down at 0 stays at 0, and stepping up twice from 62 stops at 63.
    p->spinDown("layer")->click();
    QCOMPARE(p->edit("layer")->text(), QString("0"));
    type(p->edit("layer"), "62");
    p->spinUp("layer")->click();
    p->spinUp("layer")->click();
    QCOMPARE(p->edit("layer")->text(), QString("63"));
    QCOMPARE(p->field("layer"), 63);
  }

  void perlinDefaultsGiveAFlat128() {
    OperationPage* p = page("create", "perlin");
    p->checkBox("mask", 0)->click();
    p->actionButton()->click();
    QCOMPARE(stream(), (std::vector<uint8_t>{5, 0, 1, 8, 0, 0}));
    const uint8_t* r = engine().layers.plane(0, 0);
    // Channel 0 of layer 0 holds 256 * 256 = 65536 bytes, and every one of them must be 128.
    QVERIFY(std::all_of(r, r + 65536, [](uint8_t b) { return b == 128; }));
  }

  void badInputIsRefusedWithAMessage() {
    struct Row { QString category, tab, key, typed, says; };
    const Row rows[] = {
        {"create", "envirotment", "size", "abc", "\"Size\" needs a whole number from 0 to 255"},
        {"create", "envirotment", "size", "256", "from 0 to 255"},
        {"create", "envirotment", "layer", "64", "\"Layer\" needs a whole number from 0 to 63"},
        {"blurs", "direct", "distance", "0", "\"distance\" needs a whole number from 1 to 63"},
        {"blurs", "median", "matrix", "-1", "\"matrix\""},
    };
    for (const Row& row : rows) {
      project_->New();
      // Layer 63 is emptied because an earlier row may have previewed into it. Without this, the
      // snapshot compared with a fresh engine would differ.
      engine().layers.ClearLayer(63, 15);
      // Only this row's dialogs are counted.
      dialogs_->calls.clear();
      OperationPage* p = page(row.category, row.tab);
      // setChecked, unlike click, leaves all four boxes ticked whatever state the page kept from
      // the previous row.
      for (int c = 0; c < 4; ++c) p->checkBox("mask", c)->setChecked(true);
      p->edit(row.key)->setText(row.typed);
      p->actionButton()->click();
      QCOMPARE(dialogs_->count("message"), 1);
      QVERIFY2(dialogs_->calls.back().text.contains(row.says), qPrintable(dialogs_->calls.back().text));
      // Nothing recorded, counted or previewed.
      QVERIFY(stream().empty());
      QCOMPARE(window_->commandCounter()->text(), QString("0"));
      QVERIFY(qgen::test::Snapshot(engine()) == qgen::test::Snapshot(*qgen::test::NewEngine()));
      // The page keeps its fields, so the bad value is replaced with a valid one before the next
      // row; distance accepts 1 at the lowest.
      p->edit(row.key)->setText(row.key == "distance" ? "1" : "0");
    }
  }

  void textIsRecordedAsWindows1250() {
    OperationPage* p = page("create", "text");
    // No font is selected until one is picked.
    QCOMPARE(p->fontList()->currentIndex(), -1);
    p->checkBox("mask", 1)->click();
    p->textEdit()->setFocus();
    p->textEdit()->setPlainText(QString::fromUtf8("Zażółć\n€\u4e2d"));
    p->fontList()->setCurrentIndex(3);
    // setCurrentIndex alone does not emit activated, which QComboBox sends only for a user's
    // choice, so the signal is sent by hand.
    emit p->fontList()->activated(3);
    p->actionButton()->click();
    // Each newline becomes CR LF, the euro sign becomes 0x80, and the CJK character, which is not
    // in the code page, becomes '?'. That makes 10 bytes.
    const std::vector<uint8_t> text = {'Z', 'a', 0xBF, 0xF3, 0xB3, 0xE6, '\r', '\n', 0x80, '?'};
    // The record holds opcode 26, layer 0, mask 2 (channel 1 ticked) and the two-byte length 0,
    // 10. Size 32 and font 3 follow the text.
    std::vector<uint8_t> record = {26, 0, 2, 0, 10};
    record.insert(record.end(), text.begin(), text.end());
    record.push_back(32);
    record.push_back(3);
    QCOMPARE(stream(), record);
    QVERIFY(std::any_of(engine().layers.plane(0, 1), engine().layers.plane(0, 1) + 65536,
                        [](uint8_t b) { return b != 0; }));
  }

  void exportWritesTheLayer() {
    qgen::test::TempDir dir;
    qgen::test::FillRandom(engine(), 2, 8);
    OperationPage* p = page("export");
    type(p->edit("layer"), "2");
    // The queued name answers the next scripted save dialog.
    dialogs_->fileNames.push_back(QString::fromStdString((dir / "two.tga").string()));
    p->actionButton()->click();
    QCOMPARE(dialogs_->calls.back().kind, QString("save"));
    QCOMPARE(dialogs_->calls.back().text, QString("Targa file (*.tga)"));
    QCOMPARE(dialogs_->calls.back().defaultSuffix, QString("tga"));
    const auto bytes = qgen::test::ReadBytes(dir / "two.tga");
    // The file holds an 18-byte header followed by 256 * 256 * 4 = 262144 pixel bytes.
    QCOMPARE(bytes.size(), size_t{18 + 262144});
    QCOMPARE(bytes[18], engine().layers.plane(2, 2)[0]);
    // Exporting adds nothing to the stream.
    QVERIFY(stream().empty());

    // The PNG button beside it, with its own file type.
    dialogs_->fileNames.push_back(QString::fromStdString((dir / "two.png").string()));
    p->extraButton("png")->click();
    QCOMPARE(dialogs_->calls.back().text, QString("PNG image (*.png)"));
    QCOMPARE(dialogs_->calls.back().defaultSuffix, QString("png"));
    const auto png = qgen::test::ReadBytes(dir / "two.png");
    QVERIFY(png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G');

    // A failing write says so; cancelling writes nothing.
    dialogs_->fileNames.push_back("/dev/full");
    p->actionButton()->click();
    QVERIFY(dialogs_->calls.back().text.contains("No space left"));
    // An empty name cancels the dialog, so the last call is the save dialog itself and no message
    // follows it.
    dialogs_->fileNames.push_back({});
    p->actionButton()->click();
    QCOMPARE(dialogs_->calls.back().kind, QString("save"));
  }

  void committedLayersReplayTheSame() {
    OperationPage* cells = page("create", "cells");
    for (int c = 0; c < 3; ++c) cells->checkBox("mask", c)->click();
    type(cells->edit("points"), "5");
    type(cells->edit("strength"), "30");
    cells->actionButton()->click();
    OperationPage* blur = page("blurs", "normal");
    blur->checkBox("mask", 0)->click();
    type(blur->edit("matrix"), "2");
    type(blur->edit("iterations"), "1");
    blur->actionButton()->click();
    OperationPage* clear = page("create", "clear");
    // Layer 9 is still empty, so this clear leaves every layer as the first two records left them.
    type(clear->edit("layer"), "9");
    clear->actionButton()->click();
    QCOMPARE(window_->commandCounter()->text(), QString("3"));
    // Layer 63 is cleared because a replay rebuilds only what the records write, not the preview.
    engine().layers.ClearLayer(63, 15);  // previews are not part of the program
    const auto committed = qgen::test::Snapshot(engine());
    // The snapshot must equal the one taken with all three records.
    window_->Undo();  // replays the first two
    QVERIFY(qgen::test::Snapshot(engine()) == committed);
  }
};

QTEST_MAIN(PagesTest)
#include "pages_test.moc"
