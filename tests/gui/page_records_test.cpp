// What the pages record: every page's defaults and record, every page's
// record built for a preview and a commit, values that become packed
// operands, text as Windows-1250, the object commands, and programs made on
// the pages replaying and reopening to the same layers.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <set>

#include "page_test_base.h"
#include "ui/views/texture_views.h"

using qgen::MakeRecord;
using qgen::test::Bytes;
using qgen::test::Encoded;
using qgen::test::HoldsTriangle;
using qgen::test::Plane;
using qgen::ui::OperationPage;
using qgen::ui::PageTabCtrl;
using enum qgen::Opcode;

// Qt Test fixture on PageTestBase. Each private slot is one test, run with its own window because
// init and cleanup surround every test function.
class PageRecordsTest : public qgen::test::PageTestBase {
  Q_OBJECT

 private slots:
  // Qt Test calls init before each test and cleanup after it, so no page values, stream bytes or
  // layers carry over from one test to the next.
  void init() { openWindow(); }
  void cleanup() { closeWindow(); }

  // Per page: its tab (in tab order), its button, the edits and sliders it
  // shows once it was drawn, and the record a commit with those appends
  // (channel boxes all clear).
  void everyPageWithItsDefaultsAndRecord() {
    // The key names both the edit and the slider checked. The text is the edit's expected
    // contents, and the position is the slider's expected value.
    struct Field { QString key, text; int position; };  // position -1: no slider
    // The category and tab find the page, and the button is the action button's expected label.
    // The record is the exact stream after one click on a fresh program; the export row has an
    // empty tab and an empty record.
    struct Row {
      QString category, tab, button;
      std::vector<Field> fields;
      Bytes record;
    };
    // Rows are listed in each category's tab order, because the order map built from them is later
    // compared tab by tab with the real tab bars.
    const Row rows[] = {
        {"create", "envirotment", "Render", {{"size", "0", 0}},
         Encoded(CreateEnvirotment, {{"layer", 0}, {"mask", 0}, {"size", 0}})},
        {"create", "perlin", "Render", {{"octaves", "8", -1}},
         Encoded(CreatePerlin, {{"layer", 0}, {"mask", 0}, {"octaves", 8}, {"multiplier", 0}, {"seed", 0}})},
        {"create", "sub", "Render", {{"seed", "0", 0}},
         Encoded(CreateSub, {{"layer", 0}, {"mask", 0}, {"lattice", 2}, {"seed", 0}})},
        {"create", "cells", "Render", {{"points", "0", 0}},
         Encoded(CreateCells, {{"layer", 0}, {"mask", 0}, {"points", 0}, {"strength", 0}, {"seed", 0}})},
        {"create", "sine", "Render", {{"periods_x", "0", 0}},
         Encoded(CreateSine, {{"layer", 0}, {"mask", 0}, {"periods_x", 0}, {"periods_y", 0}})},
        {"create", "clear", "Clear", {{"layer", "0", -1}}, Encoded(CreateClear, {{"layer", 0}, {"mask", 0}})},
        {"create", "text", "Render", {{"size", "32", -1}},
         Encoded(CreateText, {{"layer", 0}, {"mask", 0}, {"text", ""}, {"size", 32}, {"font", 0}})},
        {"color", "emboss", "Render", {{"emboss", "127", 50}, {"layer", "0", -1}},
         Encoded(ColorEmboss, {{"layer", 0}, {"emboss", 127}})},
        // The scale page starts at wart1 0 and wart2 255 with jasnosc 128 and
        // kontrast 64: its end points are not rewritten from the brightness
        // and contrast its sliders round to.
        {"color", "scale", "Render",
         {{"low", "0", 50}, {"high", "255", 52}, {"jasnosc", "128", 50}, {"kontrast", "64", 25}},
         Encoded(ColorScale, {{"layer", 0}, {"mask", 0}, {"low", 0}, {"high", 255}})},
        {"color", "hsv", "Render", {{"hue", "0", 0}, {"saturation", "127", 50}},
         Encoded(ColorHsv, {{"layer", 0}, {"hue", 0}, {"saturation", 127}})},
        {"color", "map_hsv", "Render",
         {{"layer", "0", -1}, {"hue_layer", "0", -1}, {"saturation_layer", "0", -1}},
         Encoded(ColorMapHsv, {{"layer", 0}, {"hue_layer", 0}, {"hue_channel", 0}, {"saturation_layer", 0},
                               {"saturation_channel", 0}})},
        {"color", "sinus", "Render", {{"okres", "0", 0}},
         Encoded(ColorSinus, {{"layer", 0}, {"mask", 0}, {"okres", 0}})},
        {"color", "colorize", "Render", {{"r1", "0", 0}, {"b2", "0", 0}},
         Encoded(ColorColorize, {{"layer", 0}, {"channel", 0}, {"r1", 0}, {"g1", 0}, {"b1", 0}, {"r2", 0},
                                 {"g2", 0}, {"b2", 0}})},
        {"distort", "sine", "Distort", {{"okres_x", "0", 0}, {"amplitude_y", "0", 0}},
         Encoded(DistortSine, {{"layer", 0}, {"amplitude_x", 0}, {"amplitude_y", 0}, {"okres_x", 0},
                               {"okres_y", 0}})},
        {"distort", "offset", "Distort", {{"offset_x", "0", 0}},
         Encoded(DistortOffset, {{"layer", 0}, {"offset_x", 0}, {"offset_y", 0}})},
        {"distort", "twirl", "Distort", {{"radius", "255", 100}, {"angle", "127", 50}},
         Encoded(DistortTwirl, {{"layer", 0}, {"radius", 255}, {"angle", 127}})},
        {"distort", "map", "Distort", {{"layer", "0", -1}, {"strength_x", "0", 0}, {"map_y", "0", -1}},
         Encoded(DistortMap, {{"layer", 0}, {"map_x", 0}, {"strength_x", 0}, {"map_y", 0}, {"strength_y", 0},
                              {"channels", 0}})},
        {"layer", "add", "Add", {{"destination", "0", -1}, {"source", "0", -1}},
         Encoded(LayerAdd, {{"destination", 0}, {"source", 0}, {"pairs", 0}})},
        {"layer", "copy", "Copy", {{"destination", "0", -1}},
         Encoded(LayerCopy, {{"destination", 0}, {"source", 0}, {"pairs", 0}})},
        {"layer", "mul", "Mul", {{"destination", "0", -1}},
         Encoded(LayerMul, {{"destination", 0}, {"source", 0}, {"pairs", 0}})},
        {"layer", "shade", "Shade", {{"source", "0", -1}},
         Encoded(LayerShade, {{"destination", 0}, {"source", 0}, {"channel", 0}})},
        // Every field starts at 0: a default Render records 0 iterations.
        {"blurs", "normal", "Render", {{"matrix", "0", -1}, {"iterations", "0", -1}},
         Encoded(BlursNormal, {{"layer", 0}, {"mask", 0}, {"matrix", 0}, {"iterations", 0}})},
        {"blurs", "median", "Render", {{"matrix", "0", -1}},
         Encoded(BlursMedian, {{"layer", 0}, {"mask", 0}, {"matrix", 0}, {"iterations", 0}})},
        {"blurs", "direct", "Render", {{"distance", "1", -1}},
         Encoded(BlursDirect, {{"layer", 0}, {"mask", 0}, {"source", 0}, {"distance_channel", 1 * 4 + 0}})},
        // Its button saves the layer and records nothing.
        {"export", "", "Zapisz *.tga", {{"layer", "0", -1}}, {}},
    };
    // Maps each category label to its tab names in the order the rows give them. A category whose
    // page is not a CategoryPage is skipped when compared, so the export row's entry is never
    // checked.
    QMap<QString, QStringList> order;
    for (const Row& row : rows) {
      order[row.category] << row.tab;
      // A new program before each row leaves the stream holding only this row's record. Without
      // it, earlier rows' bytes would precede it and the comparison would fail.
      newProgram();
      OperationPage* p = page(row.category, row.tab);
      const QString name = row.category + "/" + row.tab;
      // The page must exist and be shown. The message names the page, so a failure points at the
      // row.
      QVERIFY2(p && p->isVisible(), qPrintable(name));
      screenshot(row.category + "-" + row.tab);
      QCOMPARE(p->actionButton()->text(), row.button);
      for (const Field& f : row.fields) {
        QVERIFY2(p->edit(f.key), qPrintable(name + " " + f.key));
        QCOMPARE(p->edit(f.key)->text(), f.text);
        // A position of -1 skips the slider lookup, as for octaves, which has an edit but no
        // slider.
        if (f.position >= 0) QCOMPARE(p->slider(f.key)->value(), f.position);
      }
      p->actionButton()->click();
      // The whole stream is compared, so a click that appended nothing, or more than one record,
      // fails. The export row expects it to stay empty.
      QCOMPARE(stream(), row.record);
    }
    // Checks that each category's tab bar has exactly the tabs the rows list for it, in the same
    // order, so a page added, dropped or moved without updating the table fails here.
    PageTabCtrl* categories = window_->texturePage()->categories();
    for (int c = 0; c < categories->count(); ++c) {
      auto* category = dynamic_cast<qgen::ui::CategoryPage*>(categories->page(c));
      if (!category) continue;
      const QStringList& tabs = order[categories->tabBar()->tabText(c)];
      QCOMPARE(category->tabs()->count(), tabs.size());
      for (int i = 0; i < tabs.size(); ++i) QCOMPARE(category->tabs()->tabBar()->tabText(i), tabs[i]);
    }
    // The radio groups start at "R".
    QVERIFY(page("layer", "shade")->radioButton("channel", 0)->isChecked());
    QVERIFY(page("distort", "map")->radioButton("channel_y", 0)->isChecked());
    QVERIFY(page("color", "colorize")->radioButton("channel", 0)->isChecked());
  }

