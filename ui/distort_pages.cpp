// The "distort" category: operations that move the pixels of one layer.
#include <algorithm>

#include "ui/operation_page.h"
#include "ui/pages.h"

namespace qgen::ui {
namespace {

PageDescription Sine() {
  PageDescription s;
  s.button = "Distort";
  // Each okres slider sets the number of waves along one direction, and each amplitude slider sets
  // how far pixels shift, as the tips describe. All four use SliderValue's defaults.
  s.controls = {LayerNumber(),
                WithTip(SliderValue("okres_x", "okres_x"),
                        "Waves down the layer in the sideways shift, 0 to 255 (0: no sideways shift)"),
                WithTip(SliderValue("okres_y", "okres_y"),
                        "Waves across the layer in the up and down shift, 0 to 255"),
                WithTip(SliderValue("amplitude_x", "amplitude_x"),
                        "How far rows shift sideways, 0 to 255 (255: the layer's width)"),
                WithTip(SliderValue("amplitude_y", "amplitude_y"),
                        "How far columns shift up and down, 0 to 255 (255: the layer's height)")};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::DistortSine, {{"layer", target},
                                            {"amplitude_x", p.field("amplitude_x")},
                                            {"amplitude_y", p.field("amplitude_y")},
                                            {"okres_x", p.field("okres_x")},
                                            {"okres_y", p.field("okres_y")}});
  };
  return s;
}

PageDescription Offset() {
  PageDescription s;
  s.button = "Distort";
  // Both offsets are plain sliders with default ranges, recorded unchanged with the layer.
  s.controls = {LayerNumber(), SliderValue("offset_x", "offset_x"), SliderValue("offset_y", "offset_y")};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::DistortOffset, {{"layer", target},
                                              {"offset_x", p.field("offset_x")},
                                              {"offset_y", p.field("offset_y")}});
  };
  return s;
}

PageDescription Twirl() {
  PageDescription s;
  s.button = "Distort";
  // The radius starts at its maximum, 255, at position 100. The angle starts at 128, at position
  // 50.
  s.controls = {LayerNumber(), SliderValue("radius", "radius", 255, 100),
                SliderValue("angle", "angle", 128, 50)};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::DistortTwirl,
                      {{"layer", target}, {"radius", p.field("radius")}, {"angle", p.field("angle")}});
  };
  return s;
}

// One displacement axis of the map page: its strength, its map layer and the
// channel of the map layer that is read.
std::vector<Control> MapAxis(const QString& group, const QString& axis) {
  // The strength slider has no label of its own and joins the axis group. Its key becomes
  // "strength_x" or "strength_y".
  Control strength = SliderValue({}, "strength_" + axis);
  strength.group = group;
  // The channel radio buttons share the axis group, carry the caption "Channel:" and are stacked.
  // Their field holds the button index 0..3.
  Control channel = RadioChoice("channel_" + axis, {"R", "G", "B", "A"}, kOnClick, group, "Channel:");
  channel.stacked = true;
  // Within each axis group the controls appear in the order strength, map layer, channel. The map
  // layer previews on edit or spin.
  return {strength, LayerNumber(kOnEdit | kOnSpin, "Layer:", "map_" + axis, group), channel};
}

PageDescription Map() {
  PageDescription s;
  s.button = "Distort";
  // The distorted layer does not preview when edited. The map layers added below do.
  s.controls = {LayerNumber(kNoPreview, "Layer Distortowany:")};
  for (const Control& c : MapAxis("Map_DIstort_X", "x")) s.controls.push_back(c);
  for (const Control& c : MapAxis("Map_Distort_Y", "y")) s.controls.push_back(c);
  s.groupsInRow = true;
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::DistortMap,
                      {{"layer", target},
                       {"map_x", p.field("map_x")},
                       {"strength_x", p.field("strength_x")},
                       {"map_y", p.field("map_y")},
                       {"strength_y", p.field("strength_y")},
                       {"channels", p.field("channel_y") << 4 | p.field("channel_x")}});
  };
  // Only channels 0 to 3 have a button.
  s.load = [](OperationPage& p, const Record& r) {
    // The low nibble is x and everything above bit 3 is y. Example: 50 gives x = 2 and y = 3. Any
    // larger value is cut to 3, the last button, so 0x132 gives y = 0x13, which becomes 3.
    p.setField("channel_x", std::min(Operand(r, "channels") & 15, 3));
    p.setField("channel_y", std::min(Operand(r, "channels") >> 4, 3));
  };
  return s;
}

}  // namespace

// Each entry is a key, a tab index and a factory. The indices run 0..3 in the order listed.
std::vector<OperationPageEntry> DistortPages() {
  return {
      {"sine", 0, PageFactoryFor(Sine)},
      {"offset", 1, PageFactoryFor(Offset)},
      {"twirl", 2, PageFactoryFor(Twirl)},
      {"map", 3, PageFactoryFor(Map)},
  };
}

}  // namespace qgen::ui
