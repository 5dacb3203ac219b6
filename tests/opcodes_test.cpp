// The opcode table: named opcodes, records built by operand names, and the
// layers each record reads and writes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "program/opcodes.h"

namespace qgen {
namespace {

using enum Opcode;
using Bytes = std::vector<uint8_t>;

// Each opcode byte from 1 to 26 has an entry carrying that byte, a name no other entry uses, and a
// name lookup that returns the same entry; 0 and 27, just outside the range, find nothing.
TEST(OpcodeTable, CoversEveryOpcodeOnceWithADistinctName) {
  std::set<std::string_view> names;
  for (int op = 1; op <= 26; ++op) {
    const OpcodeInfo* info = FindOpcode(static_cast<uint8_t>(op));
    ASSERT_NE(info, nullptr) << op;
    EXPECT_EQ(info->opcode, op);
    EXPECT_TRUE(names.insert(info->name).second) << info->name;
    EXPECT_EQ(FindOpcode(info->name), info);
  }
  EXPECT_EQ(FindOpcode(uint8_t{0}), nullptr);
  EXPECT_EQ(FindOpcode(uint8_t{27}), nullptr);
}

TEST(OpcodeTable, EachNamedOpcodeIsTheEntryOfItsName) {
  struct Row { Opcode opcode; const char* name; };
  const Row rows[] = {
      {CreateEnvirotment, "create/envirotment"}, {CreateSub, "create/sub"},
      {CreateSine, "create/sine"},               {CreateClear, "create/clear"},
      {CreatePerlin, "create/perlin"},           {CreateCells, "create/cells"},
      {DistortSine, "distort/sine"},             {DistortOffset, "distort/offset"},
      {DistortTwirl, "distort/twirl"},           {DistortMap, "distort/map"},
      {LayerMul, "layer/mul"},                   {LayerAdd, "layer/add"},
      {LayerCopy, "layer/copy"},                 {LayerShade, "layer/shade"},
      {ColorSinus, "color/sinus"},               {ColorScale, "color/scale"},
      {ColorEmboss, "color/emboss"},             {ColorHsv, "color/hsv"},
      {ColorMapHsv, "color/map_hsv"},            {BlursNormal, "blurs/normal"},
      {ColorColorize, "color/colorize"},         {BlursMedian, "blurs/median"},
      {BlursDirect, "blurs/direct"},             {ObjectSelect, "object/select"},
      {ObjectSphere, "object/sphere"},           {CreateText, "create/text"},
  };
  // The size check makes this list cover the whole table, so an opcode added to the table must be
  // added here too.
  ASSERT_EQ(std::size(rows), Opcodes().size());
  for (const Row& row : rows) {
    EXPECT_EQ(InfoOf(row.opcode).name, row.name);
    // Both directions: the enumerator gives the name, and the name gives back the enumerator's
    // byte.
    EXPECT_EQ(FindOpcode(row.name)->opcode, OpcodeByte(row.opcode)) << row.name;
  }
}

TEST(BuildRecord, TakesEveryOperandByNameInAnyOrder) {
  struct Row { const char* name; BuiltRecord built; Bytes bytes; };
  // Two-byte operands are written high byte first: 300 gives 1, 44 and -1 gives FF FF. A text is a
  // two-byte length and then its bytes, so "ab" gives 0, 2, 'a', 'b' and an empty text just 0, 0.
  // Byte operands keep their low 8 bits (300 becomes 44), and layer and channel numbers are not
  // checked against any range when a record is built.
  const Row rows[] = {
      {"select object 300", BuildRecord(ObjectSelect, {{"object", 300}}), {24, 1, 44}},
      {"scale -1 and 255",
       BuildRecord(ColorScale, {{"layer", 0}, {"mask", 15}, {"low", -1}, {"high", 255}}),
       {16, 0, 15, 0xFF, 0xFF, 0x00, 0xFF}},
      {"operands in another order",
       BuildRecord(ColorScale, {{"high", 255}, {"low", -1}, {"mask", 15}, {"layer", 0}}),
       {16, 0, 15, 0xFF, 0xFF, 0x00, 0xFF}},
      {"empty text",
       BuildRecord(CreateText, {{"layer", 1}, {"mask", 2}, {"text", ""}, {"size", 3}, {"font", 4}}),
       {26, 1, 2, 0, 0, 3, 4}},
      {"text",
       BuildRecord(CreateText, {{"layer", 1}, {"mask", 2}, {"text", "ab"}, {"size", 3}, {"font", 4}}),
       {26, 1, 2, 0, 2, 'a', 'b', 3, 4}},
      {"byte operands keep their low 8 bits",
       BuildRecord(CreateEnvirotment, {{"layer", 300}, {"mask", 15}, {"size", 255}}), {1, 44, 15, 255}},
      {"layers and channels out of range are recorded as given",
       BuildRecord(LayerShade, {{"destination", 64}, {"source", 255}, {"channel", 4}}), {14, 64, 255, 4}},
  };
  for (const Row& row : rows) {
    // A BuiltRecord tests true only when the build succeeded; otherwise error holds the message.
    ASSERT_TRUE(row.built) << row.name << ": " << row.built.error;
    EXPECT_EQ(EncodeRecord(row.built.record), row.bytes) << row.name;
  }

  const std::string text300(300, 'x');
  const BuiltRecord long_text = BuildRecord(
      CreateText, {{"layer", 0}, {"mask", 15}, {"text", text300}, {"size", 32}, {"font", 0}});
  ASSERT_TRUE(long_text) << long_text.error;
  const Bytes bytes = EncodeRecord(long_text.record);
  // Opcode, layer and mask take 3 bytes, the length 2, the text 300 and size and font 2: 307 in
  // all, with the length 300 split into 1 and 44.
  EXPECT_EQ(bytes.size(), 307u);
  EXPECT_EQ(bytes[3], 1);
  EXPECT_EQ(bytes[4], 44);
}

TEST(BuildRecord, RefusesAWrongNameOrValueNamingTheOperand) {
  // One byte more than a two-byte length can count.
  const std::string tooLong(65536, 'x');
  struct Row { const char* name; BuiltRecord built; const char* says; };
  // Each failing build names the opcode and the operand; for an unknown name the message also
  // lists the operands the opcode does take.
  const Row rows[] = {
      {"unknown",
       BuildRecord(BlursMedian, {{"layer", 0}, {"mask", 1}, {"radius", 2}, {"iterations", 1}}),
       "blurs/median has no operand \"radius\" (its operands: layer, mask, matrix, iterations)"},
      {"missing", BuildRecord(CreatePerlin, {{"layer", 0}, {"mask", 1}, {"octaves", 8}, {"multiplier", 9}}),
       "create/perlin operand \"seed\" is missing"},
      {"given twice", BuildRecord(CreateClear, {{"layer", 0}, {"mask", 1}, {"mask", 2}}),
       "create/clear operand \"mask\" is given twice"},
      {"a number for the text",
       BuildRecord(CreateText, {{"layer", 0}, {"mask", 1}, {"text", 5}, {"size", 3}, {"font", 0}}),
       "create/text operand \"text\" takes text, not a number"},
      {"text for a number", BuildRecord(CreateClear, {{"layer", "0"}, {"mask", 1}}),
       "create/clear operand \"layer\" takes a number, not text"},
      {"text too long",
       BuildRecord(CreateText, {{"layer", 0}, {"mask", 1}, {"text", tooLong}, {"size", 3}, {"font", 0}}),
       "create/text operand \"text\": a text holds at most 65535 bytes"},
  };
  for (const Row& row : rows) {
    EXPECT_FALSE(row.built) << row.name;
    EXPECT_EQ(row.built.error, row.says) << row.name;
  }
}

// MakeRecord returns no error value: a name the table lacks ends the process with the same message
// BuildRecord would give.
TEST(MakeRecordDeathTest, AbortsOnANameTheTableDoesNotHave) {
  EXPECT_DEATH(MakeRecord(LayerCopy, {{"destination", 1}, {"source", 2}, {"mask", 0xFF}}),
               "layer/copy has no operand \"mask\"");
}

// Sets bit n for each listed layer n, the form of the reads and writes masks.
uint64_t Layers(std::initializer_list<int> layers) {
  uint64_t bits = 0;
  for (int n : layers) bits |= uint64_t{1} << n;
  return bits;
}

TEST(LayersTouched, TargetsAreReadAndWrittenSourcesAndMapsRead) {
  struct Row {
    const char* name;
    Record record;
    uint64_t reads, writes;
  };
  Record noOpcode;
  // 27 is past the last opcode, so this record has no table entry.
  noOpcode.opcode = 27;
  // A target layer counts as read as well as written, since a generator reads the channels it
  // keeps. Maps, sources and hue or saturation layers only add reads, and a map that is the target
  // adds nothing. Any operand out of range, such as layer 64 or 200 or channel 4, empties both
  // masks, and so does a record of an object opcode or with no table entry.
  const Row rows[] = {
      {"a generator reads the channels it keeps",
       MakeRecord(CreatePerlin, {{"layer", 3}, {"mask", 1}, {"octaves", 8}, {"multiplier", 9}, {"seed", 0}}),
       Layers({3}), Layers({3})},
      {"text on layer 63",
       MakeRecord(CreateText, {{"layer", 63}, {"mask", 15}, {"text", "a"}, {"size", 9}, {"font", 0}}),
       Layers({63}), Layers({63})},
      {"two maps",
       MakeRecord(DistortMap, {{"layer", 2}, {"map_x", 5}, {"strength_x", 9}, {"map_y", 7},
                               {"strength_y", 9}, {"channels", 0x10}}),
       Layers({2, 5, 7}), Layers({2})},
      {"a map that is the layer itself",
       MakeRecord(DistortMap, {{"layer", 2}, {"map_x", 2}, {"strength_x", 9}, {"map_y", 2},
                               {"strength_y", 9}, {"channels", 0}}),
       Layers({2}), Layers({2})},
      {"copy within one layer", MakeRecord(LayerCopy, {{"destination", 4}, {"source", 4}, {"pairs", 0x21}}),
       Layers({4}), Layers({4})},
      {"shade", MakeRecord(LayerShade, {{"destination", 6}, {"source", 1}, {"channel", 3}}),
       Layers({1, 6}), Layers({6})},
      {"hue and saturation layers",
       MakeRecord(ColorMapHsv, {{"layer", 0}, {"hue_layer", 1}, {"hue_channel", 0},
                                {"saturation_layer", 2}, {"saturation_channel", 3}}),
       Layers({0, 1, 2}), Layers({0})},
      {"directional blur",
       MakeRecord(BlursDirect, {{"layer", 0}, {"mask", 15}, {"source", 9}, {"distance_channel", 4}}),
       Layers({0, 9}), Layers({0})},
      {"objects touch no layer", MakeRecord(ObjectSphere, {{"segments", 4}, {"radius", 9}}), 0, 0},
      {"destination out of range",
       MakeRecord(LayerCopy, {{"destination", 64}, {"source", 1}, {"pairs", 0xFF}}), 0, 0},
      {"map out of range",
       MakeRecord(DistortMap, {{"layer", 2}, {"map_x", 5}, {"strength_x", 9}, {"map_y", 200},
                               {"strength_y", 9}, {"channels", 0}}),
       0, 0},
      {"channel out of range", MakeRecord(LayerShade, {{"destination", 6}, {"source", 1}, {"channel", 4}}),
       0, 0},
      {"no opcode", noOpcode, 0, 0},
  };
  for (const Row& row : rows) {
    // The second argument is the layer count that decides which layer operands are in range.
    const LayersTouched touched = LayersTouchedBy(row.record, 64);
    EXPECT_EQ(touched.reads, row.reads) << row.name;
    EXPECT_EQ(touched.writes, row.writes) << row.name;
  }
  // Fewer layers: 40 is out of range.
  const Record shade40 = MakeRecord(LayerShade, {{"destination", 6}, {"source", 40}, {"channel", 0}});
  // With 64 layers source 40 is read; with 40 layers it is out of range and reads comes back
  // empty.
  EXPECT_EQ(LayersTouchedBy(shade40, 64).reads, Layers({6, 40}));
  EXPECT_EQ(LayersTouchedBy(shade40, 40).reads, 0u);
}

// A layer operand without a declared access would be left out of what a
// record touches.
TEST(LayersTouched, EveryLayerOperandAndNoOtherDeclaresItsAccess) {
  // Checked both ways: a layer operand with no access fails, and so does an operand of any other
  // kind that declares one.
  for (const OpcodeInfo& info : Opcodes())
    for (const OperandInfo& op : info.operands)
      EXPECT_EQ(op.kind == OperandKind::Layer, op.access != LayerAccess::None)
          << info.name << " " << op.name;
}

}  // namespace
}  // namespace qgen
