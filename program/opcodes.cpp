/*
 * Defines the opcode table, which maps each opcode byte to its user-visible name, its operand
 * layout and a function that runs it on an Engine, plus the helpers that work from that table.
 * Each opcode's operand list gives the kind, name and layer access of every operand in stream
 * order. fixedLength and textLengthOffset sum operand widths to size a record, EncodeRecord writes
 * the operands in that order with 16-bit values high byte first, and BuildRecord fills a Record
 * from operands given by name. OperandsInRange and LayersTouchedBy use the Layer, Channel and
 * MapChannels kinds and the access flags to check a record and to report the layers it reads and
 * writes. Lookup by byte indexes the table at opcode minus one, an order a static_assert checks at
 * compile time.
 */
#include "program/opcodes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "program/engine.h"

namespace qgen {
namespace {

using K = OperandKind;
// Short names for the access flags in the operand lists below. An operand listed without one keeps
// LayerAccess::None, so LayersTouchedBy skips it.
constexpr LayerAccess R = LayerAccess::Reads;
constexpr LayerAccess RW = LayerAccess::ReadsAndWrites;

// Each use declares a named constexpr array whose size follows from its initializer; the std::span
// in OpcodeInfo picks that size up, so no count is written by hand.
#define OPERANDS(id, ...) constexpr OperandInfo id[] = {__VA_ARGS__};

// The order of the operands here is their order in the record bytes and their index in
// Record::args. The execute functions in the table read them by that index, so reordering a list
// means changing its execute function too.
OPERANDS(kEnvirotment, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"size", K::Byte})
OPERANDS(kSub, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"lattice", K::Byte}, {"seed", K::Byte})
OPERANDS(kSine, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"periods_x", K::Byte},
         {"periods_y", K::Byte})
OPERANDS(kClear, {"layer", K::Layer, RW}, {"mask", K::Mask})
OPERANDS(kPerlin, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"octaves", K::Byte},
         {"multiplier", K::Byte}, {"seed", K::Byte})
OPERANDS(kCells, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"points", K::Byte},
         {"strength", K::Byte}, {"seed", K::Byte})
OPERANDS(kDistortSine, {"layer", K::Layer, RW}, {"amplitude_x", K::Byte}, {"amplitude_y", K::Byte},
         {"okres_x", K::Byte}, {"okres_y", K::Byte})
OPERANDS(kOffset, {"layer", K::Layer, RW}, {"offset_x", K::Byte}, {"offset_y", K::Byte})
OPERANDS(kTwirl, {"layer", K::Layer, RW}, {"radius", K::Byte}, {"angle", K::Byte})
OPERANDS(kDistortMap, {"layer", K::Layer, RW}, {"map_x", K::Layer, R}, {"strength_x", K::Byte},
         {"map_y", K::Layer, R}, {"strength_y", K::Byte}, {"channels", K::MapChannels})
OPERANDS(kPair, {"destination", K::Layer, RW}, {"source", K::Layer, R}, {"pairs", K::PairMask})
OPERANDS(kShade, {"destination", K::Layer, RW}, {"source", K::Layer, R}, {"channel", K::Channel})
OPERANDS(kSinus, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"okres", K::Byte})
OPERANDS(kScale, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"low", K::SignedWord},
         {"high", K::SignedWord})
OPERANDS(kEmboss, {"layer", K::Layer, RW}, {"emboss", K::Byte})
OPERANDS(kHsv, {"layer", K::Layer, RW}, {"hue", K::Byte}, {"saturation", K::Byte})
OPERANDS(kMapHsv, {"layer", K::Layer, RW}, {"hue_layer", K::Layer, R}, {"hue_channel", K::Channel},
         {"saturation_layer", K::Layer, R}, {"saturation_channel", K::Channel})
OPERANDS(kBlur, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"matrix", K::Byte},
         {"iterations", K::Byte})
OPERANDS(kColorize, {"layer", K::Layer, RW}, {"channel", K::Channel}, {"r1", K::Byte},
         {"g1", K::Byte}, {"b1", K::Byte}, {"r2", K::Byte}, {"g2", K::Byte}, {"b2", K::Byte})
// The last byte packs the distance (bits 2..7) and the direction channel (bits 0..1).
OPERANDS(kDirect, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"source", K::Layer, R},
         {"distance_channel", K::Byte})
OPERANDS(kSelectObject, {"object", K::Word})
OPERANDS(kSphere, {"segments", K::Byte}, {"radius", K::Byte})
OPERANDS(kText, {"layer", K::Layer, RW}, {"mask", K::Mask}, {"text", K::Text}, {"size", K::Byte},
         {"font", K::Byte})

#undef OPERANDS

using Args = const Record&;

