// How the pages take input: sliders and edits following each other, spins
// stopping at their ends, which events preview and what a preview shows,
// previews that follow a dragged slider, the seed buttons, the tooltips of
// the terse parameters, the scale page's end points, the colour dialog of
// colorize, the export buttons (one layer or all 64), and bad entries
// refused with a message.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <set>

#include "export/layer_files.h"
#include "export/png.h"
#include "export/targa.h"
#include "page_test_base.h"
#include "ui/views/texture_views.h"

using qgen::MakeRecord;
using qgen::test::Bytes;
using qgen::test::Encoded;
using qgen::test::HoldsTriangle;
using qgen::test::IsUntouched;
using qgen::test::Plane;
using qgen::ui::OperationPage;
using enum qgen::Opcode;

class PageInputTest : public qgen::test::PageTestBase {
  Q_OBJECT

 private:
  // Layer 63 as a preview with this record on a copy of `layer` leaves it.
  bool previewShows(int layer, const qgen::Record& record) {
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

  void sliderAndEditFollowEachOther() {
    OperationPage* p = page("create", "envirotment");
    QSlider* slider = p->slider("size");
    slider->setSliderDown(true);  // a drag
    for (int position : {0, 1, 20, 50, 100}) {
      slider->setSliderPosition(position);
      QTest::qWait(1);
      QCOMPARE(p->edit("size")->text(), QString::number(position * 255 / 100));
    }
    slider->setSliderDown(false);
    QTest::qWait(1);
    QCOMPARE(p->edit("size")->text(), QString("255"));

    // Typing 128 moves the slider to 50 and previews with 128.
    p->checkBox("mask", 0)->click();
    type(p->edit("size"), "128");
    QCOMPARE(slider->value(), 50);
    auto expected = qgen::test::NewEngine();
    expected->layers.GenerateEnvirotment(63, 1, 128);
    QVERIFY(qgen::test::Snapshot(engine()) == qgen::test::Snapshot(*expected));
    // The typed value stays as typed; the slider only follows it.
    p->actionButton()->click();
    QCOMPARE(stream(), Encoded(CreateEnvirotment, {{"layer", 0}, {"mask", 1}, {"size", 128}}));
  }

  // While a slider is dragged the preview follows it, one preview per frame
  // of the preview window with the latest position; the release previews as
  // before, and nothing is recorded.
  void draggingASliderPreviewsAndRecordsNothing() {
    const qgen::TextureViews& views = window_->texturePage()->views();
    QVERIFY(QTest::qWaitForWindowExposed(views.previewWindow()));
    const auto spot = [](int size) {
      return MakeRecord(CreateEnvirotment, {{"layer", 63}, {"mask", 1}, {"size", size}});
    };
    const auto previews = [&] { return views.previewTexture().revision(); };
    OperationPage* p = page("create", "envirotment");
    p->checkBox("mask", 0)->click();
    QSlider* slider = p->slider("size");
    slider->setSliderDown(true);

    // Moves faster than frames: one preview, of the last position.
    const uint64_t start = previews();
    for (int position : {10, 20, 30, 40}) slider->setSliderPosition(position);
    QTRY_VERIFY(previews() > start);
    QTest::qWait(150);
    QCOMPARE(previews(), start + 1);
    QVERIFY(previewShows(0, spot(40 * 255 / 100)));

    // One move at a time: each is on screen before the next.
    for (int position : {60, 80}) {
      const uint64_t before = previews();
      slider->setSliderPosition(position);
      QTRY_COMPARE(previews(), before + 1);
      QVERIFY(previewShows(0, spot(position * 255 / 100)));
      QCOMPARE(p->edit("size")->text(), QString::number(position * 255 / 100));
    }

    // The release previews the last value at once.
    slider->setSliderPosition(100);
    slider->setSliderDown(false);
    QTRY_VERIFY(previewShows(0, spot(255)));
    settle();
    QVERIFY(!window_->texturePage()->views().previewScheduled());
    QVERIFY(stream().empty());
    QCOMPARE(window_->commandCounter()->text(), QString("0"));
    QCOMPARE(window_->windowTitle(), QString("Quasmir Generator"));

    // A slider that only edits (a scale end point the page derives) follows
    // the drag too; moving the slider from the program without a drag does not.
    OperationPage* scale = page("color", "scale");
    scale->checkBox("mask", 0)->click();
    const uint64_t before = previews();
    scale->slider("kontrast")->setValue(40);
    settle();
    QCOMPARE(previews(), before);
    scale->slider("jasnosc")->setSliderDown(true);
    scale->slider("jasnosc")->setSliderPosition(60);
    QTRY_COMPARE(previews(), before + 1);
    scale->slider("jasnosc")->setSliderDown(false);
    settle();
    QVERIFY(stream().empty());
  }

  // The seed buttons of perlin, sub and cells pick another seed, move the
  // slider to it and preview, recording nothing.
  void seedButtonsPickAnotherSeedAndPreview() {
    struct Row {
      QString tab;
      std::function<qgen::Record(const OperationPage&, int seed)> record;
    };
    const Row rows[] = {
        {"perlin", [](const OperationPage& p, int seed) {
           return MakeRecord(CreatePerlin, {{"layer", 63}, {"mask", 15}, {"octaves", 8},
                                            {"multiplier", p.field("multiplier")}, {"seed", seed}});
         }},
        {"sub", [](const OperationPage&, int seed) {
           return MakeRecord(CreateSub, {{"layer", 63}, {"mask", 15}, {"lattice", 2}, {"seed", seed}});
         }},
        {"cells", [](const OperationPage& p, int seed) {
           return MakeRecord(CreateCells, {{"layer", 63}, {"mask", 15}, {"points", p.field("points")},
                                           {"strength", p.field("strength")}, {"seed", seed}});
         }},
    };
    for (const Row& row : rows) {
      OperationPage* p = page("create", row.tab);
      for (int c = 0; c < 4; ++c) p->checkBox("mask", c)->click();
      if (row.tab == "perlin") type(p->edit("multiplier"), "200");
      if (row.tab == "cells") {
        type(p->edit("points"), "6");
        type(p->edit("strength"), "40");
      }
      QVERIFY2(p->reseedButton("seed"), qPrintable(row.tab));
      std::set<int> seen;
      for (int i = 0; i < 6; ++i) {
        const int old = p->field("seed");
        p->reseedButton("seed")->click();
        const int seed = p->field("seed");
        QVERIFY2(seed != old && seed >= 0 && seed <= 255, qPrintable(row.tab));
        seen.insert(seed);
        QCOMPARE(p->edit("seed")->text(), QString::number(seed));
        QCOMPARE(p->slider("seed")->value(), seed * 100 / 255);
        QVERIFY2(previewShows(0, row.record(*p, seed)), qPrintable(row.tab));
      }
      QVERIFY(seen.size() > 1);
      // A commit records the seed picked.
      p->actionButton()->click();
      qgen::Record committed = row.record(*p, p->field("seed"));
      committed.args[0] = 0;  // the page's own layer
      QCOMPARE(stream(), qgen::EncodeRecord(committed));
      newProgram();
    }
  }

  // The terse parameters explain themselves and their range in a tooltip, on
  // the value and on its caption.
  void terseParametersHaveTooltips() {
    struct Row {
      QString category, tab, key, range;
    };
    const Row rows[] = {
        {"color", "scale", "low", "-10000 to 10000"},     {"color", "scale", "high", "-10000 to 10000"},
        {"create", "cells", "strength", "0 to 255"},      {"create", "cells", "points", "0 to 255"},
        {"create", "perlin", "multiplier", "0 to 255"},   {"create", "perlin", "octaves", "0 to 255"},
        {"create", "sine", "periods_x", "0 to 255"},      {"distort", "sine", "okres_x", "0 to 255"},
        {"blurs", "normal", "matrix", "0 to 255"},        {"blurs", "median", "iterations", "0 to 255"},
        {"blurs", "direct", "distance", "1 to 63"},       {"create", "perlin", "seed", "0 to 255"},
    };
    for (const Row& row : rows) {
      OperationPage* p = page(row.category, row.tab);
      const QString name = row.category + "/" + row.tab + " " + row.key;
      const QString tip = p->edit(row.key)->toolTip();
      QVERIFY2(tip.contains(row.range), qPrintable(name + ": " + tip));
      QVERIFY2(!tip.contains('\n'), qPrintable(name));
      QVERIFY2(p->caption(row.key) && p->caption(row.key)->toolTip() == tip, qPrintable(name));
      if (p->slider(row.key)) QCOMPARE(p->slider(row.key)->toolTip(), tip);
    }
  }

  void layerSpinStopsAt0And63() {
    OperationPage* p = page("blurs", "normal");
    p->spinDown("layer")->click();
    QCOMPARE(p->edit("layer")->text(), QString("0"));
    type(p->edit("layer"), "62");
    p->spinUp("layer")->click();
    p->spinUp("layer")->click();
    QCOMPARE(p->edit("layer")->text(), QString("63"));
    QCOMPARE(p->field("layer"), 63);
  }

  void previewTouchesOnlyLayer63() {
    std::vector<qgen::Record> program = Textured(5, 3);
    program.push_back(MakeRecord(CreateEnvirotment, {{"layer", 1}, {"mask", 15}, {"size", 100}}));
    commit(program);
    const auto before = stream();
    OperationPage* p = page("create", "cells");
    for (int c = 0; c < 4; ++c) p->checkBox("mask", c)->click();
    type(p->edit("layer"), "5");
    type(p->edit("points"), "3");
    type(p->edit("strength"), "40");
    QCOMPARE(stream(), before);
    QCOMPARE(window_->commandCounter()->text(), QString("5"));
    auto expected = qgen::test::NewEngine();
    qgen::Project(*expected).Load(before);
    expected->layers.CopyChannels(63, 5, 0xFF);
    expected->layers.GenerateCells(63, 15, 3, 40, 0);
    QVERIFY(qgen::test::Snapshot(engine()) == qgen::test::Snapshot(*expected));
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
      newProgram();
      for (int layer = 0; layer < 6; ++layer) qgen::test::FillRandom(engine(), layer, layer + 1);
      OperationPage* p = page(row.category, row.tab);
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
      QVERIFY2((Plane(engine(), 63, 3) != scratch) == row.previews, qPrintable(name));
      QVERIFY2(stream().empty(), qPrintable(name));
      QCOMPARE(window_->commandCounter()->text(), QString("0"));
    }
  }

