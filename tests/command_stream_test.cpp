#include <gtest/gtest.h>

#include "program/command_stream.h"
#include "program/opcodes.h"
#include "program/record_walker.h"

#include <set>

namespace qgen {
namespace {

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

TEST(CommandStream, ReadingFarPastTheEndGrowsInOneCallAndYieldsZero) {
  CommandStream s;
  EXPECT_EQ(s.at(100), 0);
  EXPECT_EQ(s.capacity(), 160);
  EXPECT_EQ(s.length(), 0);
}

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
  struct Row { int opcode; int length; };
  const Row rows[] = {{1, 4},  {2, 5},  {3, 5},  {4, 3},  {5, 6},  {6, 6},  {7, 6},  {8, 4},
                      {9, 4},  {10, 7}, {11, 4}, {12, 4}, {13, 4}, {14, 4}, {15, 4}, {16, 7},
                      {17, 3}, {18, 4}, {19, 6}, {20, 5}, {21, 9}, {22, 5}, {23, 5}, {24, 3},
                      {25, 3}, {26, 7}, {0, 1},  {27, 1}, {200, 1}, {255, 1}};
  for (const Row& row : rows) {
    CommandStream s;
    s.append(static_cast<uint8_t>(row.opcode));
    EXPECT_EQ(s.RecordLength(0), row.length) << "opcode " << row.opcode;
  }
  CommandStream text;
  for (uint8_t b : {26, 0, 0, 0x01, 0x05}) text.append(b);
  EXPECT_EQ(text.RecordLength(0), 268);
}

TEST(Records, BuildersWriteOperandsInStreamOrder) {
  struct Row { const char* name; Record record; std::vector<uint8_t> bytes; };
  const Row rows[] = {
      {"select object 300", MakeRecord(24, {300}), {24, 1, 44}},
      {"scale -1 and 255", MakeRecord(16, {0, 15, -1, 255}), {16, 0, 15, 0xFF, 0xFF, 0x00, 0xFF}},
      {"empty text", MakeRecord(26, {1, 2, 3, 4}), {26, 1, 2, 0, 0, 3, 4}},
      {"text", MakeRecord(26, {1, 2, 3, 4}, "ab"), {26, 1, 2, 0, 2, 'a', 'b', 3, 4}},
      {"byte operands keep their low 8 bits", MakeRecord(1, {300, 15, 255}), {1, 44, 15, 255}},
  };
  for (const Row& row : rows) EXPECT_EQ(EncodeRecord(row.record), row.bytes) << row.name;

  const Record text300 = MakeRecord(26, {0, 15, 32, 0}, std::string(300, 'x'));
  const std::vector<uint8_t> bytes = EncodeRecord(text300);
  EXPECT_EQ(bytes.size(), 307u);
  EXPECT_EQ(bytes[3], 1);
  EXPECT_EQ(bytes[4], 44);
}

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

}  // namespace
}  // namespace qgen

namespace qgen {
namespace {

// How the record walker cuts programs into records: every walk over a
// program (replay, undo, counting, the listing, the player) relies on it.
TEST(Records, CutAProgramIntoRecordsAsReplayReadsThem) {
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
    EXPECT_EQ(CountRecords(c.program), static_cast<int64_t>(c.records.size()));
  }
}

TEST(Records, DecodeReadsMissingBytesAsZero) {
  const std::vector<uint8_t> program = {16, 1, 15, 0x80};  // color/scale, low cut after its high byte
  const Record r = Records(program).begin()->decode();
  EXPECT_EQ(r.opcode, 16);
  EXPECT_EQ(r.args[2], 0x8000);
  EXPECT_EQ(r.args[3], 0);
  const std::vector<uint8_t> unknown = {99};
  EXPECT_EQ(Records(unknown).begin()->decode().opcode, 99);
}

}  // namespace
}  // namespace qgen