  // Every operation page, found from the tabs themselves, reads its fields
  // for a preview and for a commit, and its commit appends one record of
  // the operation the tab names. Together they cover every operation.
  void everyPageBuildsItsRecordForPreviewAndCommit() {
    // The operation is the expected opcode name. For category tabs it is label/tab. The two object
    // pages are added by hand because they are not category tabs, and the "change" tab records
    // "object/select".
    struct Page { QString category, tab, operation; };
    std::vector<Page> pages;
    PageTabCtrl* categories = window_->texturePage()->categories();
    for (int c = 0; c < categories->count(); ++c) {
      auto* category = dynamic_cast<qgen::ui::CategoryPage*>(categories->page(c));
      if (!category) continue;  // "export" records nothing
      const QString label = categories->tabBar()->tabText(c);
      for (int i = 0; i < category->tabs()->count(); ++i) {
        const QString tab = category->tabs()->tabBar()->tabText(i);
        pages.push_back({label, tab, label + "/" + tab});
      }
    }
    pages.push_back({"object", "sphere", "object/sphere"});
    pages.push_back({"object", "change", "object/select"});

    // Names of the operations seen, compared at the end with the full opcode table, so an opcode
    // no page records makes the test fail.
    std::set<std::string> operations;
    for (const Page& row : pages) {
      newProgram();
      // Layers 0 to 3 are filled before each page runs, so previews and commits work on non-empty
      // input.
      for (int layer = 0; layer < 4; ++layer) qgen::test::FillRandom(engine(), layer, layer + 1);
      OperationPage* p = page(row.category, row.tab);
      QVERIFY2(p, qPrintable(row.operation));
      // Checks all four mask boxes where the page has a mask group. checkBox returns null on pages
      // without one, which are left alone.
      for (int c = 0; c < 4; ++c)
        if (QCheckBox* box = p->checkBox("mask", c)) box->setChecked(true);
      // A preview reads the fields but must not touch the stream. settle lets pending events run
      // before the stream is checked.
      p->Preview();
      settle();
      QVERIFY2(stream().empty(), qPrintable(row.operation));
      p->actionButton()->click();
      const Bytes recorded = stream();
      QVERIFY2(!recorded.empty(), qPrintable(row.operation));
      // The length the stream reports for its first record equals all recorded bytes, so the click
      // appended exactly one record.
      QCOMPARE(engine().stream.RecordLength(0), static_cast<int64_t>(recorded.size()));
      // The first byte is the opcode, and its table name must be this tab's operation.
      QCOMPARE(QString::fromStdString(std::string(qgen::FindOpcode(recorded[0])->name)), row.operation);
      operations.insert(row.operation.toStdString());
    }
    std::set<std::string> all;
    for (const qgen::OpcodeInfo& info : qgen::Opcodes()) all.insert(std::string(info.name));
    QVERIFY(operations == all);
  }