  // jasnosc J and kontrast K give wart1 = J - 2K and wart2 = J + 127K/64;
  // a wart slider covers -5000..5000 in steps of 100 and rewrites its value
  // whenever it moves.
  void scaleDerivesItsEndPoints() {
    const auto scale = [](int layer, int low, int high) {
      return MakeRecord(ColorScale, {{"layer", layer}, {"mask", 1}, {"low", low}, {"high", high}});
    };
    qgen::test::FillRandom(engine(), 0, 4);
    OperationPage* p = page("color", "scale");
    p->checkBox("mask", 0)->click();
    type(p->edit("jasnosc"), "128");
    type(p->edit("kontrast"), "64");
    QCOMPARE(p->edit("low")->text(), QString("0"));
    QCOMPARE(p->edit("high")->text(), QString("255"));
    QCOMPARE(p->slider("low")->value(), 50);
    QCOMPARE(p->slider("high")->value(), 52);
    QVERIFY(previewShows(0, scale(63, 0, 255)));
    p->actionButton()->click();
    QCOMPARE(stream(), qgen::EncodeRecord(scale(0, 0, 255)));

    // Derived values that move their sliders preview, then the sliders
    // rewrite them: kontrast 0 gives 128 and 128 at position 51, i.e. 100.
    type(p->edit("kontrast"), "0");
    QVERIFY(previewShows(0, scale(63, 128, 128)));
    QCOMPARE(p->edit("low")->text(), QString("100"));
    QCOMPARE(p->field("high"), 100);
    QCOMPARE(p->slider("high")->value(), 51);

    struct Step { int position, value; };
    for (const Step& step : {Step{0, -5000}, Step{1, -4900}, Step{52, 200}, Step{100, 5000}}) {
      drag(p->slider("high"), step.position);
      QCOMPARE(p->edit("high")->text(), QString::number(step.value));
      QCOMPARE(p->field("high"), step.value);
    }
    QVERIFY(previewShows(0, scale(63, 100, 5000)));
    // The spin stops at 5000; a typed -10000 is taken and puts the slider at 0.
    p->spinUp("high")->click();
    QCOMPARE(p->field("high"), 5000);
    type(p->edit("low"), "-10000");
    QCOMPARE(p->slider("low")->value(), 0);
    QCOMPARE(p->field("low"), -5000);
    p->spinDown("low")->click();
    QCOMPARE(p->field("low"), -5000);
    p->actionButton()->click();
    // The end points are signed words, high byte first.
    const Bytes all = stream();
    QCOMPARE(Bytes(all.end() - 7, all.end()), (Bytes{qgen::OpcodeByte(ColorScale), 0, 1, 0xEC, 0x78, 0x13, 0x88}));
  }

