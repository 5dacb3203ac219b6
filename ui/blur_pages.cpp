// The "blurs" category.
#include <algorithm>

#include "ui/operation_page.h"
#include "ui/pages.h"

namespace qgen::ui {
namespace {

// normal and median share their page; every field starts at 0, so a default
// Render records 0 iterations and changes nothing.
PageDescription Window(Opcode opcode) {
  PageDescription s;
  // Both blurs take the layer's channel mask, a window radius and an iteration count.
  s.controls = {ChannelBoxes(), LayerNumber(),
                WithTip(NumberValue("matrix", "matrix", 0, 255, 0),
                        "Window radius in pixels, 0 to 255: the window is 2 x radius + 1 wide"),
                WithTip(NumberValue("interation", "iterations", 0, 255, 0),
                        "How many times the blur runs, 0 to 255 (0 changes nothing)")};
  // target is the layer the record is made for, and the other operands come from the page's
  // fields.
  s.record = [opcode](const OperationPage& p, int target) {
    return MakeRecord(opcode, {{"layer", target},
                               {"mask", p.field("mask")},
                               {"matrix", p.field("matrix")},
                               {"iterations", p.field("iterations")}});
  };
  return s;
}
PageDescription Normal() { return Window(Opcode::BlursNormal); }
PageDescription Median() { return Window(Opcode::BlursMedian); }

PageDescription Direct() {
  PageDescription s;
  s.controls = {ChannelBoxes(),
                LayerNumber(),
                WithTip(NumberValue("distance", "distance", 1, 63, 1),
                        "Pixels averaged along the direction the source channel gives, 1 to 63"),
                LayerNumber(kNoPreview, "Layer:", "source", "Dane zrodlowe"),
                RadioChoice("channel", {"R", "G", "B", "A"}, kOnClick, "Dane zrodlowe"),
                HintText("Beta version - stabilne dzialanie przypadkowe")};
  // Distance and channel share one operand as distance x 4 + channel. Distance 5 with channel B
  // (2) gives 22, and the largest, 63 x 4 + 3, gives 255.
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::BlursDirect,
                      {{"layer", target},
                       {"mask", p.field("mask")},
                       {"source", p.field("source")},
                       {"distance_channel", p.field("distance") * 4 + p.field("channel")}});
  };
  s.load = [](OperationPage& p, const Record& r) {
    const int packed = Operand(r, "distance_channel");
    // Unpacking reverses it: 22 / 4 = 5 and 22 % 4 = 2. A loaded distance of 0 is raised to 1, the
    // field's minimum.
    p.setField("distance", std::clamp(packed / 4, 1, 63));
    p.setField("channel", packed % 4);
  };
  // Preview is refused while distance is 0, a value outside its field's range of 1 to 63.
  s.canPreview = [](const OperationPage& p) { return p.field("distance") != 0; };
  return s;
}

}  // namespace

std::vector<OperationPageEntry> BlurPages() {
  return {
      {"normal", 0, PageFactoryFor(Normal)},
      {"median", 1, PageFactoryFor(Median)},
      {"direct", 2, PageFactoryFor(Direct)},
  };
}

}  // namespace qgen::ui
