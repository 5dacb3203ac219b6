/*
 * Checks the byte buffer that holds a program and the walker that cuts it into records. The buffer
 * starts with room for five bytes, doubles when appends or far reads need more, and zeroes every
 * byte it drops, so reads past the content give zero. Each opcode byte has a fixed record length,
 * a text record adds its length field's value, and any other byte stands alone.
 */
#include <gtest/gtest.h>

#include "program/command_stream.h"
#include "program/opcodes.h"
#include "program/record_walker.h"

namespace qgen {
namespace {

// Six appends overflow 5 to 10; the eleventh overflows 10 to 20.
TEST(CommandStream, CapacityDoublesFromFive) {
  CommandStream s;
  EXPECT_EQ(s.capacity(), 5);
  EXPECT_EQ(s.length(), 0);
  for (int i = 0; i < 6; ++i) s.append(static_cast<uint8_t>(i + 1));
  EXPECT_EQ(s.capacity(), 10);
  for (int i = 0; i < 5; ++i) s.append(7);
  EXPECT_EQ(s.capacity(), 20);
  EXPECT_EQ(s.length(), 11);
  EXPECT_EQ(s.at(0), 1);
  EXPECT_EQ(s.at(5), 6);
}

// Capacity doubles 5, 10, 20, 40, 80, 160 until index 100 fits, all within the one read, and
// reading leaves the length at zero.
TEST(CommandStream, ReadingFarPastTheEndGrowsInOneCallAndYieldsZero) {
  CommandStream s;
  EXPECT_EQ(s.at(100), 0);
  EXPECT_EQ(s.capacity(), 160);
  EXPECT_EQ(s.length(), 0);
}

// Forty appends reach capacity exactly 40 (5, 10, 20, 40), so no spare room hides whether truncate
// zeroes bytes 30 to 39 and clear zeroes all 40.
TEST(CommandStream, ClearAndTruncateZeroWhatTheyDropAndKeepTheCapacity) {
  CommandStream s;
  for (int i = 0; i < 40; ++i) s.append(0xAB);
  EXPECT_EQ(s.capacity(), 40);
  s.truncate(30);
  EXPECT_EQ(s.length(), 30);
  EXPECT_EQ(s.peek(29), 0xAB);
  EXPECT_EQ(s.peek(30), 0);
  s.clear();
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.capacity(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(s.peek(i), 0) << i;
}

// Twelve appends leave capacity 20; assign keeps that capacity and must zero bytes 2 to 19, which
// held 0xFF.
TEST(CommandStream, AssignZeroesEverythingPastTheNewContent) {
  CommandStream s;
  for (int i = 0; i < 12; ++i) s.append(0xFF);
  const uint8_t program[] = {1, 2};
  s.assign(program);
  EXPECT_EQ(s.length(), 2);
  EXPECT_EQ(s.capacity(), 20);
  for (int i = 2; i < 20; ++i) EXPECT_EQ(s.peek(i), 0) << i;
}

TEST(RecordLength, EveryOpcodeAndTheOthers) {
  using enum Opcode;
  struct Row { int byte; int length; };
  const Row rows[] = {
      {OpcodeByte(CreateEnvirotment), 4}, {OpcodeByte(CreateSub), 5},     {OpcodeByte(CreateSine), 5},
      {OpcodeByte(CreateClear), 3},       {OpcodeByte(CreatePerlin), 6},  {OpcodeByte(CreateCells), 6},
      {OpcodeByte(DistortSine), 6},       {OpcodeByte(DistortOffset), 4}, {OpcodeByte(DistortTwirl), 4},
      {OpcodeByte(DistortMap), 7},        {OpcodeByte(LayerMul), 4},      {OpcodeByte(LayerAdd), 4},
      {OpcodeByte(LayerCopy), 4},         {OpcodeByte(LayerShade), 4},    {OpcodeByte(ColorSinus), 4},
      {OpcodeByte(ColorScale), 7},        {OpcodeByte(ColorEmboss), 3},   {OpcodeByte(ColorHsv), 4},
      {OpcodeByte(ColorMapHsv), 6},       {OpcodeByte(BlursNormal), 5},   {OpcodeByte(ColorColorize), 9},
      {OpcodeByte(BlursMedian), 5},       {OpcodeByte(BlursDirect), 5},   {OpcodeByte(ObjectSelect), 3},
      {OpcodeByte(ObjectSphere), 3},      {OpcodeByte(CreateText), 7},
      // Bytes that are no operation stand alone.
      {0, 1}, {27, 1}, {200, 1}, {255, 1}};
  for (const Row& row : rows) {
    CommandStream s;
    s.append(static_cast<uint8_t>(row.byte));
    EXPECT_EQ(s.RecordLength(0), row.length) << "byte " << row.byte;
  }
  // A text's length comes from its length field.
  CommandStream text;
  // Bytes 3 and 4 after the opcode form a big-endian count, here 0x0105 = 261, added to the fixed
  // seven for 268.
  for (uint8_t b : {OpcodeByte(CreateText), uint8_t{0}, uint8_t{0}, uint8_t{0x01}, uint8_t{0x05}})
    text.append(b);
  EXPECT_EQ(text.RecordLength(0), 268);
}

}  // namespace
}  // namespace qgen

namespace qgen {
namespace {

// How the record walker cuts programs into records: every walk over a
// program (replay, undo, counting, the listing, the player) relies on it.
TEST(Records, CutAProgramIntoRecordsAsReplayReadsThem) {
  // present counts the bytes actually in the program; it falls below length only for a cut-short
  // record.
  struct Seen {
    int64_t offset, length;
    bool known, cutShort;
    int64_t present;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> program;
    std::vector<Seen> records;
  };
  // In the cut text case the length field's high byte 0xFF is present and the missing low byte
  // reads as zero, so length is 7 + 0xFF00 while only 4 bytes exist. A cut-short record takes the
  // rest of the program, so the walk ends there.
  const Case cases[] = {
      {"empty", {}, {}},
      {"unknown bytes are one byte each", {0, 27, 255}, {{0, 1, false, false, 1}, {1, 1, false, false, 1}, {2, 1, false, false, 1}}},
      {"fixed records back to back",
       {4, 1, 15, 17, 2, 9},
       {{0, 3, true, false, 3}, {3, 3, true, false, 3}}},
      {"a text record takes its length field's bytes",
       {26, 0, 1, 0, 3, 'a', 'b', 'c', 32, 0, 4, 1, 15},
       {{0, 10, true, false, 10}, {10, 3, true, false, 3}}},
      {"a record cut short ends the program", {4, 1, 15, 16, 1, 15, 0x80}, {{0, 3, true, false, 3}, {3, 7, true, true, 4}}},
      {"a text cut inside its length field", {26, 1, 15, 0xFF}, {{0, 7 + 0xFF00, true, true, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Seen> seen;
    for (const RecordView& r : Records(c.program))
      seen.push_back({r.offset, r.length, r.info != nullptr, r.cutShort(), r.presentLength()});
    ASSERT_EQ(seen.size(), c.records.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].offset, c.records[i].offset) << i;
      EXPECT_EQ(seen[i].length, c.records[i].length) << i;
      EXPECT_EQ(seen[i].known, c.records[i].known) << i;
      EXPECT_EQ(seen[i].cutShort, c.records[i].cutShort) << i;
      EXPECT_EQ(seen[i].present, c.records[i].present) << i;
    }
    // CountRecords must agree with the walk, counting unknown bytes and a cut-short end as
    // records.
    EXPECT_EQ(CountRecords(c.program), static_cast<int64_t>(c.records.size()));
  }
}

TEST(Records, DecodeReadsMissingBytesAsZero) {
  // args[2] pairs the present high byte 0x80 with a missing low byte read as zero, giving 0x8000;
  // args[3] lies wholly past the end and reads 0.
  const std::vector<uint8_t> program = {16, 1, 15, 0x80};  // color/scale, low cut after its high byte
  const Record r = Records(program).begin()->Decode();
  EXPECT_EQ(r.opcode, 16);
  EXPECT_EQ(r.args[2], 0x8000);
  EXPECT_EQ(r.args[3], 0);
  const std::vector<uint8_t> unknown = {99};
  EXPECT_EQ(Records(unknown).begin()->Decode().opcode, 99);
}

}  // namespace
}  // namespace qgen