  // "Set HSV" starts the colour dialog from the group's colour; confirming
  // takes the chosen colour, cancelling keeps the values; both move the
  // group's sliders to the values and preview.
  void colorizeSetHsvAsksForAColour() {
    const auto colorize = [](int layer, int r1, int g1, int b1, int r2, int g2, int b2) {
      return MakeRecord(ColorColorize, {{"layer", layer}, {"channel", 1}, {"r1", r1}, {"g1", g1}, {"b1", b1},
                                        {"r2", r2}, {"g2", g2}, {"b2", b2}});
    };
    qgen::test::FillRandom(engine(), 2, 9);
    OperationPage* p = page("color", "colorize");
    type(p->edit("layer"), "2");
    p->radioButton("channel", 1)->click();
    type(p->edit("r1"), "10");
    type(p->edit("g1"), "20");
    type(p->edit("b1"), "30");
    dialogs_->colors.push_back(QColor(200, 100, 50));
    p->extraButton("set1")->click();
    settle();
    QCOMPARE(dialogs_->calls.back().kind, QString("color"));
    QCOMPARE(dialogs_->calls.back().text, QColor(10, 20, 30).name());
    QCOMPARE(p->edit("r1")->text(), QString("200"));
    QCOMPARE(p->edit("g1")->text(), QString("100"));
    QCOMPARE(p->edit("b1")->text(), QString("50"));
    QCOMPARE(p->slider("r1")->value(), 78);
    QCOMPARE(p->slider("g1")->value(), 39);
    QCOMPARE(p->slider("b1")->value(), 19);
    QVERIFY(previewShows(2, colorize(63, 200, 100, 50, 0, 0, 0)));

    // Position 1 gives the value 2, whose own position is 0: a cancel keeps
    // the 2 and puts the slider there, and previews.
    drag(p->slider("g2"), 1);
    engine().layers.ClearLayer(63, 15);
    p->extraButton("set2")->click();
    settle();
    QCOMPARE(dialogs_->calls.back().text, QColor(0, 2, 0).name());
    QCOMPARE(p->edit("g2")->text(), QString("2"));
    QCOMPARE(p->slider("g2")->value(), 0);
    QVERIFY(previewShows(2, colorize(63, 200, 100, 50, 0, 2, 0)));
    p->actionButton()->click();
    QCOMPARE(stream(), qgen::EncodeRecord(colorize(2, 200, 100, 50, 0, 2, 0)));
    QCOMPARE(dialogs_->count("color"), 2);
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
      p->checkBox("destination_mask", 1)->click();  // G and B take R and G
      p->checkBox("destination_mask", 2)->click();
      p->checkBox("source_mask", 0)->click();
      p->checkBox("source_mask", 1)->click();
    };
    const Row rows[] = {
        {"copy", boxes, Encoded(LayerCopy, {{"destination", 4}, {"source", 4}, {"pairs", 0x63}})},
        {"add", boxes, Encoded(LayerAdd, {{"destination", 4}, {"source", 4}, {"pairs", 0x63}})},
        {"mul", boxes, Encoded(LayerMul, {{"destination", 4}, {"source", 4}, {"pairs", 0x63}})},
        {"shade", [](OperationPage* p) { p->radioButton("channel", 2)->click(); },
         Encoded(LayerShade, {{"destination", 4}, {"source", 4}, {"channel", 2}})},
    };
    for (const Row& row : rows) {
      newProgram();
      commit(Textured(4, 11));
      const Bytes textured = stream();
      const Bytes red = Plane(engine(), 4, 0), green = Plane(engine(), 4, 1);
      OperationPage* p = page("layer", row.tab);
      type(p->edit("destination"), "4");
      type(p->edit("source"), "4");
      row.choose(p);
      std::vector<Bytes> preview;
      for (int c = 0; c < 4; ++c) preview.push_back(Plane(engine(), 63, c));
      QVERIFY2(preview[0] != red || preview[1] != green, qPrintable(row.tab));
      p->actionButton()->click();
      Bytes expected = textured;
      expected.insert(expected.end(), row.record.begin(), row.record.end());
      QCOMPARE(stream(), expected);
      for (int c = 0; c < 4; ++c) QVERIFY2(Plane(engine(), 4, c) == preview[c], qPrintable(row.tab));
    }
    // The copy of G then B is sequential: B became the old R, not the old G.
    newProgram();
    commit(Textured(4, 11));
    const Bytes red = Plane(engine(), 4, 0);
    page("layer", "copy")->actionButton()->click();
    QVERIFY(Plane(engine(), 4, 2) == red);
    QVERIFY(Plane(engine(), 4, 1) == red);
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
      if (!first) engine().objects = qgen::ObjectStore();
      if (row.spin)
        row.page->spinUp(row.key)->click();
      else
        type(row.page->edit(row.key), row.typed);
      QCOMPARE(engine().objects.capacity(), row.previews ? 81920 : 5);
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
  }

  // A bad entry stops the action with one message naming the field and its
  // range (its caption, with its group box where the caption alone is not
  // enough); nothing is recorded, counted or previewed, even with every
  // channel chosen.
  void badEntriesAreRefusedWithAMessage() {
    struct Row { QString category, tab, key, typed, says; };
    const Row rows[] = {
        {"create", "envirotment", "size", "abc", "\"Size\" needs a whole number from 0 to 255."},
        {"create", "envirotment", "size", "256", "from 0 to 255"},
        {"create", "envirotment", "layer", "64", "\"Layer\" needs a whole number from 0 to 63."},
        {"blurs", "direct", "distance", "0", "\"distance\" needs a whole number from 1 to 63."},
        {"blurs", "median", "matrix", "-1", "\"matrix\" needs"},
        {"color", "scale", "high", "10001", "\"wart2\" needs a whole number from -10000 to 10000."},
        {"color", "scale", "low", "-10001", "\"wart1\""},
        {"color", "colorize", "r1", "256", "\"R1\" needs a whole number from 0 to 255."},
        {"color", "map_hsv", "hue_layer", "64", "\"Layer_H\" needs a whole number from 0 to 63."},
        {"distort", "map", "map_y", "64", "\"Layer\" in \"Map_Distort_Y\" needs a whole number from 0 to 63."},
        {"distort", "map", "strength_x", "x", "\"Map_DIstort_X\" needs"},
        {"layer", "copy", "destination", "64", "\"Layer\" in \"Layer docelowy\""},
        {"layer", "shade", "source", "200", "\"Layer\" in \"Layer zrodlowy\""},
        {"object", "change", "object", "65535", "\"Obj nr\" needs a whole number from 0 to 65534."},
        {"object", "sphere", "radius", "256", "\"Radius\" needs a whole number from 0 to 255."},
    };
    for (const Row& row : rows) {
      const QString name = row.category + "/" + row.tab + " " + row.key;
      newProgram();
      engine().layers.ClearLayer(63, 15);
      engine().objects = qgen::ObjectStore();
      dialogs_->calls.clear();
      OperationPage* p = page(row.category, row.tab);
      for (int c = 0; c < 4; ++c)
        if (QCheckBox* box = p->checkBox("mask", c)) box->setChecked(true);
      const QString valid = p->edit(row.key)->text();
      p->edit(row.key)->setText(row.typed);
      p->actionButton()->click();
      QCOMPARE(dialogs_->count("message"), 1);
      QCOMPARE(dialogs_->calls.back().caption, QString("quasmir_gen"));
      QVERIFY2(dialogs_->calls.back().text.contains(row.says), qPrintable(name + ": " + dialogs_->calls.back().text));
      QVERIFY2(stream().empty(), qPrintable(name));
      QCOMPARE(window_->commandCounter()->text(), QString("0"));
      QVERIFY2(qgen::test::Snapshot(engine()) == qgen::test::Snapshot(*qgen::test::NewEngine()), qPrintable(name));
      QCOMPARE(engine().objects.capacity(), 5);
      p->edit(row.key)->setText(valid);
    }
  }

  void exportWritesTheLayer() {
    qgen::test::TempDir dir;
    qgen::test::FillRandom(engine(), 2, 8);
    OperationPage* p = page("export");
    type(p->edit("layer"), "2");
    dialogs_->fileNames.push_back(QString::fromStdString((dir / "two.tga").string()));
    p->actionButton()->click();
    QCOMPARE(dialogs_->calls.back().kind, QString("save"));
    QCOMPARE(dialogs_->calls.back().text, QString("Targa file (*.tga)"));
    QCOMPARE(dialogs_->calls.back().defaultSuffix, QString("tga"));
    const auto bytes = qgen::test::ReadBytes(dir / "two.tga");
    QCOMPARE(bytes.size(), size_t{18 + 262144});
    QCOMPARE(bytes[18], engine().layers.plane(2, 2)[0]);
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
    QCOMPARE(dialogs_->calls.back().caption, QString("quasmir_gen"));
    QVERIFY(dialogs_->calls.back().text.contains("No space left"));
    dialogs_->fileNames.push_back({});
    p->actionButton()->click();
    QCOMPARE(dialogs_->calls.back().kind, QString("save"));

    // The hint says which way up each format comes out.
    QVERIFY(p->findChildren<QLabel*>().size() > 0);
    bool hint = false;
    for (QLabel* label : p->findChildren<QLabel*>())
      hint |= label->text().contains("row 0 at the top") && label->text().contains("row 0 at the bottom");
    QVERIFY(hint);
  }

  // A layer whose row 0 differs from its last row: the PNG shows row 0 at the
  // top, as the preview does.
  void pngExportIsTheLayerAsTheViewsShowIt() {
    qgen::test::TempDir dir;
    for (int c = 0; c < 3; ++c) {
      std::fill_n(engine().layers.plane(4, c), 256, uint8_t(200));
      std::fill_n(engine().layers.plane(4, c) + 255 * 256, 256, uint8_t(20));
    }
    std::fill_n(engine().layers.plane(4, qgen::kAlpha), 65536, uint8_t(255));
    window_->texturePage()->views().RefreshAll();
    window_->texturePage()->views().ShowLayer(4);
    OperationPage* p = page("export");
    type(p->edit("layer"), "4");
    dialogs_->fileNames.push_back(QString::fromStdString((dir / "four.png").string()));
    p->extraButton("png")->click();
    const QImage png(QString::fromStdString((dir / "four.png").string()));
    QCOMPARE(png.size(), QSize(256, 256));
    QCOMPARE(png.pixelColor(7, 0), QColor(200, 200, 200));
    QCOMPARE(png.pixelColor(7, 255), QColor(20, 20, 20));
    const QImage seen = window_->texturePage()->views().previewWindow()->grabFramebuffer();
    QCOMPARE(seen.pixelColor(7, 0), png.pixelColor(7, 0));
    QCOMPARE(seen.pixelColor(7, 255), png.pixelColor(7, 255));
  }

  // "Zapisz wszystkie...": a folder, the format, layer00 ... layer63, a
  // question before files of those names are replaced, a message on failure.
  void exportOfAllLayers() {
    qgen::test::TempDir dir;
    for (int layer : {0, 17, 63}) qgen::test::FillRandom(engine(), layer, layer + 3);
    OperationPage* p = page("export");
    QPushButton* all = p->extraButton("all");
    QVERIFY(all);
    const auto files = [&](const char* suffix) {
      int n = 0;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        n += entry.path().extension() == suffix;
      return n;
    };

    p->radioButton("all_format", 0)->click();
    dialogs_->fileNames.push_back(QString::fromStdString(dir.path().string()));
    all->click();
    QCOMPARE(dialogs_->calls.back().kind, QString("folder"));
    QCOMPARE(files(".png"), 64);
    std::vector<uint8_t> expected;
    std::string error;
    QVERIFY(qgen::EncodePng(engine().layers.layer(17), expected, error));
    QCOMPARE(qgen::test::ReadBytes(dir / "layer17.png"), expected);
    QCOMPARE(dialogs_->count("message"), 0);

    // Targa, into the same folder: nothing of that name is there yet.
    p->radioButton("all_format", 1)->click();
    dialogs_->fileNames.push_back(QString::fromStdString(dir.path().string()));
    all->click();
    QCOMPARE(files(".tga"), 64);
    QCOMPARE(qgen::test::ReadBytes(dir / "layer63.tga"), qgen::EncodeTarga(engine().layers.layer(63)));
    QCOMPARE(dialogs_->count("question"), 0);

    // Again: asked first; No keeps the files as they are, Yes rewrites them.
    qgen::test::FillRandom(engine(), 63, 99);
    dialogs_->fileNames.push_back(QString::fromStdString(dir.path().string()));
    dialogs_->answers = {false};
    all->click();
    QCOMPARE(dialogs_->calls.back().kind, QString("question"));
    QVERIFY(dialogs_->calls.back().text.contains("64 of the files layer00.tga"));
    QVERIFY(qgen::test::ReadBytes(dir / "layer63.tga") != qgen::EncodeTarga(engine().layers.layer(63)));
    dialogs_->fileNames.push_back(QString::fromStdString(dir.path().string()));
    dialogs_->answers = {true};
    all->click();
    QCOMPARE(qgen::test::ReadBytes(dir / "layer63.tga"), qgen::EncodeTarga(engine().layers.layer(63)));

    // A folder that is not there: a message, nothing written.
    dialogs_->fileNames.push_back(QString::fromStdString((dir / "gone").string()));
    all->click();
    QCOMPARE(dialogs_->calls.back().kind, QString("message"));
    QVERIFY(dialogs_->calls.back().text.contains("not a folder"));
    // Cancelled: nothing asked beyond the folder.
    const size_t calls = dialogs_->calls.size();
    all->click();
    QCOMPARE(dialogs_->calls.size(), calls + 1);
    QVERIFY(stream().empty());
  }
};

QTEST_MAIN(PageInputTest)
#include "page_input_test.moc"