// Each execute function is a lambda without captures, so it converts to the plain function pointer
// in OpcodeInfo. Operands are passed by index: object/select stores its word in the engine's
// currentObject, which object/sphere then reads, and create/text passes r.text in place of slot 2,
// which only holds the text length.
constexpr OpcodeInfo kOpcodes[] = {
    {OpcodeByte(Opcode::CreateEnvirotment), "create/envirotment", kEnvirotment,
     [](Engine& e, Args r) { e.layers.GenerateEnvirotment(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::CreateSub), "create/sub", kSub,
     [](Engine& e, Args r) { e.layers.GenerateSub(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {OpcodeByte(Opcode::CreateSine), "create/sine", kSine,
     [](Engine& e, Args r) { e.layers.GenerateSine(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {OpcodeByte(Opcode::CreateClear), "create/clear", kClear, [](Engine& e, Args r) { e.layers.ClearLayer(r.byte(0), r.byte(1)); }},
    {OpcodeByte(Opcode::CreatePerlin), "create/perlin", kPerlin,
     [](Engine& e, Args r) {
       e.layers.GeneratePerlin(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4));
     }},
    {OpcodeByte(Opcode::CreateCells), "create/cells", kCells,
     [](Engine& e, Args r) {
       e.layers.GenerateCells(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4));
     }},
    {OpcodeByte(Opcode::DistortSine), "distort/sine", kDistortSine,
     [](Engine& e, Args r) {
       e.layers.DistortSine(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4));
     }},
    {OpcodeByte(Opcode::DistortOffset), "distort/offset", kOffset,
     [](Engine& e, Args r) { e.layers.DistortOffset(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::DistortTwirl), "distort/twirl", kTwirl,
     [](Engine& e, Args r) { e.layers.DistortTwirl(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::DistortMap), "distort/map", kDistortMap,
     [](Engine& e, Args r) {
       // The channels byte goes through whole; OperandsInRange checks both of its nibbles before a
       // record counts as in range.
       e.layers.DistortMap(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4), r.byte(5));
     }},
    {OpcodeByte(Opcode::LayerMul), "layer/mul", kPair,
     [](Engine& e, Args r) { e.layers.MulChannels(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::LayerAdd), "layer/add", kPair,
     [](Engine& e, Args r) { e.layers.AddChannels(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::LayerCopy), "layer/copy", kPair,
     [](Engine& e, Args r) { e.layers.CopyChannels(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::LayerShade), "layer/shade", kShade,
     [](Engine& e, Args r) { e.layers.ShadeLayer(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::ColorSinus), "color/sinus", kSinus,
     [](Engine& e, Args r) { e.layers.ColorSinus(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::ColorScale), "color/scale", kScale,
     [](Engine& e, Args r) {
       // low and high are read as two's complement, so a stored 0xFFFF arrives as -1 and 0x0064 as
       // 100.
       e.layers.ColorScale(r.byte(0), r.byte(1), r.signedWord(2), r.signedWord(3));
     }},
    {OpcodeByte(Opcode::ColorEmboss), "color/emboss", kEmboss, [](Engine& e, Args r) { e.layers.ColorEmboss(r.byte(0), r.byte(1)); }},
    {OpcodeByte(Opcode::ColorHsv), "color/hsv", kHsv,
     [](Engine& e, Args r) { e.layers.ColorHsv(r.byte(0), r.byte(1), r.byte(2)); }},
    {OpcodeByte(Opcode::ColorMapHsv), "color/map_hsv", kMapHsv,
     [](Engine& e, Args r) {
       e.layers.ColorMapHsv(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4));
     }},
    {OpcodeByte(Opcode::BlursNormal), "blurs/normal", kBlur,
     [](Engine& e, Args r) { e.layers.BlurNormal(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {OpcodeByte(Opcode::ColorColorize), "color/colorize", kColorize,
     [](Engine& e, Args r) {
       e.layers.ColorizeLayer(r.byte(0), r.byte(1), r.byte(2), r.byte(3), r.byte(4), r.byte(5),
                              r.byte(6), r.byte(7));
     }},
    {OpcodeByte(Opcode::BlursMedian), "blurs/median", kBlur,
     [](Engine& e, Args r) { e.layers.BlurMedian(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {OpcodeByte(Opcode::BlursDirect), "blurs/direct", kDirect,
     [](Engine& e, Args r) { e.layers.BlurDirect(r.byte(0), r.byte(1), r.byte(2), r.byte(3)); }},
    {OpcodeByte(Opcode::ObjectSelect), "object/select", kSelectObject, [](Engine& e, Args r) { e.currentObject = r.word(0); }},
    {OpcodeByte(Opcode::ObjectSphere), "object/sphere", kSphere,
     [](Engine& e, Args r) { e.objects.BuildSphere(e.currentObject, r.byte(0), r.byte(1)); }},
    {OpcodeByte(Opcode::CreateText), "create/text", kText,
     [](Engine& e, Args r) { e.layers.RenderText(r.byte(0), r.byte(1), r.text, r.byte(3), r.byte(4)); }},
};

// Entry i must hold opcode i + 1 (create/perlin, opcode 5, sits at index 4), and the table must
// end at the last Opcode. FindOpcode and InfoOf rely on this to index without searching.
constexpr bool InOpcodeOrder() {
  for (size_t i = 0; i < std::size(kOpcodes); ++i)
    if (kOpcodes[i].opcode != i + 1) return false;
  return std::size(kOpcodes) == OpcodeByte(Opcode::CreateText);
}
static_assert(InOpcodeOrder(), "the table holds opcode n at index n - 1, up to the last Opcode");

}  // namespace

// Counts one byte for the opcode plus each operand's width; a Text operand counts only its 2-byte
// length, so the text itself is not included. For create/text: 1 + layer 1 + mask 1 + text 2 +
// size 1 + font 1 = 7.
int OpcodeInfo::fixedLength() const {
  int length = 1;
  for (const OperandInfo& op : operands) length += OperandWidth(op.kind);
  return length;
}

// Returns the first Text operand's position in the operand list; create/text gives 2.
int OpcodeInfo::textOperand() const {
  for (size_t i = 0; i < operands.size(); ++i)
    if (operands[i].kind == OperandKind::Text) return static_cast<int>(i);
  return -1;
}

// Adds widths until the Text operand is reached, counting from the opcode byte at offset 0. For
// create/text: 1 + layer 1 + mask 1 = 3, so the length is in bytes 3 and 4 and the text starts at
// 5.
int OpcodeInfo::textLengthOffset() const {
  int offset = 1;
  for (const OperandInfo& op : operands) {
    if (op.kind == OperandKind::Text) return offset;
    offset += OperandWidth(op.kind);
  }
  return -1;
}

// The span views the static table itself.
std::span<const OpcodeInfo> Opcodes() { return kOpcodes; }

const OpcodeInfo* FindOpcode(uint8_t opcode) {
  // Byte 0 and any byte past the table size have no entry; every other byte maps straight to its
  // index by the order asserted above.
  if (opcode < 1 || opcode > std::size(kOpcodes)) return nullptr;
  return &kOpcodes[opcode - 1];
}

// A linear scan with an exact match on the full name, such as "create/cells"; unknown names give
// nullptr.
const OpcodeInfo* FindOpcode(std::string_view name) {
  for (const OpcodeInfo& info : kOpcodes)
    if (info.name == name) return &info;
  return nullptr;
}

// Indexes by the enum's byte with no search, relying on the asserted table order.
const OpcodeInfo& InfoOf(Opcode opcode) { return kOpcodes[OpcodeByte(opcode) - 1]; }

// Exact match on the operand's name as listed in the table; the first match wins.
int OperandIndex(const OpcodeInfo& info, std::string_view name) {
  for (size_t i = 0; i < info.operands.size(); ++i)
    if (info.operands[i].name == name) return static_cast<int>(i);
  return -1;
}

namespace {

// Why `given` cannot be operand `index` of `info`, or "".
std::string OperandError(const OpcodeInfo& info, int index, const NamedOperand& given) {
  // A negative index means OperandIndex found no such name. The message lists every operand the
  // opcode has, for example: create/clear has no operand "size" (its operands: layer, mask).
  if (index < 0) {
    std::string names;
    for (const OperandInfo& op : info.operands) names += (names.empty() ? "" : ", ") + std::string(op.name);
    return std::string(info.name) + " has no operand \"" + std::string(given.name) + "\" (its operands: " +
           names + ")";
  }
  const std::string where = std::string(info.name) + " operand \"" + std::string(given.name) + "\"";
  // The kind in the table must match the form the operand was given in: text for the Text operand,
  // a number for every other.
  const bool isText = info.operands[index].kind == OperandKind::Text;
  if (isText && !given.isText) return where + " takes text, not a number";
  if (!isText && given.isText) return where + " takes a number, not text";
  // The record stores the text length in two bytes, so 65535 is the largest length it can hold.
  if (given.text.size() > 65535) return where + ": a text holds at most 65535 bytes";
  return {};
}

}  // namespace

// Fills the record one named operand at a time, stopping at the first refusal with only the error
// set. All operands must be checked first; the missing-name pass can only run once every given
// name has been seen.
BuiltRecord BuildRecord(Opcode opcode, std::initializer_list<NamedOperand> operands) {
  const OpcodeInfo& info = InfoOf(opcode);
  BuiltRecord built;
  Record& r = built.record;
  r.opcode = info.opcode;
  // One flag per args slot (eight), indexed by operand position, marks which operands have been
  // given.
  std::array<bool, std::tuple_size_v<decltype(r.args)>> given{};
  for (const NamedOperand& operand : operands) {
    const int index = OperandIndex(info, operand.name);
    // An unknown name (index -1) is refused here, before given[index] is used.
    if (std::string error = OperandError(info, index, operand); !error.empty()) {
      built.error = std::move(error);
      return built;
    }
    if (given[index]) {
      built.error = std::string(info.name) + " operand \"" + std::string(operand.name) + "\" is given twice";
      return built;
    }
    given[index] = true;
    if (operand.isText) {
      r.text.assign(operand.text);
      // The text's slot holds its length, which EncodeRecord does not read; it writes the length
      // from text.size().
      r.args[index] = static_cast<int32_t>(r.text.size());
    } else {
      // Numbers keep only the bits their width stores: -1 for a SignedWord becomes 65535, and 300
      // for a Byte becomes 44 (300 & 0xFF).
      r.args[index] = OperandWidth(info.operands[index].kind) == 2 ? (operand.value & 0xFFFF)
                                                                   : (operand.value & 0xFF);
    }
  }
  // Runs after every given operand has been placed, so the first operand left unset is the one
  // reported.
  for (size_t i = 0; i < info.operands.size(); ++i)
    if (!given[i]) {
      built.error = std::string(info.name) + " operand \"" + std::string(info.operands[i].name) + "\" is missing";
      return built;
    }
  return built;
}

Record MakeRecord(Opcode opcode, std::initializer_list<NamedOperand> operands) {
  BuiltRecord built = BuildRecord(opcode, operands);
  // A refused build is treated as a programming error: the message goes to stderr and the process
  // stops.
  if (!built) {
    std::fprintf(stderr, "MakeRecord: %s\n", built.error.c_str());
    std::abort();
  }
  return std::move(built.record);
}

std::vector<uint8_t> EncodeRecord(const Record& record) {
  std::vector<uint8_t> bytes{record.opcode};
  const OpcodeInfo* info = FindOpcode(record.opcode);
  // A byte with no table entry encodes as itself alone, the one-byte length RecordLengthOf gives
  // such a byte.
  if (!info) return bytes;
  for (size_t i = 0; i < info->operands.size(); ++i) {
    const OperandKind kind = info->operands[i].kind;
    if (kind == OperandKind::Text) {
      const size_t n = record.text.size();
      // The 16-bit length goes high byte first, then the text bytes themselves.
      bytes.push_back(static_cast<uint8_t>(n >> 8));
      bytes.push_back(static_cast<uint8_t>(n & 0xFF));
      bytes.insert(bytes.end(), record.text.begin(), record.text.end());
    } else if (OperandWidth(kind) == 2) {
      // The slot is truncated to 16 bits and written high byte first, so -1 becomes FF FF.
      const uint16_t v = static_cast<uint16_t>(record.args[i]);
      bytes.push_back(static_cast<uint8_t>(v >> 8));
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    } else {
      bytes.push_back(static_cast<uint8_t>(record.args[i]));
    }
  }
  return bytes;
}

// Checks only the kinds that name something: Layer must be below layerCount, Channel at most 3,
// and each nibble of MapChannels at most 3. Every other kind passes with any value. An unknown
// opcode fails.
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
        // For example 0x21 (X channel 1, Y channel 2) passes, while 0x14 fails on its low nibble
        // 4.
        if ((v & 15) > 3 || (v >> 4) > 3) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

LayersTouched LayersTouchedBy(const Record& record, int layerCount) {
  static_assert(LayerSet::kLayerCount <= 64, "a layer is one bit of a 64-bit mask");
  LayersTouched touched;
  // Capping the layer count at 64 keeps every shift below within the 64-bit masks. A record that
  // fails the check touches no layer, and passing it also guarantees a known opcode for the lookup
  // that follows.
  if (!OperandsInRange(record, std::min(layerCount, 64))) return touched;
  const OpcodeInfo& info = *FindOpcode(record.opcode);
  for (size_t i = 0; i < info.operands.size(); ++i) {
    const auto access = static_cast<uint8_t>(info.operands[i].access);
    // Operands without layer access, including every non-Layer operand, contribute nothing.
    if (access == 0) continue;
    // Each layer operand sets its own bit. layer/copy with destination 2 and source 5 gives reads
    // 0x24 (bits 2 and 5, since the destination is read and written) and writes 0x04.
    const uint64_t layer = uint64_t{1} << record.args[i];
    if (access & static_cast<uint8_t>(LayerAccess::Reads)) touched.reads |= layer;
    if (access & static_cast<uint8_t>(LayerAccess::Writes)) touched.writes |= layer;
  }
  return touched;
}

}  // namespace qgen
