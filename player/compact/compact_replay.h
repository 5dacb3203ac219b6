#pragma once

// The compact player's replay: its own walk over the records and a dispatch
// to the plain forms of the operations. A template over the operations it
// includes, so that a build's choice, known at compile time, leaves the
// calls to the others out of the code (and the linker drops them).
#include <cstddef>
#include <cstdint>

#include "engine/plain/plain_ops.h"
#include "player/compact/operations.h"

#ifdef QGEN_COMPACT_TEXT
#include "player/compact/compact_text.h"
#endif

namespace qgen::compact {

// Records that would have drawn and were stepped over.
struct Skipped {
  size_t text = 0;        // text records, in a build that draws no text
  size_t operations = 0;  // records of operations left out
};

enum class WalkEnd { Finished, Stopped, OutOfMemory };

// Whether this build of the library includes the operation of `opcode`
// (text: whether it draws text). For the tests; a production that does not
// call it does not link it.
bool Includes(uint8_t opcode);

// Runs a layer operation's record (opcodes 1..23, operands in range) if the
// selection includes its operation, and counts it otherwise.
template <typename Selection>
void RunOperation(plain::PlainLayers& s, const Selection& selection, uint8_t opcode, const uint8_t* o,
                  Skipped& skipped) {
  using namespace plain;
  const auto word = [](const uint8_t* w) { return static_cast<int>(static_cast<int16_t>(w[0] << 8 | w[1])); };
// Each case asks with a constant, so that a left-out operation's call is
// compiled out. (Counting in the cases costs less code than asking first.)
#define QGEN_COMPACT_CASE(n, call) \
  case n:                          \
    if (selection.has(n))          \
      call;                        \
    else                           \
      ++skipped.operations;        \
    break;
  switch (opcode) {
    QGEN_COMPACT_CASE(1, GenerateEnvirotment(s, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(2, GenerateSub(s, o[0], o[1], o[2], o[3]))
    QGEN_COMPACT_CASE(3, GenerateSine(s, o[0], o[1], o[2], o[3]))
    QGEN_COMPACT_CASE(4, ClearLayer(s, o[0]))
    QGEN_COMPACT_CASE(5, GeneratePerlin(s, o[0], o[1], o[2], o[3], o[4]))
    QGEN_COMPACT_CASE(6, GenerateCells(s, o[0], o[1], o[2], o[3], o[4]))
    QGEN_COMPACT_CASE(7, DistortSine(s, o[0], o[1], o[2], o[3], o[4]))
    QGEN_COMPACT_CASE(8, DistortOffset(s, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(9, DistortTwirl(s, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(10, DistortMap(s, o[0], o[1], o[2], o[3], o[4], o[5]))
    QGEN_COMPACT_CASE(11, CombineChannels(s, Combine::Mul, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(12, CombineChannels(s, Combine::Add, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(13, CombineChannels(s, Combine::Copy, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(14, ShadeLayer(s, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(15, ColorSinus(s, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(16, ColorScale(s, o[0], o[1], word(o + 2), word(o + 4)))
    QGEN_COMPACT_CASE(17, ColorEmboss(s, o[0], o[1]))
    QGEN_COMPACT_CASE(18, ColorHsv(s, o[0], o[1], o[2]))
    QGEN_COMPACT_CASE(19, ColorMapHsv(s, o[0], o[1], o[2], o[3], o[4]))
    QGEN_COMPACT_CASE(20, BlurNormal(s, o[0], o[1], o[2], o[3]))
    QGEN_COMPACT_CASE(21, ColorizeLayer(s, o[0], o[1], o + 2))
    QGEN_COMPACT_CASE(22, BlurMedian(s, o[0], o[1], o[2], o[3]))
    QGEN_COMPACT_CASE(23, BlurDirect(s, o[0], o[1], o[2], o[3]))
    default: break;
  }
#undef QGEN_COMPACT_CASE
}

// Walks the program from its first byte to its end as the stream's replay
// does (a record cut short by the end reads its missing bytes as 0) and runs
// every record the selection includes on layers 0..63, which the caller has
// cleared. A layer operation whose layer or channel operands name none, and
// the object records, do nothing. `Selection` gives has(opcode) for 1..23
// and kText, whether text records are drawn. After every record
// afterRecord(end of the record) is called; false stops the walk there.
template <typename Selection, typename AfterRecord>
WalkEnd ReplayRecords(plain::PlainLayers& s, const uint8_t* program, size_t size, const Selection& selection,
                      Skipped& skipped, AfterRecord afterRecord) {
  for (size_t p = 0; p < size;) {
    const uint8_t opcode = program[p];
    const size_t length = RecordLength(program, size, p);
    if (opcode == kTextOpcode) {
      if (ByteAt(program, size, p + 1) < plain::kLayerCount) {
#ifdef QGEN_COMPACT_TEXT
        if constexpr (Selection::kText) {
          if (!DrawTextRecord(s, program, size, p)) return WalkEnd::OutOfMemory;
        } else {
          ++skipped.text;
        }
#else
        static_assert(!Selection::kText, "text is drawn only in a build with QGEN_COMPACT_TEXT");
        ++skipped.text;
#endif
      }
    } else if (opcode >= 1 && opcode <= kLastLayerOpcode) {
      uint8_t operands[8];
      for (size_t k = 0; k < sizeof operands; ++k)
        operands[k] = k + 1 < length ? ByteAt(program, size, p + 1 + k) : 0;
      if (plain::OperandsInRange(opcode, operands)) RunOperation(s, selection, opcode, operands, skipped);
    }
    p += length;
    if (!afterRecord(p)) return WalkEnd::Stopped;
  }
  return WalkEnd::Finished;
}

}  // namespace qgen::compact
