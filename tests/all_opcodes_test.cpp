#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "tests/test_support.h"

namespace qgen::test {
namespace {

// One record of every operation, with small radii so the blurs stay quick.
std::vector<Record> EveryOpcode() {
  return {
      MakeRecord(1, {0, 15, 200}),
      MakeRecord(2, {1, 15, 8, 3}),
      MakeRecord(3, {2, 15, 3, 5}),
      MakeRecord(5, {3, 15, 5, 128, 7}),
      MakeRecord(6, {4, 15, 12, 100, 9}),
      MakeRecord(26, {5, 15, 40, 1}, "Ala\r\nma kota"),
      MakeRecord(7, {1, 20, 30, 2, 3}),
      MakeRecord(8, {1, 40, 90}),
      MakeRecord(9, {5, 255, 40}),
      MakeRecord(10, {2, 1, 128, 3, 64, 0x21}),
      MakeRecord(11, {6, 1, 0xF1}),
      MakeRecord(12, {6, 2, 0x24}),
      MakeRecord(13, {7, 5, 0xFF}),
      MakeRecord(14, {8, 0, 2}),
      MakeRecord(15, {7, 3, 4}),
      MakeRecord(16, {7, 6, -20, 300}),
      MakeRecord(17, {7, 128}),
      MakeRecord(18, {1, 40, 200}),
      MakeRecord(19, {2, 3, 0, 4, 1}),
      MakeRecord(20, {5, 15, 1, 2}),
      MakeRecord(21, {3, 0, 255, 0, 0, 0, 0, 255}),
      MakeRecord(22, {4, 7, 1, 1}),
      MakeRecord(23, {6, 15, 2, 8 * 4 + 1}),
      MakeRecord(24, {300}),
      MakeRecord(25, {16, 64}),
      MakeRecord(4, {0, 15}),
  };
}

TEST(Replay, AProgramUsingEveryOpcodeReplaysIdenticallyTwice) {
  std::vector<uint8_t> program;
  std::set<int> opcodes;
  for (const Record& r : EveryOpcode()) {
    const std::vector<uint8_t> bytes = EncodeRecord(r);
    program.insert(program.end(), bytes.begin(), bytes.end());
    opcodes.insert(r.opcode);
  }
  ASSERT_EQ(opcodes.size(), 26u);

  auto first = NewEngine();
  first->stream.assign(program);
  first->replay();
  EXPECT_EQ(first->stream.length(), static_cast<int64_t>(program.size()));
  const std::vector<uint8_t> result = Snapshot(*first);
  EXPECT_EQ(first->currentObject, 300);

  // Again on the same engine after clearing, as Undo and Open do, and on a
  // fresh one.
  first->ClearAllLayers();
  first->replay();
  EXPECT_EQ(Snapshot(*first), result);
  auto second = NewEngine();
  second->stream.assign(program);
  second->replay();
  EXPECT_EQ(Snapshot(*second), result);
  EXPECT_EQ(second->currentObject, 300);
  EXPECT_EQ(second->objects.at(300).vertices[2].y, 1.0f);
}

// What LayersTouchedBy declares holds for the operations themselves: a
// record changes no layer it does not write, and what it writes depends on
// no layer it does not read.
TEST(Replay, EveryRecordTouchesOnlyTheLayersItDeclares) {
  constexpr int kFilled = 16;  // the records use layers below this
  const size_t plane = 65536;
  for (const Record& r : EveryOpcode()) {
    SCOPED_TRACE(FindOpcode(r.opcode)->name);
    const LayersTouched touched = LayersTouchedBy(r, 64);
    auto e = NewEngine();
    auto other = NewEngine();  // differs from e in every layer the record does not read
    for (int n = 0; n < 64; ++n) {
      const bool read = (touched.reads >> n) & 1;
      if (n < kFilled) FillRandom(*e, n, n + 1);
      if (read) {
        for (int c = 0; c < 4; ++c) std::copy_n(e->layers.plane(n, c), plane, other->layers.plane(n, c));
      } else if (n < kFilled) {
        FillRandom(*other, n, n + 100);
      } else {
        for (int c = 0; c < 4; ++c) std::fill_n(other->layers.plane(n, c), plane, uint8_t{0x5A});
      }
    }
    const std::vector<uint8_t> before = Snapshot(*e);
    ASSERT_TRUE(e->Execute(r));
    ASSERT_TRUE(other->Execute(r));
    for (int n = 0; n < 64; ++n) {
      bool same = true;
      const bool written = (touched.writes >> n) & 1;
      for (int c = 0; c < 4; ++c) {
        const uint8_t* expected = written ? other->layers.plane(n, c) : &before[(4 * n + c) * plane];
        same = same && std::equal(expected, expected + plane, e->layers.plane(n, c));
      }
      EXPECT_TRUE(same) << "layer " << n
                        << (written ? " depends on a layer not read" : " changed but is not written");
    }
  }
}

}  // namespace
}  // namespace qgen::test
