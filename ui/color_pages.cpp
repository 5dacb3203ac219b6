// The "color" category: operations that change the values of a layer's
// pixels in place.
#include <QColor>

#include "ui/dialogs.h"
#include "ui/operation_page.h"
#include "ui/pages.h"

namespace qgen::ui {
namespace {

// The order of these labels gives each channel its index: the channel field of a RadioChoice holds
// the chosen button, so 0 is R and 3 is A.
const QStringList kChannels = {"R", "G", "B", "A"};

// The emboss slider starts at 128, its neutral value as the hint says, with the slider at position
// 50. The record carries the target layer and that value.
PageDescription Emboss() {
  PageDescription s;
  s.controls = {SliderValue("emboss", "emboss", 128, 50), HintText("zero emboss = 128"), LayerNumber()};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::ColorEmboss, {{"layer", target}, {"emboss", p.field("emboss")}});
  };
  return s;
}

// The end points of color/scale: a slider position p stands for the value
// p × 100 − 5000, so the slider covers −5000..5000 in steps of 100.
const SliderScale kWartScale{[](int position) { return position * 100 - 5000; },
                             [](int value) { return (value + 5000) / 100; }};

// The slider reacts to typing, spin steps and release. Typed values may range over −10000..10000,
// but the spin box and the slider scale cover only −5000..5000. Through kWartScale, value 0 sits
// at position 50 and value 255 at (255+5000)/100 = 52. Position 52 maps back to 200, which is why
// a typed value is kept only until its slider moves.
Control Wart(QString label, QString key, int value, int position) {
  Control c = SliderValue(std::move(label), std::move(key), value, position,
                          kOnEdit | kOnSpin | kOnRelease);
  c.spin = true;
  c.readMin = -10000;
  c.readMax = 10000;
  c.spinMin = -5000;
  c.spinMax = 5000;
  c.scale = kWartScale;
  // A typed or derived end point lasts until its slider moves.
  c.snapToSlider = true;
  return c;
}

// jasnosc J and kontrast K set the end points: low = J − 2K, high =
// J + 127K/64, each with its slider moved to match.
void DeriveWarts(OperationPage& p) {
  // Example: the defaults jasnosc 128 and kontrast 64 give low = 128 − 128 = 0 and high = 128 +
  // 127·64/64 = 255, the same as the wart defaults. The division truncates, so kontrast 1 adds
  // only 1 to high.
  const int j = p.field("jasnosc");
  const int k = p.field("kontrast");
  const std::pair<QString, int> warts[] = {{"low", j - 2 * k}, {"high", j + 127 * k / 64}};
  for (const auto& [key, value] : warts) {
    p.setField(key, value);
    // Each slider is placed through the same scale its value came from. High 255 puts wart2 at
    // position 52.
    p.setSliderPosition(key, kWartScale.toPosition(value));
  }
  // Both end points are set first and then written, so the fields never show one new end point
  // beside one old one.
  p.WriteFields();
}

PageDescription Scale() {
  PageDescription s;
  Control jasnosc = SliderValue("jasnosc", "jasnosc", 128, 50);
  // Either slider runs DeriveWarts on every change. Moving jasnosc or kontrast therefore
  // overwrites both end points, including any that were typed in.
  jasnosc.changed = DeriveWarts;
  Control kontrast = SliderValue("kontrast", "kontrast", 64, 25);
  kontrast.changed = DeriveWarts;
  s.firstPictureSetsValues = false;
  jasnosc.tip = "Brightness, 0 to 255 (128: unchanged); sets wart1 and wart2";
  kontrast.tip = "Contrast, 0 to 255 (64: unchanged); sets wart1 and wart2";
  s.controls = {ChannelBoxes(),
                WithTip(Wart("wart1", "low", 0, 50),
                        "What value 0 becomes, -10000 to 10000 (results clamp to 0..255)"),
                WithTip(Wart("wart2", "high", 255, 52),
                        "What value 255 becomes, -10000 to 10000 (results clamp to 0..255)"),
                jasnosc,
                kontrast,
                HintText("normal jasnosc = 128\nnormal kontrast = 64"),
                LayerNumber()};
  // Only mask, low and high reach the record. jasnosc and kontrast affect the result only through
  // the end points they derived.
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::ColorScale, {{"layer", target},
                                           {"mask", p.field("mask")},
                                           {"low", p.field("low")},
                                           {"high", p.field("high")}});
  };
  return s;
}

PageDescription Hsv() {
  PageDescription s;
  // The hue slider uses SliderValue's defaults. Saturation starts at 128, at position 50, which
  // the hint calls normal.
  s.controls = {SliderValue("H", "hue"), SliderValue("S", "saturation", 128, 50),
                HintText("Normal S = 128"), LayerNumber()};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::ColorHsv,
                      {{"layer", target}, {"hue", p.field("hue")}, {"saturation", p.field("saturation")}});
  };
  return s;
}

