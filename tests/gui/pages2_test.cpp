// The colour, distort and layer pages and the object generator, driven as a
// user would: defaults, records, which events preview, the scale page's end
// points, the colour dialog of colorize, and the object commands.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "program/opcodes.h"
#include "program/project.h"
#include "render/texture_views.h"
#include "page_test_base.h"
#include "scripted_dialogs.h"
#include "test_support.h"
#include "ui/category_page.h"
#include "ui/generator_pages.h"
#include "ui/main_window.h"
#include "ui/operation_page.h"
#include "ui/page_tab_ctrl.h"
#include "ui/texture_generator_page.h"

using qgen::test::ScriptedDialogs;
using qgen::ui::OperationPage;
using qgen::ui::PageTabCtrl;
using Bytes = std::vector<uint8_t>;
using enum qgen::Opcode;

namespace {

// Every sphere is one triangle: vertices (0,0,0), (1,0,0), (1,1,0), indices 0, 1, 2.
bool HoldsTriangle(const qgen::ObjectRecord& r) {
  // The expected triangle: row i holds vertex i, and index i must equal i.
  const float xyz[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    const qgen::Vertex& v = r.vertices[i];
    if (v.x != xyz[i][0] || v.y != xyz[i][1] || v.z != xyz[i][2] || r.indices[i] != i) return false;
  }
  return true;
}

// Checks only x, y and the indices of the first three vertices; all zero means the object was
// never built.
bool IsUntouched(const qgen::ObjectRecord& r) {
  for (int i = 0; i < 3; ++i)
    if (r.vertices[i].x != 0 || r.vertices[i].y != 0 || r.indices[i] != 0) return false;
  return true;
}

// Copies one 256 × 256 channel plane of 65536 bytes, so planes can be compared by value.
Bytes Plane(const qgen::Engine& e, int layer, int channel) {
  const uint8_t* p = e.layers.plane(layer, channel);
  return {p, p + 65536};
}

}  // namespace

// Each slot gets a fresh window from PageTestBase; the slots reach a page with page(), which also
// makes its tab visible, and then drive its widgets.
class Pages2Test : public qgen::test::PageTestBase {
  Q_OBJECT

 private:
  qgen::ui::ObjectGeneratorPage* objectPage() {
    window_->pageTabs()->setCurrentIndex(1);
    settle();
    return window_->objectPage();
  }

  // Layer 63 as a preview with this record on a copy of `layer` leaves it.
  bool previewShows(int layer, const qgen::Record& record) {
    // Builds the expected state: layers 0 to 62 copied from the engine, `layer` copied into 63
    // with all channels, and the record run on that. The full snapshots match only if the preview
    // wrote exactly this into layer 63 and changed nothing else.
    auto expected = qgen::test::NewEngine();
    for (int l = 0; l < 63; ++l)
      for (int c = 0; c < 4; ++c)
        std::copy_n(engine().layers.plane(l, c), 65536, expected->layers.plane(l, c));
    expected->layers.CopyChannels(63, static_cast<uint8_t>(layer), 0xFF);
    expected->Execute(record);
    return qgen::test::Snapshot(engine()) == qgen::test::Snapshot(*expected);
  }

 private slots:
  void init() { openWindow(); }
  void cleanup() { closeWindow(); }

