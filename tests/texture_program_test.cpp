// A program using perlin, cells, the layer combinations and the colour and
// HSV operations, replayed as Open and Undo do.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "program/disassembler.h"
#include "tests/test_support.h"

namespace qgen::test {
namespace {

std::vector<Record> Program() {
  return {
      MakeRecord(5, {0, 15, 7, 170, 3}),     // create/perlin
      MakeRecord(6, {1, 15, 6, 24, 9}),      // create/cells, seed 9
      MakeRecord(6, {2, 7, 20, 60, 4}),      // other seeds in between
      MakeRecord(6, {3, 15, 2, 10, 250}),
      MakeRecord(6, {4, 15, 6, 24, 9}),      // seed 9 again: same as layer 1
      MakeRecord(13, {5, 0, 0xFF}),          // layer/copy
      MakeRecord(11, {5, 1, 0x31}),          // layer/mul
      MakeRecord(12, {5, 2, 0x64}),          // layer/add
      MakeRecord(14, {5, 3, 0}),             // layer/shade
      MakeRecord(15, {5, 3, 2}),             // color/sinus
      MakeRecord(16, {5, 6, -3000, 4000}),   // color/scale
      MakeRecord(17, {5, 180}),              // color/emboss
      MakeRecord(18, {5, 40, 170}),          // color/hsv
      MakeRecord(19, {5, 0, 0, 5, 3}),       // color/map_hsv
      MakeRecord(21, {6, 0, 20, 40, 120, 250, 200, 30}),  // color/colorize
      MakeRecord(13, {6, 6, 0x21}),          // G from R on one layer
      MakeRecord(14, {6, 6, 1}),             // shaded by its own G
      MakeRecord(19, {6, 6, 2, 6, 1}),       // maps from itself
  };
}

std::vector<uint8_t> Encode(const std::vector<Record>& records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) {
    const std::vector<uint8_t> record = EncodeRecord(r);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

std::vector<uint8_t> ReplayFromCleared(Engine& e) {
  e.ClearAllLayers();
  e.replay();
  return Snapshot(e);
}

TEST(TextureProgramTest, ReplaysToIdenticalBytes) {
  auto e = NewEngine();
  const std::vector<uint8_t> bytes = Encode(Program());
  e->stream.assign(bytes);
  const std::vector<uint8_t> first = ReplayFromCleared(*e);
  EXPECT_EQ(e->stream.length(), static_cast<int64_t>(bytes.size()));
  const std::vector<uint8_t> second = ReplayFromCleared(*e);
  EXPECT_TRUE(first == second);

  const size_t layerBytes = 4 * 65536;
  auto layer = [&](int n) {
    return std::vector<uint8_t>(first.begin() + n * layerBytes, first.begin() + (n + 1) * layerBytes);
  };
  EXPECT_TRUE(layer(1) == layer(4)) << "a cells record must not depend on the ones before it";
  for (int n = 0; n <= 6; ++n)
    EXPECT_NE(layer(n), std::vector<uint8_t>(layerBytes, 0)) << "layer " << n << " stayed empty";

  // Replayed on an engine that ran something else first: still the same.
  auto other = NewEngine();
  other->layers.GenerateCells(1, 15, 40, 90, 123);
  other->stream.assign(bytes);
  EXPECT_TRUE(ReplayFromCleared(*other) == first);
}

TEST(TextureProgramTest, RecordsAreNamedWithTheirOperands) {
  std::ostringstream out;
  Disassemble(Encode(Program()), out);
  const std::string text = out.str();
  for (const char* expected :
       {"create/perlin  layer=0 mask=15 octaves=7 multiplier=170 seed=3",
        "create/cells  layer=1 mask=15 points=6 strength=24 seed=9", "layer/mul", "layer/add",
        "layer/copy", "layer/shade", "color/sinus", "color/scale  layer=5 mask=6 low=-3000 high=4000",
        "color/emboss", "color/hsv", "color/map_hsv", "color/colorize"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(TextureProgramTest, OutOfRangeOperandsDoNothing) {
  const Record records[] = {
      MakeRecord(5, {64, 15, 7, 170, 3}),   MakeRecord(6, {200, 15, 6, 24, 9}),
      MakeRecord(13, {0, 64, 0xFF}),        MakeRecord(14, {0, 1, 4}),
      MakeRecord(14, {64, 1, 0}),           MakeRecord(21, {0, 4, 1, 2, 3, 4, 5, 6}),
      MakeRecord(19, {0, 1, 4, 1, 0}),      MakeRecord(19, {0, 1, 0, 70, 0}),
      MakeRecord(17, {255, 0}),             MakeRecord(18, {64, 10, 10}),
  };
  auto e = NewEngine();
  for (int n = 0; n < 64; ++n) FillRandom(*e, n, n);
  const std::vector<uint8_t> before = Snapshot(*e);
  for (const Record& r : records) EXPECT_FALSE(e->Execute(r)) << FormatOperands(r);
  EXPECT_TRUE(Snapshot(*e) == before);
}

}  // namespace
}  // namespace qgen::test