  // A key a page does not have is a misspelling in the code: using it ends
  // the program with a message naming the key. Each call runs in a child
  // process that runs this test with the call named in its environment.
  void anUnknownFieldKeyIsFatal() {
    // A non-empty variable means this is the child run. It makes the named call, which must end
    // the process. Reaching QFAIL means the call returned.
    const QByteArray call = qgetenv("QGEN_UNKNOWN_KEY_CALL");
    if (!call.isEmpty()) {
      OperationPage* p = page("create", "perlin");
      if (call == "field") p->field("octave");
      if (call == "setField") p->setField("octave", 1);
      // On the perlin page, octaves is a plain number field with no slider (its row above uses
      // position -1), so asking for its slider position is an unknown key.
      if (call == "sliderPosition") p->sliderPosition("octaves");  // a number, not a slider
      QFAIL("the call came back");
    }
    struct Row { const char* call; const char* says; };
    const Row rows[] = {
        {"field", "no field \"octave\""},
        {"setField", "no field \"octave\""},
        {"sliderPosition", "no slider \"octaves\""},
    };
    // For each call, a child process runs this same binary with only this test function and the
    // call named in the environment.
    for (const Row& row : rows) {
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("QGEN_UNKNOWN_KEY_CALL", row.call);
      child.setProcessEnvironment(environment);
      // Merged channels let the message be found whichever stream the child writes it to.
      child.setProcessChannelMode(QProcess::MergedChannels);
      // -nocrashhandler keeps Qt Test's crash handler out of the child, so the fatal stop surfaces
      // as a crash exit.
      child.start(QCoreApplication::applicationFilePath(), {"-nocrashhandler", "anUnknownFieldKeyIsFatal"});
      QVERIFY(child.waitForFinished(30000));
      const QByteArray output = child.readAll();
      // A normal exit would mean the call came back or the child failed some other way. The merged
      // output is shown on failure.
      QVERIFY2(child.exitStatus() == QProcess::CrashExit, output.constData());
      QVERIFY2(output.contains(row.says), output.constData());
    }
  }

