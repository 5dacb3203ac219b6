// The "create" category: the generators that fill a layer from nothing.
#include <algorithm>
#include <bit>
#include <climits>

#include "ui/operation_page.h"
#include "ui/pages.h"

namespace qgen::ui {
namespace {

PageDescription Envirotment() {
  PageDescription s;
  // The mask comes from the channel boxes, and size comes from a slider with SliderValue's
  // defaults.
  s.controls = {ChannelBoxes(), LayerNumber(), SliderValue("Size", "size")};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::CreateEnvirotment,
                      {{"layer", target}, {"mask", p.field("mask")}, {"size", p.field("size")}});
  };
  return s;
}

PageDescription Perlin() {
  PageDescription s;
  s.controls = {ChannelBoxes(),
                LayerNumber(),
                WithTip(NumberValue("Octawy", "octaves", 0, 255, 8),
                        "Octave count, 0 to 255: one less octave is summed; 6 to 15 look best"),
                WithTip(SliderValue("Mnoznik", "multiplier"),
                        "Each octave's weight against the one before, 0 to 255 (255: equal)"),
                SeedValue("Random", "seed"),
                HintText("zalecana ilosc oktaw 6-15\nzawsze prosze sprawdzic czy jakby obnizyc ilosc "
                         "oktaw o jeden to efekt nie bedzie podobny")};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::CreatePerlin, {{"layer", target},
                                             {"mask", p.field("mask")},
                                             {"octaves", p.field("octaves")},
                                             {"multiplier", p.field("multiplier")},
                                             {"seed", p.field("seed")}});
  };
  return s;
}

PageDescription Sub() {
  PageDescription s;
  // A grid choice is only read at the next preview or commit. The field is
  // the chosen button; the lattice it stands for is 2 << index.
  s.controls = {ChannelBoxes(), LayerNumber(),
                RadioChoice("grid", {"2", "4", "8", "16", "32", "64", "128"}, kNoPreview, "Grid"),
                SeedValue("Random", "seed")};
  // Example: grid button 0 gives lattice 2 << 0 = 2, button 3 gives 16, and button 6 gives 128.
  // These match the labels "2" through "128".
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::CreateSub, {{"layer", target},
                                          {"mask", p.field("mask")},
                                          {"lattice", 2 << p.field("grid")},
                                          {"seed", p.field("seed")}});
  };
  // The button of the lattice, or of the largest lattice below it.
  s.load = [](OperationPage& p, const Record& r) {
    const int lattice = Operand(r, "lattice");
    // bit_width gives the index of the highest set bit plus one, so subtracting 2 turns 2 into 0
    // and 16 into 3. Lattice 24 also has bit width 5, so it selects 16. Lattice 0 or 1 gives −2 or
    // −1 and clamps to the "2" button. Lattice 1000 gives 8 and clamps to "128". A negative
    // lattice, read as unsigned, has width 32 and also clamps to 6.
    p.setField("grid", std::clamp(static_cast<int>(std::bit_width(static_cast<unsigned>(lattice))) - 2, 0, 6));
  };
  return s;
}

PageDescription Cells() {
  PageDescription s;
  s.controls = {ChannelBoxes(), LayerNumber(),
                WithTip(SliderValue("ile_pkt", "points"),
                        "How many cells: 4 points for each step, 0 to 255 (up to 1020 points)"),
                WithTip(SliderValue("sila", "strength"),
                        "How fast the value grows away from a point, 0 to 255 (8: one step per pixel)"),
                SeedValue("random", "seed")};
  // points and strength pass through as raw slider values. The tips describe how they scale: 4
  // points per step, and 8 meaning one step per pixel.
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::CreateCells, {{"layer", target},
                                            {"mask", p.field("mask")},
                                            {"points", p.field("points")},
                                            {"strength", p.field("strength")},
                                            {"seed", p.field("seed")}});
  };
  return s;
}

PageDescription Sine() {
  PageDescription s;
  s.controls = {ChannelBoxes(), LayerNumber(),
                WithTip(SliderValue("okres_x", "periods_x"),
                        "Sine periods across the layer (along x), 0 to 255; 0 leaves x out"),
                WithTip(SliderValue("okres_y", "periods_y"),
                        "Sine periods down the layer (along y), 0 to 255; 0 leaves y out")};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::CreateSine, {{"layer", target},
                                           {"mask", p.field("mask")},
                                           {"periods_x", p.field("periods_x")},
                                           {"periods_y", p.field("periods_y")}});
  };
  return s;
}

PageDescription Clear() {
  PageDescription s;
  // Clear offers no preview. Its button only commits a record with the layer and the channel mask.
  s.button = "Clear";
  s.previews = false;
  s.controls = {ChannelBoxes(), LayerNumber()};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::CreateClear, {{"layer", target}, {"mask", p.field("mask")}});
  };
  return s;
}

PageDescription Text() {
  PageDescription s;
  // The text control has no label, and it previews on every change.
  Control text{Control::Kind::Text, "text", {}};
  text.preview = kOnChange;
  // Any whole number is taken; the record keeps its low 8 bits.
  Control size = NumberValue("size", "size", 0, 255, 32);
  size.readMin = INT_MIN;
  size.readMax = INT_MAX;
  Control font(Control::Kind::Font, "font", "font");
  font.preview = kOnChange;
  // Here the channel boxes preview on click, unlike the other create pages, which call
  // ChannelBoxes with no argument.
  s.controls = {ChannelBoxes(kOnClick), LayerNumber(), text, size, font};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::CreateText, {{"layer", target},
                                           {"mask", p.field("mask")},
                                           {"text", p.text()},
                                           {"size", p.field("size")},
                                           {"font", p.field("font")}});
  };
  return s;
}

}  // namespace

// Each entry is a key, a tab index and a factory. The indices run 0..6 in the order listed.
std::vector<OperationPageEntry> CreatePages() {
  return {
      {"envirotment", 0, PageFactoryFor(Envirotment)},
      {"perlin", 1, PageFactoryFor(Perlin)},
      {"sub", 2, PageFactoryFor(Sub)},
      {"cells", 3, PageFactoryFor(Cells)},
      {"sine", 4, PageFactoryFor(Sine)},
      {"clear", 5, PageFactoryFor(Clear)},
      {"text", 6, PageFactoryFor(Text)},
  };
}

}  // namespace qgen::ui
