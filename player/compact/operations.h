#pragma once

// The compact player's own framing: per opcode the widths of its operands,
// from which the record lengths follow, exactly as the stream format's
// opcode table gives them (the tests hold the two against each other). Only
// the lengths are kept in the player; the names exist for choosing
// operations at compile time.
#include <cstddef>
#include <cstdint>

namespace qgen::compact {

inline constexpr int kOpcodeCount = 26;
inline constexpr uint8_t kTextOpcode = 26;
inline constexpr uint8_t kLastLayerOpcode = 23;  // 1..23 are plain layer operations

struct Operation {
  // The operation as the QGEN_USES_ macros of a header from `qgen export-c`
  // name it after that prefix: "BLURS_MEDIAN" for blurs/median.
  const char* name;
  // One character per operand in stream order: '1' a byte, '2' a 16-bit
  // value, 'T' a text (a 16-bit length n, high byte first, then n bytes).
  const char* widths;
};

inline constexpr Operation kOperations[kOpcodeCount + 1] = {
    {"", ""},  // 0 is no operation
    {"CREATE_ENVIROTMENT", "111"},
    {"CREATE_SUB", "1111"},
    {"CREATE_SINE", "1111"},
    {"CREATE_CLEAR", "11"},
    {"CREATE_PERLIN", "11111"},
    {"CREATE_CELLS", "11111"},
    {"DISTORT_SINE", "11111"},
    {"DISTORT_OFFSET", "111"},
    {"DISTORT_TWIRL", "111"},
    {"DISTORT_MAP", "111111"},
    {"LAYER_MUL", "111"},
    {"LAYER_ADD", "111"},
    {"LAYER_COPY", "111"},
    {"LAYER_SHADE", "111"},
    {"COLOR_SINUS", "111"},
    {"COLOR_SCALE", "1122"},
    {"COLOR_EMBOSS", "11"},
    {"COLOR_HSV", "111"},
    {"COLOR_MAP_HSV", "11111"},
    {"BLURS_NORMAL", "1111"},
    {"COLOR_COLORIZE", "11111111"},
    {"BLURS_MEDIAN", "1111"},
    {"BLURS_DIRECT", "1111"},
    {"OBJECT_SELECT", "2"},
    {"OBJECT_SPHERE", "11"},
    {"CREATE_TEXT", "11T11"},
};

// The record length with an empty text, opcode byte included.
constexpr int FixedLength(const Operation& op) {
  int length = 1;
  for (const char* w = op.widths; *w; ++w) length += *w == '1' ? 1 : 2;
  return length;
}

// Where the text's length lies, from the opcode; -1 without text.
constexpr int TextLengthOffset(const Operation& op) {
  int offset = 1;
  for (const char* w = op.widths; *w; ++w) {
    if (*w == 'T') return offset;
    offset += *w == '1' ? 1 : 2;
  }
  return -1;
}

struct FixedLengths {
  uint8_t of[kOpcodeCount + 1];
};

constexpr FixedLengths MakeFixedLengths() {
  FixedLengths lengths{};
  for (int op = 0; op <= kOpcodeCount; ++op) lengths.of[op] = static_cast<uint8_t>(FixedLength(kOperations[op]));
  return lengths;
}

inline constexpr FixedLengths kFixedLengths = MakeFixedLengths();
inline constexpr int kTextLengthOffset = TextLengthOffset(kOperations[kTextOpcode]);

constexpr bool OnlyTheTextOpcodeHasText() {
  for (int op = 0; op <= kOpcodeCount; ++op)
    if ((TextLengthOffset(kOperations[op]) >= 0) != (op == kTextOpcode)) return false;
  return true;
}
static_assert(OnlyTheTextOpcodeHasText(), "RecordLength reads a text length for opcode 26 only");

// The byte at `at`, 0 past the end of the program, as replay reads it.
inline uint8_t ByteAt(const uint8_t* program, size_t size, size_t at) { return at < size ? program[at] : 0; }

// The length of the record at `offset` (< size): the fixed length of its
// opcode, plus n for a text; 1 for a byte that is no operation.
inline size_t RecordLength(const uint8_t* program, size_t size, size_t offset) {
  const uint8_t opcode = program[offset];
  if (opcode == 0 || opcode > kOpcodeCount) return 1;
  size_t length = kFixedLengths.of[opcode];
  if (opcode == kTextOpcode)
    length += ByteAt(program, size, offset + kTextLengthOffset) * 256u +
              ByteAt(program, size, offset + kTextLengthOffset + 1);
  return length;
}

}  // namespace qgen::compact
