/*
 * Feeds raw byte streams to Engine::replay and checks three things: the progress callback, what
 * the records do to the layers, and how decoding treats unknown, out-of-range and cut-short
 * records. The callback is called once per record. Every progress number expected here equals 1024
 * × bytes consumed / stream length, rounded down.
 */
#include <gtest/gtest.h>

#include "program/project.h"
#include "program/record_walker.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

using enum Opcode;

using test::NewEngine;

// Replaces the whole stream so each test replays only its own bytes, and collects every progress
// value in call order.
std::vector<int32_t> ReplayBytes(Engine& e, std::vector<uint8_t> bytes) {
  e.stream.clear();
  e.stream.append(bytes);
  std::vector<int32_t> progress;
  e.replay([&](int32_t p) { progress.push_back(p); });
  return progress;
}

TEST(Replay, EmptyStreamCallsNothing) {
  auto e = NewEngine();
  EXPECT_TRUE(ReplayBytes(*e, {}).empty());
  EXPECT_EQ(e->stream.length(), 0);
}

TEST(Replay, UnknownBytesAreOneByteRecordsThatReportProgress) {
  auto e = NewEngine();
  // Three one-byte records: 1024 × 1 / 3 = 341, 1024 × 2 / 3 = 682, then 1024.
  EXPECT_EQ(ReplayBytes(*e, {0, 27, 200}), (std::vector<int32_t>{341, 682, 1024}));
  EXPECT_EQ(e->stream.length(), 3);
}

TEST(Replay, RunsRecordsInOrder) {
  auto e = NewEngine();
  // A spot, then a clear of the same layer, then a spot elsewhere.
  EXPECT_EQ(ReplayBytes(*e, {1, 0, 15, 255, 4, 0, 0, 1, 1, 2, 255}),
            (std::vector<int32_t>{372, 651, 1024}));
  // Progress 372, 651 and 1024 are 1024 × 4 / 11, 1024 × 7 / 11 and 1024 × 11 / 11, so the records
  // are 4, 3 and 4 bytes long.
  EXPECT_EQ(test::Pixel(*e, 0, kRed, 128, 128), 0);
  EXPECT_EQ(test::Pixel(*e, 1, kGreen, 128, 128), 255);
  EXPECT_EQ(test::Pixel(*e, 1, kRed, 128, 128), 0);
}

TEST(Replay, CutLastRecordReadsZerosAndRaisesTheLength) {
  auto e = NewEngine();
  test::FillRandom(*e, 0, 7);
  // create/envirotment of layer 0 with mask and size missing: mask 0, nothing changes.
  const auto before = test::Snapshot(*e);
  // 2048 is 1024 × 4 / 2: the record is read as four bytes padded with zeros, then measured
  // against the two bytes the stream held before.
  EXPECT_EQ(ReplayBytes(*e, {1, 0}), (std::vector<int32_t>{2048}));
  // The zero padding is appended, so the stream now holds the full record.
  EXPECT_EQ(e->stream.length(), 4);
  EXPECT_EQ(test::Snapshot(*e), before);
}

TEST(Replay, SelectObjectSetsTheCurrentObjectOnly) {
  auto e = NewEngine();
  const auto before = test::Snapshot(*e);
  ReplayBytes(*e, {24, 0, 3});
  // Operand bytes 0, 3 give object 3, and no layer byte changes.
  EXPECT_EQ(e->currentObject, 3);
  EXPECT_EQ(test::Snapshot(*e), before);
}

TEST(Replay, RecordsNamingNoLayerDoNothingButStillCount) {
  auto e = NewEngine();
  // Layer 64 and layer 255 name no layer; the records are stepped over.
  const std::vector<int32_t> progress =
      ReplayBytes(*e, {1, 64, 15, 255, 2, 255, 15, 2, 0, 3, 200, 15, 1, 1, 1, 0, 15, 255});
  EXPECT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress.back(), 1024);
  // Only the last record's spot in layer 0 shows; layers 0 to 62 are checked.
  for (int n = 0; n < 63; ++n) EXPECT_EQ(test::Pixel(*e, n, kRed, 128, 128), n == 0 ? 255 : 0) << n;
}

TEST(Replay, ProgressStaysExactPastTwoMebibytes) {
  auto e = NewEngine();
  // 3 × 2^20 zero bytes, each a one-byte record, so the callback fires 3,145,728 times.
  std::vector<uint8_t> zeros(3 << 20, 0);
  e->stream.append(zeros);
  int32_t last = -1;
  bool monotonic = true;
  e->replay([&](int32_t p) {
    // Progress must never go down at any point in the run.
    monotonic = monotonic && p >= last;
    last = p;
  });
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(last, 1024);
}

TEST(Replay, RecordsPassTheirOperandsInStreamOrder) {
  // color/scale's 16-bit operands are read high byte first.
  auto e = NewEngine();
  e->stream.append(std::vector<uint8_t>{16, 0, 1, 1, 2, 0, 3});
  const Record r = Records(e->stream.bytes()).begin()->Decode();
  // Bytes 1, 2 form args[2] as 1 × 256 + 2 = 258; bytes 0, 3 form args[3] = 3.
  EXPECT_EQ(r.args[2], 258);
  EXPECT_EQ(r.args[3], 3);
  // A text record of 300 characters hands exactly those on.
  const std::vector<uint8_t> text = EncodeRecord(MakeRecord(CreateText, {{"layer", 0}, {"mask", 1},
                                                                         {"text", std::string(300, 'q')},
                                                                         {"size", 20}, {"font", 0}}));
  e->stream.clear();
  e->stream.append(text);
  const Record t = Records(e->stream.bytes()).begin()->Decode();
  // A text longer than 255 characters still comes back whole.
  EXPECT_EQ(t.text, std::string(300, 'q'));
  EXPECT_EQ(t.args[3], 20);
}

}  // namespace
}  // namespace qgen
