// What each record costs: the records listed cover the program byte for
// byte; a record's packed cost is what packing the program without it saves,
// on any number of threads; timing runs each record on the layers the
// records before it leave, so the layers end as a replay leaves them.
#include <gtest/gtest.h>

#include "cost/packed_size.h"
#include "cost/record_costs.h"
#include "program/project.h"
#include "program/record_walker.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

// The tests read their programs from the source tree, so they do not depend on the build
// directory's contents.
const std::filesystem::path kSource = QGEN_SOURCE_DIR;

// cutShort says whether the program's last record is expected to be cut short.
struct ProgramCase {
  const char* name;
  std::vector<uint8_t> bytes;
  bool cutShort;
};

// Covers an empty program, the examples, and hostile files with unknown bytes or records that run
// past the end.
std::vector<ProgramCase> Programs() {
  const auto read = [](const char* path) { return test::ReadBytes(kSource / path); };
  return {
      {"empty", {}, false},
      {"showcase", read("examples/showcase.bin"), false},
      {"realistic set", read("examples/texture_set.bin"), false},
      {"unknown bytes", read("tests/data/hostile/all-ff.bin"), false},
      {"cut short", read("tests/data/hostile/cut-scale.bin"), true},
      {"text past the end", read("tests/data/hostile/text-300-past-the-end.bin"), true},
  };
}

// Records must follow one another with no gap or overlap, so their byte counts sum to the
// program's size.
TEST(RecordCosts, TheListedRecordsCoverTheProgram) {
  for (const ProgramCase& c : Programs()) {
    const std::vector<RecordCost> records = ListRecords(c.bytes);
    EXPECT_EQ(static_cast<int64_t>(records.size()), CountRecords(c.bytes)) << c.name;
    int64_t offset = 0;
    for (const RecordCost& r : records) {
      EXPECT_EQ(r.offset, offset) << c.name;
      EXPECT_EQ(r.info, FindOpcode(r.opcode)) << c.name;
      offset += r.bytes;
    }
    EXPECT_EQ(offset, static_cast<int64_t>(c.bytes.size())) << c.name;
    // An empty program has no last record, so it counts as not cut short.
    EXPECT_EQ(!records.empty() && records.back().cutShort(), c.cutShort) << c.name;
  }
}

// Packing is measured on one thread and on two, and both results must equal PackedSize of the
// whole program minus PackedSize of the program with that record's bytes removed.
TEST(RecordCosts, APackedCostIsWhatPackingWithoutTheRecordSaves) {
  const std::vector<uint8_t> program = test::ReadBytes(kSource / "examples/noise.bin");
  std::vector<RecordCost> one = ListRecords(program), two = one;
  MeasurePackedCosts(program, one, 1);
  MeasurePackedCosts(program, two, 2);
  ASSERT_GE(one.size(), 3u);
  for (size_t i = 0; i < one.size(); ++i) {
    std::vector<uint8_t> without = program;
    without.erase(without.begin() + one[i].offset, without.begin() + one[i].offset + one[i].bytes);
    EXPECT_EQ(one[i].packed, PackedSize(program) - PackedSize(without)) << i;
    EXPECT_EQ(two[i].packed, one[i].packed) << i;
  }
}

// The timed engine is cleared before each program, and the replayed project is reset with New
// before Load, so both start from the same empty layers. The progress callback must end at the
// record count. Records without opcode info must cost zero seconds.
TEST(RecordCosts, TimedRunsLeaveTheLayersAReplayLeaves) {
  auto timed = test::NewEngine();
  auto replayed = test::NewEngine();
  Project project(*replayed);
  for (const ProgramCase& c : Programs()) {
    std::vector<RecordCost> records = ListRecords(c.bytes);
    timed->ClearAllLayers();
    int64_t reported = 0;
    MeasureReplayTimes(c.bytes, records, 3, *timed, [&](int64_t done, int64_t total) {
      EXPECT_EQ(total, static_cast<int64_t>(records.size()));
      reported = done;
    });
    EXPECT_EQ(reported, static_cast<int64_t>(records.size())) << c.name;
    project.New();
    project.Load(c.bytes);
    EXPECT_TRUE(test::Snapshot(*timed) == test::Snapshot(*replayed)) << c.name;
    for (const RecordCost& r : records) {
      EXPECT_GE(r.replaySeconds, 0) << c.name;
      if (!r.info) {
        EXPECT_EQ(r.replaySeconds, 0) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace qgen
