/*
 * Replays a program made of one record of each operation and checks two things: that replay is
 * repeatable, and that each record stays within the layers LayersTouchedBy names for it. The first
 * test compares layer snapshots across a replay, a clear and replay on the same engine, and a
 * fresh engine. The second runs each record on two engines that differ only in the layers the
 * record does not read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "tests/test_support.h"

namespace qgen::test {
namespace {

using enum Opcode;

// One record of every operation, with small radii so the blurs stay quick.
std::vector<Record> EveryOpcode() {
  // ObjectSelect sets the current object to 300 ahead of ObjectSphere; the replay test reads both
  // the selection and that object's vertices back.
  return {
      MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 200}}),
      MakeRecord(CreateSub, {{"layer", 1}, {"mask", 15}, {"lattice", 8}, {"seed", 3}}),
      MakeRecord(CreateSine, {{"layer", 2}, {"mask", 15}, {"periods_x", 3}, {"periods_y", 5}}),
      MakeRecord(CreatePerlin, {{"layer", 3}, {"mask", 15}, {"octaves", 5}, {"multiplier", 128},
                                {"seed", 7}}),
      MakeRecord(CreateCells, {{"layer", 4}, {"mask", 15}, {"points", 12}, {"strength", 100}, {"seed", 9}}),
      MakeRecord(CreateText, {{"layer", 5}, {"mask", 15}, {"text", "Ala\r\nma kota"}, {"size", 40},
                              {"font", 1}}),
      MakeRecord(DistortSine, {{"layer", 1}, {"amplitude_x", 20}, {"amplitude_y", 30}, {"okres_x", 2},
                               {"okres_y", 3}}),
      MakeRecord(DistortOffset, {{"layer", 1}, {"offset_x", 40}, {"offset_y", 90}}),
      MakeRecord(DistortTwirl, {{"layer", 5}, {"radius", 255}, {"angle", 40}}),
      MakeRecord(DistortMap, {{"layer", 2}, {"map_x", 1}, {"strength_x", 128}, {"map_y", 3},
                              {"strength_y", 64}, {"channels", 0x21}}),
      MakeRecord(LayerMul, {{"destination", 6}, {"source", 1}, {"pairs", 0xF1}}),
      MakeRecord(LayerAdd, {{"destination", 6}, {"source", 2}, {"pairs", 0x24}}),
      MakeRecord(LayerCopy, {{"destination", 7}, {"source", 5}, {"pairs", 0xFF}}),
      MakeRecord(LayerShade, {{"destination", 8}, {"source", 0}, {"channel", 2}}),
      MakeRecord(ColorSinus, {{"layer", 7}, {"mask", 3}, {"okres", 4}}),
      MakeRecord(ColorScale, {{"layer", 7}, {"mask", 6}, {"low", -20}, {"high", 300}}),
      MakeRecord(ColorEmboss, {{"layer", 7}, {"emboss", 128}}),
      MakeRecord(ColorHsv, {{"layer", 1}, {"hue", 40}, {"saturation", 200}}),
      MakeRecord(ColorMapHsv, {{"layer", 2}, {"hue_layer", 3}, {"hue_channel", 0}, {"saturation_layer", 4},
                               {"saturation_channel", 1}}),
      MakeRecord(BlursNormal, {{"layer", 5}, {"mask", 15}, {"matrix", 1}, {"iterations", 2}}),
      MakeRecord(ColorColorize, {{"layer", 3}, {"channel", 0}, {"r1", 255}, {"g1", 0}, {"b1", 0}, {"r2", 0},
                                 {"g2", 0}, {"b2", 255}}),
      MakeRecord(BlursMedian, {{"layer", 4}, {"mask", 7}, {"matrix", 1}, {"iterations", 1}}),
      MakeRecord(BlursDirect, {{"layer", 6}, {"mask", 15}, {"source", 2}, {"distance_channel", 8 * 4 + 1}}),
      MakeRecord(ObjectSelect, {{"object", 300}}),
      MakeRecord(ObjectSphere, {{"segments", 16}, {"radius", 64}}),
      MakeRecord(CreateClear, {{"layer", 0}, {"mask", 15}}),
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
  // Counting distinct opcodes in a set means a duplicate or a missing operation makes the count
  // differ from 26.
  ASSERT_EQ(opcodes.size(), 26u);

  auto first = NewEngine();
  first->stream.assign(program);
  first->replay();
  // The stream still holds exactly the bytes assigned after replay, so replaying neither drops nor
  // appends records.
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
  // The fresh engine must also hold the sphere's geometry under object 300, not only the same
  // layers.
  EXPECT_EQ(second->objects.at(300).vertices[2].y, 1.0f);
}

// What LayersTouchedBy declares holds for the operations themselves: a
// record changes no layer it does not write, and what it writes depends on
// no layer it does not read.
TEST(Replay, EveryRecordTouchesOnlyTheLayersItDeclares) {
  constexpr int kFilled = 16;  // the records use layers below this
  // Bytes per plane, which the Snapshot indexing below relies on: plane c of layer n starts at (4n
  // + c) * plane.
  const size_t plane = 65536;
  for (const Record& r : EveryOpcode()) {
    SCOPED_TRACE(FindOpcode(r.opcode)->name);
    // Reads and writes are bit masks over the 64 layers passed here, with bit n standing for layer
    // n.
    const LayersTouched touched = LayersTouchedBy(r, 64);
    auto e = NewEngine();
    auto other = NewEngine();  // differs from e in every layer the record does not read
    for (int n = 0; n < 64; ++n) {
      const bool read = (touched.reads >> n) & 1;
      // Seeds n + 1 and n + 100 differ, so a layer that is not read holds different random data on
      // the two engines.
      if (n < kFilled) FillRandom(*e, n, n + 1);
      // A read layer is copied plane by plane so both engines start equal there. Every other layer
      // differs: random data below kFilled, and the constant 0x5A above it, where e keeps what
      // NewEngine gave it.
      if (read) {
        for (int c = 0; c < 4; ++c) std::copy_n(e->layers.plane(n, c), plane, other->layers.plane(n, c));
      } else if (n < kFilled) {
        FillRandom(*other, n, n + 100);
      } else {
        for (int c = 0; c < 4; ++c) std::fill_n(other->layers.plane(n, c), plane, uint8_t{0x5A});
      }
    }
    // Taken before Execute, so an unwritten layer can be compared with its own starting bytes.
    const std::vector<uint8_t> before = Snapshot(*e);
    ASSERT_TRUE(e->Execute(r));
    ASSERT_TRUE(other->Execute(r));
    for (int n = 0; n < 64; ++n) {
      bool same = true;
      const bool written = (touched.writes >> n) & 1;
      for (int c = 0; c < 4; ++c) {
        // A written layer must match other's result, since its output may depend only on read
        // layers, which are equal on both engines. An unwritten layer must equal its bytes from
        // before.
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
