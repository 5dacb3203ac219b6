// A program using perlin, cells, the layer combinations and the colour and
// HSV operations, replayed as Open and Undo do.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "program/disassembler.h"
#include "tests/test_support.h"

namespace qgen::test {
namespace {

using enum Opcode;

// Layers 0 to 6 are each written. Layers 1 and 4 get the same cells record with seed 9, and two
// cells records with other seeds come between them. Layer 6 is combined and mapped from its own
// channels.
std::vector<Record> Program() {
  return {
      // create/perlin
      MakeRecord(CreatePerlin, {{"layer", 0}, {"mask", 15}, {"octaves", 7}, {"multiplier", 170},
                                {"seed", 3}}),
      // create/cells, seed 9
      MakeRecord(CreateCells, {{"layer", 1}, {"mask", 15}, {"points", 6}, {"strength", 24}, {"seed", 9}}),
      // other seeds in between
      MakeRecord(CreateCells, {{"layer", 2}, {"mask", 7}, {"points", 20}, {"strength", 60}, {"seed", 4}}),
      MakeRecord(CreateCells, {{"layer", 3}, {"mask", 15}, {"points", 2}, {"strength", 10}, {"seed", 250}}),
      // seed 9 again: same as layer 1
      MakeRecord(CreateCells, {{"layer", 4}, {"mask", 15}, {"points", 6}, {"strength", 24}, {"seed", 9}}),
      MakeRecord(LayerCopy, {{"destination", 5}, {"source", 0}, {"pairs", 0xFF}}),          // layer/copy
      MakeRecord(LayerMul, {{"destination", 5}, {"source", 1}, {"pairs", 0x31}}),          // layer/mul
      MakeRecord(LayerAdd, {{"destination", 5}, {"source", 2}, {"pairs", 0x64}}),          // layer/add
      MakeRecord(LayerShade, {{"destination", 5}, {"source", 3}, {"channel", 0}}),             // layer/shade
      MakeRecord(ColorSinus, {{"layer", 5}, {"mask", 3}, {"okres", 2}}),             // color/sinus
      MakeRecord(ColorScale, {{"layer", 5}, {"mask", 6}, {"low", -3000}, {"high", 4000}}),   // color/scale
      MakeRecord(ColorEmboss, {{"layer", 5}, {"emboss", 180}}),              // color/emboss
      MakeRecord(ColorHsv, {{"layer", 5}, {"hue", 40}, {"saturation", 170}}),          // color/hsv
      // color/map_hsv
      MakeRecord(ColorMapHsv, {{"layer", 5}, {"hue_layer", 0}, {"hue_channel", 0}, {"saturation_layer", 5},
                               {"saturation_channel", 3}}),
      // color/colorize
      MakeRecord(ColorColorize, {{"layer", 6}, {"channel", 0}, {"r1", 20}, {"g1", 40}, {"b1", 120},
                                 {"r2", 250}, {"g2", 200}, {"b2", 30}}),
      MakeRecord(LayerCopy, {{"destination", 6}, {"source", 6}, {"pairs", 0x21}}),  // G from R on one layer
      MakeRecord(LayerShade, {{"destination", 6}, {"source", 6}, {"channel", 1}}),  // shaded by its own G
      // maps from itself
      MakeRecord(ColorMapHsv, {{"layer", 6}, {"hue_layer", 6}, {"hue_channel", 2}, {"saturation_layer", 6},
                               {"saturation_channel", 1}}),
  };
}

// Concatenates the records' encodings in order, giving the byte form the stream is assigned.
std::vector<uint8_t> Encode(const std::vector<Record>& records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) {
    const std::vector<uint8_t> record = EncodeRecord(r);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

// Clears every layer before replaying, so each replay starts from the same state whatever the
// engine drew before. Returns a snapshot of all layers.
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
  // Replaying must not append to the stream, so its length still equals the program's byte count.
  EXPECT_EQ(e->stream.length(), static_cast<int64_t>(bytes.size()));
  const std::vector<uint8_t> second = ReplayFromCleared(*e);
  // Two replays from cleared layers must give identical bytes.
  EXPECT_TRUE(first == second);

  // Each layer is 4 channels of 65536 bytes, and the lambda cuts layer n out of the snapshot at
  // offset n x 262144.
  const size_t layerBytes = 4 * 65536;
  auto layer = [&](int n) {
    return std::vector<uint8_t>(first.begin() + n * layerBytes, first.begin() + (n + 1) * layerBytes);
  };
  EXPECT_TRUE(layer(1) == layer(4)) << "a cells record must not depend on the ones before it";
  // Every layer from 0 to 6 must hold some non-zero byte, so no record in the program silently did
  // nothing.
  for (int n = 0; n <= 6; ++n)
    EXPECT_NE(layer(n), std::vector<uint8_t>(layerBytes, 0)) << "layer " << n << " stayed empty";

  // Replayed on an engine that ran something else first: still the same.
  auto other = NewEngine();
  // Generates cells into layer 1 with different operands before the program is loaded. After
  // clearing and replaying, the result must still equal the first engine's.
  other->layers.GenerateCells(1, 15, 40, 90, 123);
  other->stream.assign(bytes);
  EXPECT_TRUE(ReplayFromCleared(*other) == first);
}

TEST(TextureProgramTest, RecordsAreNamedWithTheirOperands) {
  std::ostringstream out;
  Disassemble(Encode(Program()), out);
  const std::string text = out.str();
  // Disassembly names each record as category/name, then two spaces, then its operands as
  // name=value in record order. The negative low of color/scale must print signed.
  for (const char* expected :
       {"create/perlin  layer=0 mask=15 octaves=7 multiplier=170 seed=3",
        "create/cells  layer=1 mask=15 points=6 strength=24 seed=9", "layer/mul", "layer/add",
        "layer/copy", "layer/shade", "color/sinus", "color/scale  layer=5 mask=6 low=-3000 high=4000",
        "color/emboss", "color/hsv", "color/map_hsv", "color/colorize"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

// Each record has exactly one operand out of range: a layer of 64 or more, or a channel of 4 or
// more.
TEST(TextureProgramTest, OutOfRangeOperandsDoNothing) {
  const Record records[] = {
      MakeRecord(CreatePerlin, {{"layer", 64}, {"mask", 15}, {"octaves", 7}, {"multiplier", 170},
                                {"seed", 3}}),
      MakeRecord(CreateCells, {{"layer", 200}, {"mask", 15}, {"points", 6}, {"strength", 24}, {"seed", 9}}),
      MakeRecord(LayerCopy, {{"destination", 0}, {"source", 64}, {"pairs", 0xFF}}),
      MakeRecord(LayerShade, {{"destination", 0}, {"source", 1}, {"channel", 4}}),
      MakeRecord(LayerShade, {{"destination", 64}, {"source", 1}, {"channel", 0}}),
      MakeRecord(ColorColorize, {{"layer", 0}, {"channel", 4}, {"r1", 1}, {"g1", 2}, {"b1", 3}, {"r2", 4},
                                 {"g2", 5}, {"b2", 6}}),
      MakeRecord(ColorMapHsv, {{"layer", 0}, {"hue_layer", 1}, {"hue_channel", 4}, {"saturation_layer", 1},
                               {"saturation_channel", 0}}),
      MakeRecord(ColorMapHsv, {{"layer", 0}, {"hue_layer", 1}, {"hue_channel", 0}, {"saturation_layer", 70},
                               {"saturation_channel", 0}}),
      MakeRecord(ColorEmboss, {{"layer", 255}, {"emboss", 0}}),
      MakeRecord(ColorHsv, {{"layer", 64}, {"hue", 10}, {"saturation", 10}}),
  };
  auto e = NewEngine();
  // Random contents in all 64 layers mean any write by a refused record would show in the
  // snapshot.
  for (int n = 0; n < 64; ++n) FillRandom(*e, n, n);
  const std::vector<uint8_t> before = Snapshot(*e);
  // Each record runs on its own and must return false; its operands are printed if it does not.
  for (const Record& r : records) EXPECT_FALSE(e->Execute(r)) << FormatOperands(r);
  EXPECT_TRUE(Snapshot(*e) == before);
}

}  // namespace
}  // namespace qgen::test