  // Page values that are not operands as they stand: a grid button stands
  // for its lattice, the direct blur packs distance and channel, the text
  // size keeps its low 8 bits.
  void valuesBecomeTheirOperands() {
    // choose sets the page's inputs before the click. The record is the whole expected stream on a
    // fresh program.
    struct Row {
      QString category, tab;
      std::function<void(OperationPage*)> choose;
      Bytes record;
    };
    // Grid buttons 3 and 6 record lattices 16 and 128, like the default lattice 2 at button 0:
    // lattice is 2 shifted left by the button index. Distance 63 with channel 3 packs to 63*4+3 =
    // 255. Text size 300 keeps 300 & 0xFF = 44, and -1 keeps 255.
    const Row rows[] = {
        {"create", "sub", [](OperationPage* p) { p->radioButton("grid", 3)->click(); },
         Encoded(CreateSub, {{"layer", 0}, {"mask", 0}, {"lattice", 16}, {"seed", 0}})},
        {"create", "sub", [](OperationPage* p) { p->radioButton("grid", 6)->click(); },
         Encoded(CreateSub, {{"layer", 0}, {"mask", 0}, {"lattice", 128}, {"seed", 0}})},
        {"blurs", "direct",
         [](OperationPage* p) {
           type(p->edit("distance"), "63");
           p->radioButton("channel", 3)->click();
         },
         Encoded(BlursDirect, {{"layer", 0}, {"mask", 0}, {"source", 0}, {"distance_channel", 63 * 4 + 3}})},
        {"create", "text", [](OperationPage* p) { type(p->edit("size"), "300"); },
         Encoded(CreateText, {{"layer", 0}, {"mask", 0}, {"text", ""}, {"size", 44}, {"font", 0}})},
        {"create", "text", [](OperationPage* p) { type(p->edit("size"), "-1"); },
         Encoded(CreateText, {{"layer", 0}, {"mask", 0}, {"text", ""}, {"size", 255}, {"font", 0}})},
    };
    // Each row starts a new program so its record stands alone in the stream.
    for (const Row& row : rows) {
      newProgram();
      OperationPage* p = page(row.category, row.tab);
      row.choose(p);
      p->actionButton()->click();
      QCOMPARE(stream(), row.record);
    }
  }

  // Two clicks on the same page append two identical records. The counters then show 2 commands
  // and 10 bytes, so each of these sine records takes 5 bytes.
  void commitsAppendAndCount() {
    OperationPage* p = page("create", "sine");
    type(p->edit("periods_x"), "3");
    p->actionButton()->click();
    p->actionButton()->click();
    const Bytes one = Encoded(CreateSine, {{"layer", 0}, {"mask", 0}, {"periods_x", 3}, {"periods_y", 0}});
    // The expected stream is the single record followed by itself.
    Bytes two = one;
    two.insert(two.end(), one.begin(), one.end());
    QCOMPARE(stream(), two);
    QCOMPARE(window_->commandCounter()->text(), QString("2"));
    QCOMPARE(window_->byteCounter()->text(), QString("10"));
  }