PageDescription MapHsv() {
  PageDescription s;
  // The layer being changed does not preview when edited. The hue and saturation source layers
  // preview on edit or spin, and their channel choices preview on click. Each source layer and its
  // channel share a group, "Layer_H" or "Layer_S".
  s.controls = {LayerNumber(kNoPreview, "Layer zmieniany:"),
                LayerNumber(kOnEdit | kOnSpin, {}, "hue_layer", "Layer_H"),
                RadioChoice("hue_channel", kChannels, kOnClick, "Layer_H"),
                LayerNumber(kOnEdit | kOnSpin, {}, "saturation_layer", "Layer_S"),
                RadioChoice("saturation_channel", kChannels, kOnClick, "Layer_S")};
  s.groupsInRow = true;
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::ColorMapHsv, {{"layer", target},
                                            {"hue_layer", p.field("hue_layer")},
                                            {"hue_channel", p.field("hue_channel")},
                                            {"saturation_layer", p.field("saturation_layer")},
                                            {"saturation_channel", p.field("saturation_channel")}});
  };
  return s;
}

PageDescription Sinus() {
  PageDescription s;
  // okres starts at 0, at slider position 0, with a spin box. It reacts to typing, spin steps and
  // release.
  Control okres = SliderValue("okres", "okres", 0, 0, kOnEdit | kOnSpin | kOnRelease);
  okres.spin = true;
  okres.tip = "Cosine periods over the values 0 to 255, 0 to 255 (0 makes everything 255)";
  s.controls = {ChannelBoxes(), okres, LayerNumber()};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::ColorSinus,
                      {{"layer", target}, {"mask", p.field("mask")}, {"okres", p.field("okres")}});
  };
  return s;
}

// "Set HSV": the colour dialog starts from the group's colour; a chosen
// colour replaces it, a cancel keeps it. Either way the sliders follow the
// values and the page previews.
std::function<void(OperationPage&)> PickColor(QString r, QString g, QString b) {
  // The three keys are captured by value, so the handler stays valid after PickColor returns. When
  // the fields cannot be read, the click does nothing.
  return [r, g, b](OperationPage& p) {
    if (!p.ReadFields()) return;
    const QColor initial(p.field(r), p.field(g), p.field(b));
    // An empty optional means the user cancelled, and the r, g and b fields keep their values.
    if (const std::optional<QColor> chosen = p.context().dialogs.color(&p, initial)) {
      p.setField(r, chosen->red());
      p.setField(g, chosen->green());
      p.setField(b, chosen->blue());
    }
    // This runs on both paths. After a cancel it still realigns the sliders with fields that were
    // just read.
    for (const QString& key : {r, g, b}) p.setSliderPosition(key, kByteScale.toPosition(p.field(key)));
    p.WriteFields();
    p.Preview();
  };
}

PageDescription Colorize() {
  PageDescription s;
  // Each "Set HSV" button runs PickColor when clicked. set1 edits r1, g1 and b1; set2 edits r2, g2
  // and b2.
  Control set1(Control::Kind::Button, "set1", "Set HSV");
  set1.changed = PickColor("r1", "g1", "b1");
  Control set2(Control::Kind::Button, "set2", "Set HSV");
  set2.changed = PickColor("r2", "g2", "b2");
  s.controls = {LayerNumber(),
                RadioChoice("channel", kChannels, kOnClick, "Channel"),
                SliderValue("R1", "r1"),
                SliderValue("G1", "g1"),
                SliderValue("B1", "b1"),
                set1,
                SliderValue("R2", "r2"),
                SliderValue("G2", "g2"),
                SliderValue("B2", "b2"),
                set2};
  // The record carries the chosen channel index and both colours, with each component as its own
  // operand.
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::ColorColorize,
                      {{"layer", target}, {"channel", p.field("channel")}, {"r1", p.field("r1")},
                       {"g1", p.field("g1")}, {"b1", p.field("b1")}, {"r2", p.field("r2")},
                       {"g2", p.field("g2")}, {"b2", p.field("b2")}});
  };
  return s;
}

}  // namespace

// Each entry is a key, a tab index and a factory. The indices run 0..5 in the order listed.
std::vector<OperationPageEntry> ColorPages() {
  return {
      {"emboss", 0, PageFactoryFor(Emboss)},
      {"scale", 1, PageFactoryFor(Scale)},
      {"hsv", 2, PageFactoryFor(Hsv)},
      {"map_hsv", 3, PageFactoryFor(MapHsv)},
      {"sinus", 4, PageFactoryFor(Sinus)},
      {"colorize", 5, PageFactoryFor(Colorize)},
  };
}

}  // namespace qgen::ui
