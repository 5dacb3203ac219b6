// How long a live preview takes to reach the screen: for every operation
// page, at typical operands on noise, the time from a change of the value a
// user drags (or steps, on pages without a slider) to the preview window's
// next frame that shows it. The medians go to the log; the test fails only
// when a change never reaches the screen.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "page_test_base.h"
#include "ui/views/texture_views.h"

using qgen::ui::OperationPage;

namespace {

// One page: the values typed first (typical operands), then the control
// changed over and over: a slider dragged between positions, or a spin
// stepped up and down.
struct Case {
  QString category, tab;
  std::vector<std::pair<QString, int>> typed;
  std::vector<std::pair<QString, int>> radios;
  QString changed;
  std::vector<int> positions;  // slider positions; empty: the spin
  bool allChannels = true;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"create", "envirotment", {}, {}, "size", {70, 71}},
      {"create", "perlin", {{"octaves", 10}, {"seed", 3}}, {}, "multiplier", {62, 63}},
      {"create", "sub", {{"seed", 7}}, {{"grid", 3}}, "seed", {4, 5}},
      {"create", "cells", {{"points", 32}, {"strength", 8}}, {}, "seed", {2, 3}},
      {"create", "sine", {{"periods_y", 3}}, {}, "periods_x", {1, 2}},
      {"create", "text", {}, {}, "text", {}},
      {"color", "emboss", {}, {}, "emboss", {78, 79}, false},
      {"color", "scale", {{"low", -300}}, {}, "high", {56, 57}},
      {"color", "hsv", {{"saturation", 200}}, {}, "hue", {33, 34}, false},
      {"color", "map_hsv", {{"hue_layer", 1}, {"saturation_layer", 2}}, {{"saturation_channel", 1}}, "hue_layer", {}, false},
      {"color", "sinus", {}, {}, "okres", {1, 2}},
      {"color", "colorize", {{"r1", 10}, {"g1", 20}, {"b1", 30}, {"g2", 200}, {"b2", 100}}, {{"channel", 1}}, "r2", {93, 94}, false},
      {"distort", "sine", {{"amplitude_y", 20}, {"okres_x", 3}, {"okres_y", 2}}, {}, "amplitude_x", {7, 8}, false},
      {"distort", "offset", {{"offset_y", 32}}, {}, "offset_x", {25, 26}, false},
      {"distort", "twirl", {}, {}, "angle", {39, 40}, false},
      {"distort", "map", {{"map_x", 1}, {"map_y", 2}, {"strength_y", 60}}, {{"channel_y", 1}}, "strength_x", {23, 24}, false},
      {"layer", "add", {{"source", 1}}, {}, "source", {}, false},
      {"layer", "copy", {{"source", 1}}, {}, "source", {}, false},
      {"layer", "mul", {{"source", 1}}, {}, "source", {}, false},
      {"layer", "shade", {{"source", 1}}, {{"channel", 1}}, "source", {}, false},
      {"blurs", "normal", {{"matrix", 4}, {"iterations", 2}}, {}, "matrix", {}},
      {"blurs", "median", {{"matrix", 2}, {"iterations", 1}}, {}, "matrix", {}},
      {"blurs", "direct", {{"source", 1}, {"distance", 8}}, {{"channel", 1}}, "distance", {}},
  };
  return cases;
}

}  // namespace

class PreviewLatencyTest : public qgen::test::PageTestBase {
  Q_OBJECT

 private slots:
  void init() { openWindow(); }
  void cleanup() { closeWindow(); }

  void medianLatencyPerOperation() {
    QVERIFY(QTest::qWaitForWindowExposed(window_->texturePage()->views().previewWindow()));
    for (int layer = 0; layer < 3; ++layer) qgen::test::FillRandom(engine(), layer, layer + 11);
    QStringList report;
    for (const Case& c : Cases()) {
      OperationPage* p = page(c.category, c.tab);
      const QString name = c.category + "/" + c.tab;
      QVERIFY2(p, qPrintable(name));
      if (c.allChannels && p->checkBox("mask", 0))
        for (int i = 0; i < 4; ++i) p->checkBox("mask", i)->click();
      if (c.tab == "add" || c.tab == "copy" || c.tab == "mul") {
        for (int i = 0; i < 3; ++i) p->checkBox("destination_mask", i)->click();  // pairs 0x71
        p->checkBox("source_mask", 0)->click();
      }
      for (const auto& [key, value] : c.typed) type(p->edit(key), QString::number(value));
      for (const auto& [key, index] : c.radios) p->radioButton(key, index)->click();
      if (c.tab == "text") {
        p->fontList()->setCurrentIndex(1);
        emit p->fontList()->activated(1);
      }
      settle();

      std::vector<double> times;
      QSlider* slider = c.positions.empty() ? nullptr : p->slider(c.changed);
      if (slider) slider->setSliderDown(true);
      for (int i = 0; i < 9; ++i) {
        const double ms = previewFrameAfter([&] {
          if (slider)
            slider->setSliderPosition(c.positions[i % 2]);
          else if (c.tab == "text")
            p->textEdit()->setPlainText(i % 2 ? "Quasmir\ngenerator" : "Quasmir\ngenerato");
          else
            (i % 2 ? p->spinDown(c.changed) : p->spinUp(c.changed))->click();
        });
        QVERIFY2(ms >= 0, qPrintable(name + ": a change never reached the screen"));
        times.push_back(ms);
      }
      if (slider) slider->setSliderDown(false);
      settle();
      QVERIFY2(stream().empty(), qPrintable(name));
      std::sort(times.begin(), times.end());
      report << QStringLiteral("%1 %2 ms").arg(name, -20).arg(times[times.size() / 2], 6, 'f', 2);
    }
    qInfo("Preview latency, median of 9 changes from the change to the frame:\n%s",
          qPrintable(report.join('\n')));
  }
};

QTEST_MAIN(PreviewLatencyTest)
#include "preview_latency_test.moc"
