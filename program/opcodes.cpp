#include "program/opcodes.h"

#include "program/engine.h"

namespace qgen {
namespace {

using K = OperandKind;

#define OPERANDS(id, ...) constexpr OperandInfo id[] = {__VA_ARGS__};

OPERANDS(kEnvirotment, {"layer", K::Layer}, {"mask", K::Mask}, {"size", K::Byte})
OPERANDS(kSub, {"layer", K::Layer}, {"mask", K::Mask}, {"lattice", K::Byte}, {"seed", K::Byte})
OPERANDS(kSine, {"layer", K::Layer}, {"mask", K::Mask}, {"periods_x", K::Byte},
         {"periods_y", K::Byte})
OPERANDS(kClear, {"layer", K::Layer}, {"mask", K::Mask})
OPERANDS(kPerlin, {"layer", K::Layer}, {"mask", K::Mask}, {"octaves", K::Byte},
         {"multiplier", K::Byte}, {"seed", K::Byte})
OPERANDS(kCells, {"layer", K::Layer}, {"mask", K::Mask}, {"points", K::Byte},
         {"strength", K::Byte}, {"seed", K::Byte})
OPERANDS(kDistortSine, {"layer", K::Layer}, {"amplitude_x", K::Byte}, {"amplitude_y", K::Byte},
         {"okres_x", K::Byte}, {"okres_y", K::Byte})
OPERANDS(kOffset, {"layer", K::Layer}, {"offset_x", K::Byte}, {"offset_y", K::Byte})
OPERANDS(kTwirl, {"layer", K::Layer}, {"radius", K::Byte}, {"angle", K::Byte})
OPERANDS(kDistortMap, {"layer", K::Layer}, {"map_x", K::Layer}, {"strength_x", K::Byte},
         {"map_y", K::Layer}, {"strength_y", K::Byte}, {"channels", K::MapChannels})
OPERANDS(kPair, {"destination", K::Layer}, {"source", K::Layer}, {"pairs", K::PairMask})
OPERANDS(kShade, {"destination", K::Layer}, {"source", K::Layer}, {"channel", K::Channel})
OPERANDS(kSinus, {"layer", K::Layer}, {"mask", K::Mask}, {"okres", K::Byte})
OPERANDS(kScale, {"layer", K::Layer}, {"mask", K::Mask}, {"low", K::SignedWord},
         {"high", K::SignedWord})
OPERANDS(kEmboss, {"layer", K::Layer}, {"emboss", K::Byte})
OPERANDS(kHsv, {"layer", K::Layer}, {"hue", K::Byte}, {"saturation", K::Byte})
OPERANDS(kMapHsv, {"layer", K::Layer}, {"hue_layer", K::Layer}, {"hue_channel", K::Channel},
         {"saturation_layer", K::Layer}, {"saturation_channel", K::Channel})
OPERANDS(kBlur, {"layer", K::Layer}, {"mask", K::Mask}, {"matrix", K::Byte},
         {"iterations", K::Byte})
OPERANDS(kColorize, {"layer", K::Layer}, {"channel", K::Channel}, {"r1", K::Byte}, {"g1", K::Byte},
         {"b1", K::Byte}, {"r2", K::Byte}, {"g2", K::Byte}, {"b2", K::Byte})
// The last byte packs the distance (bits 2..7) and the direction channel (bits 0..1).
OPERANDS(kDirect, {"layer", K::Layer}, {"mask", K::Mask}, {"source", K::Layer},
         {"distance_channel", K::Byte})
OPERANDS(kSelectObject, {"object", K::Word})
OPERANDS(kSphere, {"segments", K::Byte}, {"radius", K::Byte})
OPERANDS(kText, {"layer", K::Layer}, {"mask", K::Mask}, {"text", K::Text}, {"size", K::Byte},
         {"font", K::Byte})

#undef OPERANDS

using R = const Record&;

const OpcodeInfo kOpcodes[] = {
    {1, "create/envirotment", kEnvirotment,
     [](Engine& e, R r) { e.layers.GenerateEnvirotment(r.byte(0), r.byte(1), r.byte(2)); }},
    {2, "create/sub", kSub,
     [](Engine& e, R r) { e.layers.GenerateSub(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {3, "create/sine", kSine,
     [](Engine& e, R r) { e.layers.GenerateSine(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {4, "create/clear", kClear, [](Engine& e, R r) { e.layers.ClearLayer(r.byte(0), r.byte(1)); }},
    {5, "create/perlin", kPerlin,
     [](Engine& e, R r) {
       e.layers.GeneratePerlin(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4));
     }},
    {6, "create/cells", kCells,
     [](Engine& e, R r) {
       e.layers.GenerateCells(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4));
     }},
    {7, "distort/sine", kDistortSine,
     [](Engine& e, R r) {
       e.layers.DistortSine(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4));
     }},
    {8, "distort/offset", kOffset,
     [](Engine& e, R r) { e.layers.DistortOffset(r.byte(0), r.byte(1), r.byte(2)); }},
    {9, "distort/twirl", kTwirl,
     [](Engine& e, R r) { e.layers.DistortTwirl(r.byte(0), r.byte(1), r.byte(2)); }},
    {10, "distort/map", kDistortMap,
     [](Engine& e, R r) {
       e.layers.DistortMap(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4), r.byte(5));
     }},
    {11, "layer/mul", kPair,
     [](Engine& e, R r) { e.layers.MulChannels(r.byte(0), r.byte(1), r.byte(2)); }},
    {12, "layer/add", kPair,
     [](Engine& e, R r) { e.layers.AddChannels(r.byte(0), r.byte(1), r.byte(2)); }},
    {13, "layer/copy", kPair,
     [](Engine& e, R r) { e.layers.CopyChannels(r.byte(0), r.byte(1), r.byte(2)); }},
    {14, "layer/shade", kShade,
     [](Engine& e, R r) { e.layers.ShadeLayer(r.byte(0), r.byte(1), r.byte(2)); }},
    {15, "color/sinus", kSinus,
     [](Engine& e, R r) { e.layers.ColorSinus(r.byte(0), r.byte(1), r.byte(2)); }},
    {16, "color/scale", kScale,
     [](Engine& e, R r) {
       e.layers.ColorScale(r.byte(0), r.byte(1), r.signedWord(2), r.signedWord(3));
     }},
    {17, "color/emboss", kEmboss, [](Engine& e, R r) { e.layers.ColorEmboss(r.byte(0), r.byte(1)); }},
    {18, "color/hsv", kHsv,
     [](Engine& e, R r) { e.layers.ColorHsv(r.byte(0), r.byte(1), r.byte(2)); }},
    {19, "color/map_hsv", kMapHsv,
     [](Engine& e, R r) {
       e.layers.ColorMapHsv(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4));
     }},
    {20, "blurs/normal", kBlur,
     [](Engine& e, R r) { e.layers.BlurNormal(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {21, "color/colorize", kColorize,
     [](Engine& e, R r) {
       e.layers.ColorizeLayer(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4), r.byte(5),
                              r.byte(6), r.byte(7));
     }},
    {22, "blurs/median", kBlur,
     [](Engine& e, R r) { e.layers.BlurMedian(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {23, "blurs/direct", kDirect,
     [](Engine& e, R r) { e.layers.BlurDirect(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {24, "object/select", kSelectObject, [](Engine& e, R r) { e.currentObject = r.word(0); }},
    {25, "object/sphere", kSphere,
     [](Engine& e, R r) { e.objects.BuildSphere(e.currentObject, r.byte(0), r.byte(1)); }},
    {26, "create/text", kText,
     [](Engine& e, R r) { e.layers.RenderText(r.byte(0), r.byte(1), r.text, r.byte(3), r.byte(4)); }},
};

}  // namespace

int OpcodeInfo::fixedLength() const {
  int length = 1;
  for (const OperandInfo& op : operands) length += OperandWidth(op.kind);
  return length;
}

int OpcodeInfo::textOperand() const {
  for (size_t i = 0; i < operands.size(); ++i)
    if (operands[i].kind == OperandKind::Text) return static_cast<int>(i);
  return -1;
}

int OpcodeInfo::textLengthOffset() const {
  int offset = 1;
  for (const OperandInfo& op : operands) {
    if (op.kind == OperandKind::Text) return offset;
    offset += OperandWidth(op.kind);
  }
  return -1;
}

std::span<const OpcodeInfo> Opcodes() { return kOpcodes; }

const OpcodeInfo* FindOpcode(uint8_t opcode) {
  if (opcode < 1 || opcode > std::size(kOpcodes)) return nullptr;
  return &kOpcodes[opcode - 1];
}

const OpcodeInfo* FindOpcode(std::string_view name) {
  for (const OpcodeInfo& info : kOpcodes)
    if (info.name == name) return &info;
  return nullptr;
}

Record MakeRecord(uint8_t opcode, std::initializer_list<int32_t> values, std::string_view text) {
  Record r;
  r.opcode = opcode;
  const OpcodeInfo* info = FindOpcode(opcode);
  const int textIndex = info ? info->textOperand() : -1;
  size_t slot = 0;
  for (int32_t v : values) {
    if (static_cast<int>(slot) == textIndex) ++slot;
    if (!info || slot >= info->operands.size()) break;
    r.args[slot] = OperandWidth(info->operands[slot].kind) == 2 ? (v & 0xFFFF) : (v & 0xFF);
    ++slot;
  }
  if (textIndex >= 0) {
    r.text.assign(text.substr(0, 65535));
    r.args[textIndex] = static_cast<int32_t>(r.text.size());
  }
  return r;
}

std::vector<uint8_t> EncodeRecord(const Record& record) {
  std::vector<uint8_t> bytes{record.opcode};
  const OpcodeInfo* info = FindOpcode(record.opcode);
  if (!info) return bytes;
  for (size_t i = 0; i < info->operands.size(); ++i) {
    const OperandKind kind = info->operands[i].kind;
    if (kind == OperandKind::Text) {
      const size_t n = record.text.size();
      bytes.push_back(static_cast<uint8_t>(n >> 8));
      bytes.push_back(static_cast<uint8_t>(n & 0xFF));
      bytes.insert(bytes.end(), record.text.begin(), record.text.end());
    } else if (OperandWidth(kind) == 2) {
      const uint16_t v = static_cast<uint16_t>(record.args[i]);
      bytes.push_back(static_cast<uint8_t>(v >> 8));
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    } else {
      bytes.push_back(static_cast<uint8_t>(record.args[i]));
    }
  }
  return bytes;
}

bool OperandsInRange(const Record& record, int layerCount) {
  const OpcodeInfo* info = FindOpcode(record.opcode);
  if (!info) return false;
  for (size_t i = 0; i < info->operands.size(); ++i) {
    const int v = record.args[i];
    switch (info->operands[i].kind) {
      case OperandKind::Layer:
        if (v >= layerCount) return false;
        break;
      case OperandKind::Channel:
        if (v > 3) return false;
        break;
      case OperandKind::MapChannels:
        if ((v & 15) > 3 || (v >> 4) > 3) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace qgen