  // With default fields and only mask box 0 checked, perlin records mask 1. Every byte of channel
  // 0 of layer 0 comes out 128.
  void perlinDefaultsGiveAFlat128() {
    OperationPage* p = page("create", "perlin");
    p->checkBox("mask", 0)->click();
    p->actionButton()->click();
    QCOMPARE(stream(), Encoded(CreatePerlin, {{"layer", 0}, {"mask", 1}, {"octaves", 8}, {"multiplier", 0},
                                              {"seed", 0}}));
    const uint8_t* r = engine().layers.plane(0, 0);
    // Checks all 65536 bytes returned for channel 0 of layer 0.
    QVERIFY(std::all_of(r, r + 65536, [](uint8_t b) { return b == 128; }));
  }

  // The font list starts with no selection among 8 entries. The text must reach the stream as
  // Windows-1250 bytes.
  void textIsRecordedAsWindows1250() {
    OperationPage* p = page("create", "text");
    QCOMPARE(p->fontList()->currentIndex(), -1);
    QCOMPARE(p->fontList()->count(), 8);
    QCOMPARE(p->fontList()->itemText(1), QString("Arial CE"));
    p->checkBox("mask", 1)->click();
    p->textEdit()->setFocus();
    // Windows-1250 maps ż, ó, ł and ć to 0xBF, 0xF3, 0xB3 and 0xE6. The newline is recorded as CR
    // LF, € becomes 0x80, and the CJK character, which the code page lacks, becomes '?'.
    p->textEdit()->setPlainText(QString::fromUtf8("Zażółć\n€\u4e2d"));
    p->fontList()->setCurrentIndex(3);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the signal
    // is emitted by hand as a user pick would.
    emit p->fontList()->activated(3);
    p->actionButton()->click();
    const Bytes text = {'Z', 'a', 0xBF, 0xF3, 0xB3, 0xE6, '\r', '\n', 0x80, '?'};
    // Opcode, layer 0, and mask 2 from checking box 1 (bit 1). Then the bytes 0 and 10 come before
    // the 10 text bytes, matching their count. Size 32 and font 3 follow.
    Bytes record = {qgen::OpcodeByte(CreateText), 0, 2, 0, 10};
    record.insert(record.end(), text.begin(), text.end());
    record.push_back(32);
    record.push_back(3);
    QCOMPARE(stream(), record);
    // Mask 2 selects channel 1 of layer 0, which must now hold some non-zero byte.
    QVERIFY(std::any_of(engine().layers.plane(0, 1), engine().layers.plane(0, 1) + 65536,
                        [](uint8_t b) { return b != 0; }));
  }

  void mapPagesRecordTheirLayersAndChannels() {
    OperationPage* map = page("distort", "map");
    type(map->edit("map_x"), "3");
    type(map->edit("strength_x"), "100");
    type(map->edit("map_y"), "4");
    type(map->edit("strength_y"), "50");
    // X channel 2 and Y channel 1 record channels as 0x12: Y in the high nibble, X in the low.
    map->radioButton("channel_x", 2)->click();
    map->radioButton("channel_y", 1)->click();
    map->actionButton()->click();
    QCOMPARE(stream(), Encoded(DistortMap, {{"layer", 0}, {"map_x", 3}, {"strength_x", 100}, {"map_y", 4},
                                            {"strength_y", 50}, {"channels", 0x12}}));

    // The map_hsv page is checked on a fresh program so its record is alone in the stream.
    newProgram();
    OperationPage* hsv = page("color", "map_hsv");
    type(hsv->edit("layer"), "1");
    type(hsv->edit("hue_layer"), "5");
    hsv->radioButton("hue_channel", 3)->click();
    // One press on the spin-up button raises saturation_layer from 0 to 1, and 1 is recorded.
    hsv->spinUp("saturation_layer")->click();
    hsv->radioButton("saturation_channel", 2)->click();
    hsv->actionButton()->click();
    QCOMPARE(stream(), Encoded(ColorMapHsv, {{"layer", 1}, {"hue_layer", 5}, {"hue_channel", 3},
                                             {"saturation_layer", 1}, {"saturation_channel", 2}}));
  }

