// The "layer" category: operations that combine one layer with another.
#include "ui/operation_page.h"
#include "ui/pages.h"

namespace qgen::ui {
namespace {

const QString kDestination = QStringLiteral("Layer docelowy");
const QString kSource = QStringLiteral("Layer zrodlowy");
const QString kCopyHint =
    QStringLiteral("uwaga: kopiuje kanaly w kolejnosci od gory az do ostatniego w docelowym");

// The source layer of a record working on `target`. A preview works on a
// copy of the destination in layer 63; when the source is the destination
// itself it reads that copy too, so the preview shows what the commit, which
// works in place, will give.
int SourceFor(const OperationPage& p, int target) {
  const int source = p.field("source");
  return source == p.field("destination") ? target : source;
}

// Both layers, each with the edit and the spin; only the destination's edit
// does not preview.
std::vector<Control> Layers() {
  return {LayerNumber(kOnSpin, "Layer:", "destination", kDestination),
          LayerNumber(kOnEdit | kOnSpin, "Layer:", "source", kSource)};
}

// add, copy and mul: the destination's channels (high nibble) take the
// source's channels (low nibble) in order.
PageDescription PairPage(Opcode opcode, QString button, QString hint) {
  PageDescription s;
  s.button = std::move(button);
  s.targetKey = "destination";
  s.groupsInRow = true;
  const std::vector<Control> layers = Layers();
  s.controls = {layers[0], ChannelBoxes(kOnClick, "destination_mask", kDestination),
                layers[1], ChannelBoxes(kOnClick, "source_mask", kSource), HintText(std::move(hint))};
  s.record = [opcode](const OperationPage& p, int target) {
    return MakeRecord(opcode, {{"destination", target},
                               {"source", SourceFor(p, target)},
                               {"pairs", p.field("destination_mask") << 4 | p.field("source_mask")}});
  };
  s.load = [](OperationPage& p, const Record& r) {
    p.setField("destination_mask", Operand(r, "pairs") >> 4);
    p.setField("source_mask", Operand(r, "pairs") & 15);
  };
  return s;
}

PageDescription Add() {
  return PairPage(Opcode::LayerAdd, "Add",
                  "uwaga: dodaje kanaly w kolejnosci od gory az do ostatniego w docelowym");
}
PageDescription Copy() { return PairPage(Opcode::LayerCopy, "Copy", kCopyHint); }
PageDescription Mul() {
  return PairPage(Opcode::LayerMul, "Mul", "uwaga: mnozy kanaly w kolejnosci od gory az do ostatniego w docelowym");
}

PageDescription Shade() {
  PageDescription s;
  s.button = "Shade";
  s.targetKey = "destination";
  s.groupsInRow = true;
  Control channel = RadioChoice("channel", {"R", "G", "B", "A"}, kOnClick, kSource, "Channel:");
  channel.stacked = true;
  const std::vector<Control> layers = Layers();
  s.controls = {layers[0], layers[1], channel, HintText(kCopyHint)};
  s.record = [](const OperationPage& p, int target) {
    return MakeRecord(Opcode::LayerShade, {{"destination", target},
                                           {"source", SourceFor(p, target)},
                                           {"channel", p.field("channel")}});
  };
  return s;
}

}  // namespace

std::vector<OperationPageEntry> LayerPages() {
  return {
      {"add", 0, PageFactoryFor(Add)},
      {"copy", 1, PageFactoryFor(Copy)},
      {"mul", 2, PageFactoryFor(Mul)},
      {"shade", 3, PageFactoryFor(Shade)},
  };
}

}  // namespace qgen::ui