  // Per page: its tab (in tab order), its button, the edits and sliders it
  // shows once it was drawn, and the record a commit with those appends.
  void everyPageWithItsDefaultsAndRecord() {
    // A position of -1 marks an edit without a slider, which is then not checked.
    struct Field { QString key, text; int position; };  // position -1: no slider
    struct Row {
      QString category, tab, button;
      std::vector<Field> fields;
      Bytes record;
    };
    // The rows list each category's tabs in tab order; the loop after this one checks that order
    // against the real tab bars.
    const Row rows[] = {
        {"color", "emboss", "Render", {{"emboss", "127", 50}, {"layer", "0", -1}}, {17, 0, 127}},
        {"color", "scale", "Render",
         {{"low", "0", 50}, {"high", "252", 52}, {"jasnosc", "127", 50}, {"kontrast", "63", 25}},
         {16, 0, 0, 0, 0, 0, 252}},
        {"color", "hsv", "Render", {{"hue", "0", 0}, {"saturation", "127", 50}}, {18, 0, 0, 127}},
        {"color", "map_hsv", "Render",
         {{"layer", "0", -1}, {"hue_layer", "0", -1}, {"saturation_layer", "0", -1}},
         {19, 0, 0, 0, 0, 0}},
        {"color", "sinus", "Render", {{"okres", "0", 0}}, {15, 0, 0, 0}},
        {"color", "colorize", "Render", {{"r1", "0", 0}, {"b2", "0", 0}}, {21, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"distort", "sine", "Distort", {{"okres_x", "0", 0}, {"amplitude_y", "0", 0}}, {7, 0, 0, 0, 0, 0}},
        {"distort", "offset", "Distort", {{"offset_x", "0", 0}}, {8, 0, 0, 0}},
        {"distort", "twirl", "Distort", {{"radius", "255", 100}, {"angle", "127", 50}}, {9, 0, 255, 127}},
        {"distort", "map", "Distort",
         {{"layer", "0", -1}, {"strength_x", "0", 0}, {"map_y", "0", -1}},
         {10, 0, 0, 0, 0, 0, 0}},
        {"layer", "add", "Add", {{"destination", "0", -1}, {"source", "0", -1}}, {12, 0, 0, 0}},
        {"layer", "copy", "Copy", {{"destination", "0", -1}}, {13, 0, 0, 0}},
        {"layer", "mul", "Mul", {{"destination", "0", -1}}, {11, 0, 0, 0}},
        {"layer", "shade", "Shade", {{"source", "0", -1}}, {14, 0, 0, 0}},
    };
    QMap<QString, QStringList> order;
    for (const Row& row : rows) {
      order[row.category] << row.tab;
      // Starts from an empty program, so after the click the stream holds only this page's record.
      project_->New();
      OperationPage* p = page(row.category, row.tab);
      const QString name = row.category + "/" + row.tab;
      QVERIFY2(p && p->isVisible(), qPrintable(name));
      screenshot(row.category + "-" + row.tab);
      QCOMPARE(p->actionButton()->text(), row.button);
      for (const Field& f : row.fields) {
        QVERIFY2(p->edit(f.key), qPrintable(name + " " + f.key));
        QCOMPARE(p->edit(f.key)->text(), f.text);
        if (f.position >= 0) QCOMPARE(p->slider(f.key)->value(), f.position);
      }
      p->actionButton()->click();
      // The whole stream must equal the single record made from the default values.
      QCOMPARE(stream(), row.record);
    }
    // Category tabs 1 to 3 must have exactly the tabs of the rows, in the same order.
    for (int c = 1; c <= 3; ++c) {
      auto* category = static_cast<qgen::ui::CategoryPage*>(window_->texturePage()->categories()->page(c));
      const QString label = window_->texturePage()->categories()->tabBar()->tabText(c);
      QCOMPARE(category->tabs()->count(), order[label].size());
      for (int i = 0; i < order[label].size(); ++i)
        QCOMPARE(category->tabs()->tabBar()->tabText(i), order[label][i]);
    }
    // The radio groups start at "R".
    QVERIFY(page("layer", "shade")->radioButton("channel", 0)->isChecked());
    QVERIFY(page("distort", "map")->radioButton("channel_y", 0)->isChecked());
    QVERIFY(page("color", "colorize")->radioButton("channel", 0)->isChecked());
  }

  // jasnosc J and kontrast K give wart1 = J - 2K and wart2 = J + 127K/64;
  // a wart slider covers -5000..5000 in steps of 100 and rewrites its value
  // whenever it moves.
  void scaleDerivesItsEndPoints() {
    // Random content on layer 0 gives the preview something to change.
    qgen::test::FillRandom(engine(), 0, 4);
    OperationPage* p = page("color", "scale");
    // Checking mask box 0 puts mask 1 into the record.
    p->checkBox("mask", 0)->click();
    type(p->edit("jasnosc"), "128");
    type(p->edit("kontrast"), "64");
    // With J = 128 and K = 64: wart1 = 128 − 128 = 0 and wart2 = 128 + 127 = 255. On a −5000..5000
    // slider in steps of 100, 0 sits at position 50 and 255 at 52.
    QCOMPARE(p->edit("low")->text(), QString("0"));
    QCOMPARE(p->edit("high")->text(), QString("255"));
    QCOMPARE(p->slider("low")->value(), 50);
    QCOMPARE(p->slider("high")->value(), 52);
    QVERIFY(previewShows(0, qgen::MakeRecord(ColorScale, {{"layer", 63}, {"mask", 1}, {"low", 0},
                                                          {"high", 255}})));
    p->actionButton()->click();
    // The bytes are 16, layer 0, mask 1, low as the two bytes 0 0, and high as 0 255.
    QCOMPARE(stream(), (Bytes{16, 0, 1, 0, 0, 0, 255}));

    // Derived values that move their sliders preview, then the sliders
    // rewrite them: kontrast 0 gives 128 and 128 at position 51, i.e. 100.
    type(p->edit("kontrast"), "0");
    // With K = 0 both end points are 128, and the preview runs with 128 before the sliders rewrite
    // it.
    QVERIFY(previewShows(0, qgen::MakeRecord(ColorScale, {{"layer", 63}, {"mask", 1}, {"low", 128},
                                                          {"high", 128}})));
    // 128 puts both sliders at 51, and position 51 rewrites the value to −5000 + 51 × 100 = 100.
    QCOMPARE(p->edit("low")->text(), QString("100"));
    QCOMPARE(p->field("high"), 100);
    QCOMPARE(p->slider("high")->value(), 51);

    struct Step { int position, value; };
    // Position p gives −5000 + 100p: 0 gives −5000, 1 gives −4900, 52 gives 200 and 100 gives
    // 5000.
    for (const Step& step : {Step{0, -5000}, Step{1, -4900}, Step{52, 200}, Step{100, 5000}}) {
      drag(p->slider("high"), step.position);
      QCOMPARE(p->edit("high")->text(), QString::number(step.value));
      QCOMPARE(p->field("high"), step.value);
    }
    QVERIFY(previewShows(0, qgen::MakeRecord(ColorScale, {{"layer", 63}, {"mask", 1}, {"low", 100},
                                                          {"high", 5000}})));
    // The spin stops at 5000; a typed -10000 is taken and puts the slider at 0.
    p->spinUp("high")->click();
    QCOMPARE(p->field("high"), 5000);
    // −10000 puts the slider at position 0, and the slider's rewrite then makes the field −5000.
    type(p->edit("low"), "-10000");
    QCOMPARE(p->slider("low")->value(), 0);
    QCOMPARE(p->field("low"), -5000);
    p->spinDown("low")->click();
    QCOMPARE(p->field("low"), -5000);
    p->actionButton()->click();
    const Bytes all = stream();
    // The last seven bytes hold −5000 as big-endian 0xEC78 and 5000 as 0x1388.
    QCOMPARE(Bytes(all.end() - 7, all.end()), (Bytes{16, 0, 1, 0xEC, 0x78, 0x13, 0x88}));
  }

  // "Set HSV" starts the colour dialog from the group's colour; confirming
  // takes the chosen colour, cancelling keeps the values; both move the
  // group's sliders to the values and preview.
  void colorizeSetHsvAsksForAColour() {
    qgen::test::FillRandom(engine(), 2, 9);
    OperationPage* p = page("color", "colorize");
    type(p->edit("layer"), "2");
    // Choosing channel radio 1 becomes the channel byte 1.
    p->radioButton("channel", 1)->click();
    type(p->edit("r1"), "10");
    type(p->edit("g1"), "20");
    type(p->edit("b1"), "30");
    // The queued colour is the answer the scripted dialog gives to the next colour request.
    dialogs_->colors.push_back(QColor(200, 100, 50));
    p->extraButton("set1")->click();
    settle();
    QCOMPARE(dialogs_->calls.back().kind, QString("color"));
    // The dialog starts from the group's colour, (10, 20, 30).
    QCOMPARE(dialogs_->calls.back().text, QColor(10, 20, 30).name());
    QCOMPARE(p->edit("r1")->text(), QString("200"));
    QCOMPARE(p->edit("g1")->text(), QString("100"));
    QCOMPARE(p->edit("b1")->text(), QString("50"));
    // On a 0..255 scale of 100 positions, 200 gives 78, 100 gives 39 and 50 gives 19 (200 × 100 /
    // 255 = 78.4, and so on).
    QCOMPARE(p->slider("r1")->value(), 78);
    QCOMPARE(p->slider("g1")->value(), 39);
    QCOMPARE(p->slider("b1")->value(), 19);
    QVERIFY(previewShows(2, qgen::MakeRecord(ColorColorize, {{"layer", 63}, {"channel", 1}, {"r1", 200},
                                                             {"g1", 100}, {"b1", 50}, {"r2", 0}, {"g2", 0},
                                                             {"b2", 0}})));

    // Position 1 gives the value 2, whose own position is 0: a cancel keeps
    // the 2 and puts the slider there, and previews.
    drag(p->slider("g2"), 1);
    // Clearing layer 63 here means the match below can only come from a new preview drawn after
    // the cancel.
    engine().layers.ClearLayer(63, 15);
    p->extraButton("set2")->click();
    settle();
    // No colour is queued, so this dialog is cancelled; it was started from (0, 2, 0).
    QCOMPARE(dialogs_->calls.back().text, QColor(0, 2, 0).name());
    QCOMPARE(p->edit("g2")->text(), QString("2"));
    QCOMPARE(p->slider("g2")->value(), 0);
    QVERIFY(previewShows(2, qgen::MakeRecord(ColorColorize, {{"layer", 63}, {"channel", 1}, {"r1", 200},
                                                             {"g1", 100}, {"b1", 50}, {"r2", 0}, {"g2", 2},
                                                             {"b2", 0}})));
    p->actionButton()->click();
    // The bytes are 21, layer 2, channel 1, then r1 g1 b1 and r2 g2 b2.
    QCOMPARE(stream(), (Bytes{21, 2, 1, 200, 100, 50, 0, 2, 0}));
    // Both buttons asked for a colour, one answer confirmed and one cancelled.
    QCOMPARE(dialogs_->count("color"), 2);
  }

  void mapPagesRecordTheirLayersAndChannels() {
    OperationPage* map = page("distort", "map");
    type(map->edit("map_x"), "3");
    type(map->edit("strength_x"), "100");
    type(map->edit("map_y"), "4");
    type(map->edit("strength_y"), "50");
    map->radioButton("channel_x", 2)->click();
    map->radioButton("channel_y", 1)->click();
    map->actionButton()->click();
    // The last byte packs channel_y 1 in the high nibble and channel_x 2 in the low nibble, giving
    // 0x12.
    QCOMPARE(stream(), (Bytes{10, 0, 3, 100, 4, 50, 0x12}));

    project_->New();
    OperationPage* hsv = page("color", "map_hsv");
    type(hsv->edit("layer"), "1");
    type(hsv->edit("hue_layer"), "5");
    hsv->radioButton("hue_channel", 3)->click();
    // One spin up from 0 makes the saturation layer 1.
    hsv->spinUp("saturation_layer")->click();
    hsv->radioButton("saturation_channel", 2)->click();
    hsv->actionButton()->click();
    // The bytes are 19, layer 1, hue layer 5, hue channel 3, saturation layer 1, saturation
    // channel 2.
    QCOMPARE(stream(), (Bytes{19, 1, 5, 3, 1, 2}));
  }

  // With the source layer the destination itself, the preview shows what
  // the commit, which works in place channel after channel, gives.
  void layerPagesPreviewWhatTheCommitGives() {
    struct Row {
      QString tab;
      std::function<void(OperationPage*)> choose;
      Bytes record;
    };
    const auto boxes = [](OperationPage* p) {
      // The destination boxes G and B (bits 1 and 2) give 6 and the source boxes R and G (bits 0
      // and 1) give 3, packed into the byte 0x63.
      p->checkBox("destination_mask", 1)->click();  // G and B take R and G
      p->checkBox("destination_mask", 2)->click();
      p->checkBox("source_mask", 0)->click();
      p->checkBox("source_mask", 1)->click();
    };
    const Row rows[] = {
        {"copy", boxes, {13, 4, 4, 0x63}},
        {"add", boxes, {12, 4, 4, 0x63}},
        {"mul", boxes, {11, 4, 4, 0x63}},
        {"shade", [](OperationPage* p) { p->radioButton("channel", 2)->click(); }, {14, 4, 4, 2}},
    };
    for (const Row& row : rows) {
      project_->New();
      qgen::test::FillRandom(engine(), 4, 11);
      // The same fill on a separate engine keeps the layer as it was before any preview.
      const auto before = qgen::test::NewEngine();
      qgen::test::FillRandom(*before, 4, 11);
      OperationPage* p = page("layer", row.tab);
      type(p->edit("destination"), "4");
      type(p->edit("source"), "4");
      row.choose(p);
      std::vector<Bytes> preview;
      for (int c = 0; c < 4; ++c) preview.push_back(Plane(engine(), 63, c));
      // The preview must have changed at least one of the first two channels of the original
      // layer.
      QVERIFY2(preview[0] != Plane(*before, 4, 0) || preview[1] != Plane(*before, 4, 1), qPrintable(row.tab));
      p->actionButton()->click();
      QCOMPARE(stream(), row.record);
      // After the commit layer 4 equals the preview, plane by plane.
      for (int c = 0; c < 4; ++c) QVERIFY2(Plane(engine(), 4, c) == preview[c], qPrintable(row.tab));
    }
    // The copy of G then B is sequential: B became the old R, not the old G.
    project_->New();
    qgen::test::FillRandom(engine(), 4, 11);
    const auto old = qgen::test::NewEngine();
    qgen::test::FillRandom(*old, 4, 11);
    // The copy page still has the boxes from the loop, so this commit is again G and B from R and
    // G of layer 4.
    page("layer", "copy")->actionButton()->click();
    QVERIFY(Plane(engine(), 4, 2) == Plane(*old, 4, 0));
    // G is copied first from the old R, and then B from the new G, so both equal the old R.
    QVERIFY(Plane(engine(), 4, 1) == Plane(*old, 4, 0));
  }

  // A texture made with the pages of every category, saved and opened
  // again, gives the same layers and the same current object.
  void aTextureFromEveryCategorySurvivesSaveAndOpen() {
    // Boxes that are already checked are left alone, so a box is turned on and never off.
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
    commit("layer", "copy", {{"destination", 2}, {"source", 0}}, {0, 1, 2, 3}, "destination_mask");
    // Unchecks source box 0 and commits a second copy record.
    page("layer", "copy")->checkBox("source_mask", 0)->click();
    page("layer", "copy")->actionButton()->click();
    commit("layer", "add", {{"destination", 2}, {"source", 1}}, {0}, "destination_mask");
    commit("layer", "mul", {{"destination", 2}, {"source", 1}}, {2, 3}, "destination_mask");
    commit("layer", "shade", {{"destination", 2}, {"source", 0}});
    qgen::ui::ObjectGeneratorPage* o = objectPage();
    type(o->objectForm()->edit("object"), "3");
    o->objectForm()->actionButton()->click();
    o->spherePage()->actionButton()->click();
    // There are 16 calls to commit, the extra copy, the object change and the sphere, which makes
    // 19.
    QCOMPARE(window_->commandCounter()->text(), QString("19"));
    for (int layer = 0; layer < 3; ++layer)
      QVERIFY(Plane(engine(), layer, 0) != Plane(*qgen::test::NewEngine(), 0, 0));

    // Open replays only the stream, so layer 63 is cleared before the snapshot to compare like
    // with like.
    engine().layers.ClearLayer(63, 15);  // previews are not part of the program
    const auto made = qgen::test::Snapshot(engine());
    const Bytes program = stream();
    qgen::test::TempDir dir;
    const QString path = QString::fromStdString((dir / "every.bin").string());
    // The scripted save dialog answers with this path.
    dialogs_->fileNames.push_back(path);
    window_->Save();
    // Answers yes to the question that New asks.
    dialogs_->answers.push_back(true);
    window_->New();
    QVERIFY(stream().empty());
    // Setting currentObject to 0 means the 3 checked after Open can only come from the replay.
    engine().currentObject = 0;
    dialogs_->fileNames.push_back(path);
    window_->Open();
    QCOMPARE(stream(), program);
    QVERIFY(qgen::test::Snapshot(engine()) == made);
    QCOMPARE(engine().currentObject, 3);
    QVERIFY(HoldsTriangle(engine().objects.at(3)));
  }

  // Which events of each page run the preview; none records anything.
  void whichEventsPreview() {
    enum class Ev { Type, SpinUp, Box, Radio, Release };
    struct Row {
      QString category, tab;
      Ev event;
      QString key;
      int arg;
      bool previews;
    };
    const Row rows[] = {
        {"color", "emboss", Ev::Type, "layer", 1, false},
        {"color", "emboss", Ev::SpinUp, "layer", 0, false},
        {"color", "emboss", Ev::Type, "emboss", 200, true},
        {"color", "emboss", Ev::Release, "emboss", 80, true},
        {"color", "scale", Ev::Box, "mask", 0, false},
        {"color", "scale", Ev::Type, "layer", 2, false},
        {"color", "scale", Ev::Type, "jasnosc", 100, true},
        {"color", "scale", Ev::Release, "kontrast", 40, true},
        {"color", "scale", Ev::Type, "low", -300, true},
        {"color", "scale", Ev::SpinUp, "high", 0, true},
        {"color", "scale", Ev::Release, "low", 30, true},
        {"color", "hsv", Ev::Type, "saturation", 200, true},
        {"color", "hsv", Ev::Release, "hue", 10, true},
        {"color", "hsv", Ev::SpinUp, "layer", 0, false},
        {"color", "map_hsv", Ev::Type, "layer", 1, false},
        {"color", "map_hsv", Ev::SpinUp, "layer", 0, false},
        {"color", "map_hsv", Ev::Type, "hue_layer", 2, true},
        {"color", "map_hsv", Ev::SpinUp, "saturation_layer", 0, true},
        {"color", "map_hsv", Ev::Radio, "hue_channel", 1, true},
        {"color", "map_hsv", Ev::Radio, "saturation_channel", 3, true},
        {"color", "sinus", Ev::Box, "mask", 1, false},
        {"color", "sinus", Ev::SpinUp, "okres", 0, true},
        {"color", "sinus", Ev::Type, "okres", 7, true},
        {"color", "sinus", Ev::Release, "okres", 20, true},
        {"color", "colorize", Ev::Radio, "channel", 2, true},
        {"color", "colorize", Ev::Type, "g2", 90, true},
        {"color", "colorize", Ev::Release, "b1", 90, true},
        {"color", "colorize", Ev::SpinUp, "layer", 0, false},
        {"color", "colorize", Ev::Type, "layer", 0, false},
        {"distort", "sine", Ev::Type, "amplitude_x", 30, true},
        {"distort", "sine", Ev::Release, "okres_y", 5, true},
        {"distort", "sine", Ev::Type, "layer", 1, false},
        {"distort", "sine", Ev::SpinUp, "layer", 0, false},
        {"distort", "offset", Ev::Type, "offset_y", 9, true},
        {"distort", "twirl", Ev::Release, "angle", 70, true},
        {"distort", "map", Ev::Type, "layer", 1, false},
        {"distort", "map", Ev::SpinUp, "layer", 0, false},
        {"distort", "map", Ev::Type, "map_x", 2, true},
        {"distort", "map", Ev::SpinUp, "map_y", 0, true},
        {"distort", "map", Ev::Radio, "channel_x", 2, true},
        {"distort", "map", Ev::Radio, "channel_y", 1, true},
        {"distort", "map", Ev::Type, "strength_y", 40, true},
        {"distort", "map", Ev::Release, "strength_x", 30, true},
        {"layer", "add", Ev::Type, "destination", 1, false},
        {"layer", "add", Ev::SpinUp, "destination", 0, true},
        {"layer", "add", Ev::Type, "source", 2, true},
        {"layer", "add", Ev::SpinUp, "source", 0, true},
        {"layer", "add", Ev::Box, "destination_mask", 0, true},
        {"layer", "add", Ev::Box, "source_mask", 2, true},
        {"layer", "shade", Ev::Type, "destination", 0, false},
        {"layer", "shade", Ev::Radio, "channel", 3, true},
        {"layer", "shade", Ev::Type, "source", 3, true},
    };
    for (const Row& row : rows) {
      project_->New();
      // Each row starts from an empty program with layers 0 to 5 randomised with different seeds,
      // so any preview changes layer 63.
      for (int layer = 0; layer < 6; ++layer) qgen::test::FillRandom(engine(), layer, layer + 1);
      OperationPage* p = page(row.category, row.tab);
      // A preview is detected only through channel 3 of layer 63.
      const Bytes scratch = Plane(engine(), 63, 3);
      switch (row.event) {
        case Ev::Type: type(p->edit(row.key), QString::number(row.arg)); break;
        case Ev::SpinUp: p->spinUp(row.key)->click(); break;
        case Ev::Box: p->checkBox(row.key, row.arg)->click(); break;
        case Ev::Radio: p->radioButton(row.key, row.arg)->click(); break;
        case Ev::Release: drag(p->slider(row.key), row.arg); break;
      }
      settle();
      const QString name = row.category + "/" + row.tab + " " + row.key;
      // The plane must change exactly when the row says the event previews.
      QVERIFY2((Plane(engine(), 63, 3) != scratch) == row.previews, qPrintable(name));
      QVERIFY2(stream().empty(), qPrintable(name));
      QCOMPARE(window_->commandCounter()->text(), QString("0"));
    }
  }

  // A bad entry stops the commit with a message naming the field.
  void badEntriesAreRefused() {
    struct Row { QString category, tab, key, typed, says; };
    const Row rows[] = {
        {"color", "scale", "high", "10001", "\"wart2\" needs a whole number from -10000 to 10000."},
        {"color", "scale", "low", "-10001", "\"wart1\""},
        {"color", "colorize", "r1", "256", "\"R1\" needs a whole number from 0 to 255."},
        {"color", "map_hsv", "hue_layer", "64", "\"Layer_H\" needs a whole number from 0 to 63."},
        {"distort", "map", "map_y", "64", "\"Layer\" in \"Map_Distort_Y\" needs a whole number from 0 to 63."},
        {"distort", "map", "strength_x", "x", "\"Map_DIstort_X\" needs"},
        {"layer", "copy", "destination", "64", "\"Layer\" in \"Layer docelowy\""},
        {"layer", "shade", "source", "200", "\"Layer\" in \"Layer zrodlowy\""},
    };
    for (const Row& row : rows) {
      project_->New();
      dialogs_->calls.clear();
      OperationPage* p = page(row.category, row.tab);
      // setText without editingFinished leaves the typed text in the edit as it is, so the commit
      // reads it unchanged.
      p->edit(row.key)->setText(row.typed);
      p->actionButton()->click();
      QCOMPARE(dialogs_->count("message"), 1);
      QVERIFY2(dialogs_->calls.back().text.contains(row.says), qPrintable(dialogs_->calls.back().text));
      QVERIFY(stream().empty());
      QCOMPARE(window_->commandCounter()->text(), QString("0"));
      // A refused commit leaves the engine exactly as a new one.
      QVERIFY(qgen::test::Snapshot(engine()) == qgen::test::Snapshot(*qgen::test::NewEngine()));
      // Puts a valid value back so the bad text does not stay on the page for later rows.
      p->edit(row.key)->setText("0");
    }
  }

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

    sphere->actionButton()->click();
    // The bytes are 25, segments 0, radius 128.
    QCOMPARE(stream(), (Bytes{25, 0, 128}));
    QVERIFY(HoldsTriangle(engine().objects.at(0)));
    type(form->edit("object"), "300");
    // Leaving the edit records nothing; only the button does.
    QVERIFY(stream().size() == 3);  // leaving the edit records nothing
    form->actionButton()->click();
    // 300 is recorded as the two bytes 1 and 44 (1 × 256 + 44).
    QCOMPARE(stream(), (Bytes{25, 0, 128, 24, 1, 44}));
    QCOMPARE(engine().currentObject, 300);
    QCOMPARE(window_->commandCounter()->text(), QString("2"));
    QCOMPARE(window_->byteCounter()->text(), QString("6"));

    // Other numbers build the same triangle, now into object 300.
    type(sphere->edit("segments"), "200");
    type(sphere->edit("radius"), "3");
    sphere->actionButton()->click();
    QCOMPARE(stream(), (Bytes{25, 0, 128, 24, 1, 44, 25, 200, 3}));
    QVERIFY(HoldsTriangle(engine().objects.at(300)));
    QVERIFY(HoldsTriangle(engine().objects.at(0)));
    // Only the current object 300 is built; its neighbour stays untouched.
    QVERIFY(IsUntouched(engine().objects.at(299)));

    // The stream replays to the same objects.
    auto replayed = qgen::test::NewEngine();
    // Loading the stream into a separate engine must give the same current object and the same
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

  // The sphere page previews into object 65535 on its edits and spins;
  // the object number's edit and spin do not. Spins stop at their ends.
  void spherePreviewUsesTheScratchObject() {
    qgen::ui::ObjectGeneratorPage* o = objectPage();
    OperationPage* form = o->objectForm();
    OperationPage* sphere = o->spherePage();
    sphere->actionButton()->click();
    type(form->edit("object"), "7");
    form->actionButton()->click();
    // Selecting object 7 builds nothing, so the store keeps the capacity it had after the sphere.
    QCOMPARE(engine().objects.capacity(), 5);  // selecting builds nothing
    const Bytes recorded = stream();

    struct Row { OperationPage* page; bool spin; QString key, typed; bool previews; };
    const Row rows[] = {
        {sphere, false, "segments", "12", true}, {sphere, true, "segments", {}, true},
        {sphere, false, "radius", "20", true},   {sphere, true, "radius", {}, true},
        {form, false, "object", "9", false},     {form, true, "object", {}, false},
    };
    bool first = true;
    for (const Row& row : rows) {
      // After the first row the store is reset, so each row's capacity shows only its own event.
      if (!first) engine().objects = qgen::ObjectStore();
      if (row.spin)
        row.page->spinUp(row.key)->click();
      else
        type(row.page->edit(row.key), row.typed);
      // A preview builds object 65535, which grows the store to 81920; an event without a preview
      // leaves it at 5.
      QCOMPARE(engine().objects.capacity(), row.previews ? 81920 : 5);
      // A preview never moves the current object away from 7.
      QCOMPARE(engine().currentObject, 7);
      if (first) {
        QVERIFY(HoldsTriangle(engine().objects.at(65535)));
        QVERIFY(HoldsTriangle(engine().objects.at(0)));
        QVERIFY(IsUntouched(engine().objects.at(7)));
      }
      first = false;
    }
    QCOMPARE(stream(), recorded);
    QCOMPARE(window_->commandCounter()->text(), QString("2"));

    struct Clamp { OperationPage* page; QString key, typed; bool up; QString stays; };
    const Clamp clamps[] = {
        {form, "object", "0", false, "0"},     {form, "object", "65534", true, "65534"},
        {sphere, "segments", "255", true, "255"}, {sphere, "radius", "0", false, "0"},
    };
    for (const Clamp& c : clamps) {
      type(c.page->edit(c.key), c.typed);
      (c.up ? c.page->spinUp(c.key) : c.page->spinDown(c.key))->click();
      QCOMPARE(c.page->edit(c.key)->text(), c.stays);
    }

    // Out-of-range numbers are refused with a message and record nothing.
    struct Bad { OperationPage* page; QString key, typed, says; };
    const Bad bad[] = {{form, "object", "65535", "\"Obj nr\" needs a whole number from 0 to 65534."},
                       {sphere, "radius", "256", "\"Radius\" needs a whole number from 0 to 255."}};
    for (const Bad& b : bad) {
      b.page->edit(b.key)->setText(b.typed);
      b.page->actionButton()->click();
      // The message names the field and its range.
      QCOMPARE(dialogs_->calls.back().text, b.says);
      b.page->edit(b.key)->setText("0");
    }
    // Neither refusal added anything to the stream.
    QCOMPARE(stream(), recorded);
  }
};

QTEST_MAIN(Pages2Test)
#include "pages2_test.moc"