  // The object tab shows a separate object window with one "standard" tab. The form's "change"
  // button records ObjectSelect, and the sphere page's "Create" button records ObjectSphere into
  // the current object.
  void changeAndCreateRecordTheObjectCommands() {
    qgen::ui::ObjectGeneratorPage* o = objectPage();
    QVERIFY(o->objectWindow()->isVisible());
    screenshot("object-generator");
    QCOMPARE(o->tabs()->count(), 1);
    QCOMPARE(o->tabs()->tabBar()->tabText(0), QString("standard"));
    QVERIFY(o->spherePage()->isVisible());
    OperationPage* form = o->objectForm();
    OperationPage* sphere = o->spherePage();
    QCOMPARE(form->actionButton()->text(), QString("change"));
    QCOMPARE(sphere->actionButton()->text(), QString("Create"));
    QCOMPARE(form->edit("object")->text(), QString("0"));
    QCOMPARE(sphere->edit("segments")->text(), QString("0"));
    QCOMPARE(sphere->edit("radius")->text(), QString("128"));

    const Bytes sphere0 = Encoded(ObjectSphere, {{"segments", 0}, {"radius", 128}});
    const Bytes select300 = Encoded(ObjectSelect, {{"object", 300}});
    const Bytes sphere200 = Encoded(ObjectSphere, {{"segments", 200}, {"radius", 3}});
    sphere->actionButton()->click();
    QCOMPARE(stream(), sphere0);
    // The first sphere goes into object 0, the current object before any select.
    QVERIFY(HoldsTriangle(engine().objects.at(0)));
    type(form->edit("object"), "300");
    QCOMPARE(stream(), sphere0);  // leaving the edit records nothing
    form->actionButton()->click();
    Bytes expected = sphere0;
    expected.insert(expected.end(), select300.begin(), select300.end());
    QCOMPARE(stream(), expected);
    // Selecting 300 makes it current, and the counters show 2 commands spanning 6 bytes.
    QCOMPARE(engine().currentObject, 300);
    QCOMPARE(window_->commandCounter()->text(), QString("2"));
    QCOMPARE(window_->byteCounter()->text(), QString("6"));

    // Other numbers build the same triangle, now into object 300.
    type(sphere->edit("segments"), "200");
    type(sphere->edit("radius"), "3");
    sphere->actionButton()->click();
    expected.insert(expected.end(), sphere200.begin(), sphere200.end());
    QCOMPARE(stream(), expected);
    // Object 300 now holds the sphere while object 0 keeps its own, and 299 stays untouched, so a
    // sphere is built only into the current object.
    QVERIFY(HoldsTriangle(engine().objects.at(300)));
    QVERIFY(HoldsTriangle(engine().objects.at(0)));
    QVERIFY(qgen::test::IsUntouched(engine().objects.at(299)));

    // The stream replays to the same objects.
    auto replayed = qgen::test::NewEngine();
    // A fresh engine loading the same bytes must arrive at the same current object and the same
    // objects.
    qgen::Project project(*replayed);
    project.Load(stream());
    QCOMPARE(replayed->currentObject, 300);
    QVERIFY(HoldsTriangle(replayed->objects.at(0)));
    QVERIFY(HoldsTriangle(replayed->objects.at(300)));

    // Leaving the tab hides the object window.
    window_->pageTabs()->setCurrentIndex(0);
    settle();
    QVERIFY(!o->objectWindow()->isVisible());
  }

  void committedLayersReplayTheSame() {
    OperationPage* cells = page("create", "cells");
    // Cells on mask bits 0 to 2, a blur on channel 0, then a clear of layer 9, give three commits.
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
    type(clear->edit("layer"), "9");
    clear->actionButton()->click();
    QCOMPARE(window_->commandCounter()->text(), QString("3"));
    engine().layers.ClearLayer(63, 15);  // previews are not part of the program
    const auto committed = qgen::test::Snapshot(engine());
    window_->Undo();  // replays the first two
    // The snapshot after Undo must match the one taken before it, so the layers rebuilt from the
    // remaining records equal what the commits produced.
    QVERIFY(qgen::test::Snapshot(engine()) == committed);
  }

