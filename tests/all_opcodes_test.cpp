#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qgen::test
