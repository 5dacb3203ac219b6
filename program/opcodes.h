#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qgen {

class Engine;

// The operations of the stream format, named after their entries in the
// opcode table ("create/perlin" is CreatePerlin); the value is the opcode byte.
enum class Opcode : uint8_t {
  CreateEnvirotment = 1,
  CreateSub = 2,
  CreateSine = 3,
  CreateClear = 4,
  CreatePerlin = 5,
  CreateCells = 6,
  DistortSine = 7,
  DistortOffset = 8,
  DistortTwirl = 9,
  DistortMap = 10,
  LayerMul = 11,
  LayerAdd = 12,
  LayerCopy = 13,
  LayerShade = 14,
  ColorSinus = 15,
  ColorScale = 16,
  ColorEmboss = 17,
  ColorHsv = 18,
  ColorMapHsv = 19,
  BlursNormal = 20,
  ColorColorize = 21,
  BlursMedian = 22,
  BlursDirect = 23,
  ObjectSelect = 24,
  ObjectSphere = 25,
  CreateText = 26,
};

inline constexpr uint8_t OpcodeByte(Opcode opcode) { return static_cast<uint8_t>(opcode); }

// What an operand is; decides its width in the record, how it is checked
// before the operation runs and how it is shown.
enum class OperandKind : uint8_t {
  Layer,        // byte; only 0..63 name a layer
  Mask,         // byte; ChannelMask
  PairMask,     // byte; destination mask in the high nibble, source in the low
  Channel,      // byte; only 0..3 name a channel
  MapChannels,  // byte; X channel in the low nibble, Y channel in the high, each 0..3
  Byte,         // byte; any value
  Word,         // 16-bit, high byte first, 0..65535
  SignedWord,   // 16-bit, high byte first, two's complement
  Text,         // 16-bit length n, high byte first, then n bytes
};

// What an operation does with the layer a Layer operand names. A masked or
// in-place operation reads and writes its target (the channels it leaves
// keep what they held); sources and maps are read.
enum class LayerAccess : uint8_t {
  None = 0,  // not a layer operand
  Reads = 1,
  Writes = 2,
  ReadsAndWrites = Reads | Writes,
};

struct OperandInfo {
  std::string_view name;
  OperandKind kind;
  LayerAccess access = LayerAccess::None;
};

// One decoded record. args[i] is the value of operand i in stream order; the
// text operand's slot holds the text length and the bytes are in `text`.
struct Record {
  uint8_t opcode = 0;
  std::array<int32_t, 8> args{};
  std::string text;

  uint8_t byte(int i) const { return static_cast<uint8_t>(args[i]); }
  uint16_t word(int i) const { return static_cast<uint16_t>(args[i]); }
  int16_t signedWord(int i) const { return static_cast<int16_t>(static_cast<uint16_t>(args[i])); }
};

struct OpcodeInfo {
  uint8_t opcode;
  std::string_view name;  // category/tab as the user sees it, e.g. "create/cells"
  std::span<const OperandInfo> operands;
  void (*execute)(Engine&, const Record&);

  // Record length with an empty text, opcode byte included.
  int fixedLength() const;
  // Offset of the 16-bit text length from the opcode, or -1 without text.
  int textLengthOffset() const;
  int textOperand() const;  // index of the text operand, or -1
};

// The opcode table: every opcode of the stream format, in opcode order.
std::span<const OpcodeInfo> Opcodes();
// The entry of an opcode, or nullptr for a byte that is no opcode (0, 27..255).
const OpcodeInfo* FindOpcode(uint8_t opcode);
const OpcodeInfo* FindOpcode(std::string_view name);
const OpcodeInfo& InfoOf(Opcode opcode);
// The index of the operand called `name`, or -1.
int OperandIndex(const OpcodeInfo& info, std::string_view name);

inline constexpr int OperandWidth(OperandKind kind) {
  return kind == OperandKind::Word || kind == OperandKind::SignedWord || kind == OperandKind::Text
             ? 2
             : 1;
}

// Length of the record that starts with `opcode`; byteAt(k) is the byte at
// offset k after the record's start (zero past the end of the data).
template <typename ByteAt>
int64_t RecordLengthOf(uint8_t opcode, ByteAt byteAt) {
  const OpcodeInfo* info = FindOpcode(opcode);
  if (!info) return 1;
  int64_t length = info->fixedLength();
  const int offset = info->textLengthOffset();
  if (offset >= 0) length += byteAt(offset) * 256 + byteAt(offset + 1);
  return length;
}

// Decodes the record at the start of the data that byteAt reads.
template <typename ByteAt>
Record DecodeRecordWith(const OpcodeInfo& info, ByteAt byteAt) {
  Record r;
  r.opcode = info.opcode;
  int offset = 1;
  for (size_t i = 0; i < info.operands.size(); ++i) {
    const OperandKind kind = info.operands[i].kind;
    if (OperandWidth(kind) == 2) {
      r.args[i] = byteAt(offset) * 256 + byteAt(offset + 1);
      offset += 2;
      if (kind == OperandKind::Text) {
        r.text.resize(static_cast<size_t>(r.args[i]));
        for (int k = 0; k < r.args[i]; ++k) r.text[k] = static_cast<char>(byteAt(offset + k));
        offset += r.args[i];
      }
    } else {
      r.args[i] = byteAt(offset);
      offset += 1;
    }
  }
  return r;
}

// One operand of a record to build, by its name in the opcode table: a
// number, or the bytes of the text operand.
struct NamedOperand {
  NamedOperand(std::string_view name, int32_t value) : name(name), value(value) {}
  NamedOperand(std::string_view name, std::string_view text) : name(name), text(text), isText(true) {}
  // A text given as a string literal is text, not a pointer.
  NamedOperand(std::string_view name, const char* text) : NamedOperand(name, std::string_view(text)) {}

  std::string_view name;
  int32_t value = 0;
  std::string_view text;
  bool isText = false;
};

// A built record, or why it could not be built.
struct BuiltRecord {
  Record record;
  std::string error;  // empty when built
  explicit operator bool() const { return error.empty(); }
};

// Builds a record of `opcode` from every one of its operands, each given
// once by name, in any order. Numbers are stored as the record holds them
// (the low 8 or 16 bits), with no range check: a record may name a layer or
// channel that does not exist. A missing, unknown or repeated name, a number
// for the text or text for a number, and a text over 65535 bytes are refused
// with a message naming the operand.
BuiltRecord BuildRecord(Opcode opcode, std::initializer_list<NamedOperand> operands);
// BuildRecord for operand names written in the code, where a refusal is a
// programming error: the message goes to stderr and the process aborts.
Record MakeRecord(Opcode opcode, std::initializer_list<NamedOperand> operands);
// The bytes of a record, opcode first.
std::vector<uint8_t> EncodeRecord(const Record& record);
// True when every layer and channel operand names a real layer or channel;
// a record that fails does nothing when executed.
bool OperandsInRange(const Record& record, int layerCount);

// The layers a record reads and writes when executed: bit n stands for
// layer n. A record that does nothing (no opcode, an operand out of range)
// touches none.
struct LayersTouched {
  uint64_t reads = 0;
  uint64_t writes = 0;
};
LayersTouched LayersTouchedBy(const Record& record, int layerCount);

}  // namespace qgen