  // A texture made with the pages of every category, saved and opened
  // again, gives the same layers and the same current object.
  void aTextureFromEveryCategorySurvivesSaveAndOpen() {
    // Helper that types each value into its edit. It clicks a box in the boxKey group only if it
    // is unchecked, since a click toggles, then commits.
    const auto commit = [this](const QString& category, const QString& tab,
                               std::vector<std::pair<QString, int>> values, std::vector<int> boxes = {},
                               QString boxKey = "mask") {
      OperationPage* p = page(category, tab);
      for (const auto& [key, value] : values) type(p->edit(key), QString::number(value));
      for (int box : boxes)
        if (!p->checkBox(boxKey, box)->isChecked()) p->checkBox(boxKey, box)->click();
      p->actionButton()->click();
    };
    commit("create", "cells", {{"points", 6}, {"strength", 40}}, {0, 1, 2, 3});
    commit("create", "perlin", {{"layer", 1}, {"multiplier", 100}, {"seed", 7}}, {0, 1, 2, 3});
    commit("color", "emboss", {{"emboss", 150}});
    commit("color", "scale", {{"layer", 1}, {"jasnosc", 100}, {"kontrast", 90}}, {0, 1});
    commit("color", "hsv", {{"hue", 40}, {"saturation", 200}});
    commit("color", "map_hsv", {{"hue_layer", 1}, {"saturation_layer", 1}});
    commit("color", "sinus", {{"layer", 1}, {"okres", 3}}, {2});
    commit("color", "colorize", {{"layer", 1}, {"r1", 30}, {"g2", 255}, {"b2", 120}});
    commit("distort", "twirl", {});
    commit("distort", "map", {{"map_x", 1}, {"strength_x", 60}, {"map_y", 1}, {"strength_y", 30}});
    commit("distort", "sine", {{"layer", 1}, {"amplitude_x", 20}, {"okres_x", 2}});
    commit("distort", "offset", {{"layer", 1}, {"offset_x", 30}});
    // The copy commits once with all destination mask boxes checked. Clicking source_mask box 0
    // and the button again then records a second copy.
    commit("layer", "copy", {{"destination", 2}, {"source", 0}}, {0, 1, 2, 3}, "destination_mask");
    page("layer", "copy")->checkBox("source_mask", 0)->click();
    page("layer", "copy")->actionButton()->click();
    commit("layer", "add", {{"destination", 2}, {"source", 1}}, {0}, "destination_mask");
    commit("layer", "mul", {{"destination", 2}, {"source", 1}}, {2, 3}, "destination_mask");
    commit("layer", "shade", {{"destination", 2}, {"source", 0}});
    qgen::ui::ObjectGeneratorPage* o = objectPage();
    type(o->objectForm()->edit("object"), "3");
    o->objectForm()->actionButton()->click();
    o->spherePage()->actionButton()->click();
    // 17 page commits (the copy twice), plus one select and one sphere, make 19 commands.
    QCOMPARE(window_->commandCounter()->text(), QString("19"));
    // Channel 0 of layers 0 to 2 must differ from a fresh engine's, so the program changed them
    // and the later comparison is not trivially equal.
    for (int layer = 0; layer < 3; ++layer)
      QVERIFY(Plane(engine(), layer, 0) != Plane(*qgen::test::NewEngine(), 0, 0));

    engine().layers.ClearLayer(63, 15);  // previews are not part of the program
    const auto made = qgen::test::Snapshot(engine());
    const Bytes program = stream();
    qgen::test::TempDir dir;
    const QString path = QString::fromStdString((dir / "every.bin").string());
    // dialogs_ queues file names and answers for the window to take. Save takes this path, New
    // takes the queued true answer, and Open takes the path again.
    dialogs_->fileNames.push_back(path);
    window_->Save();
    dialogs_->answers.push_back(true);
    window_->New();
    QVERIFY(stream().empty());
    // Resetting the current object to 0 makes the later check for 3 prove that opening the file
    // restored it.
    engine().currentObject = 0;
    dialogs_->fileNames.push_back(path);
    window_->Open();
    // The opened stream must be byte for byte the saved program, and its replay must rebuild the
    // same layers and object 3.
    QCOMPARE(stream(), program);
    QVERIFY(qgen::test::Snapshot(engine()) == made);
    QCOMPARE(engine().currentObject, 3);
    QVERIFY(HoldsTriangle(engine().objects.at(3)));
  }
};

// QTEST_MAIN supplies main and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(PageRecordsTest)
#include "page_records_test.moc"
