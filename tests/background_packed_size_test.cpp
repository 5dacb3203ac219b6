// Packing on a thread of its own: the newest program's size (and each of
// its records' packed costs) always arrives, a program asked for again is
// not packed again, and going away stops the packing without another
// report.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>

#include "cost/background_packed_size.h"
#include "cost/packed_size.h"
#include "cost/record_costs.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

// The sizes handed over, waited for from the test's thread.
class Reports {
 public:
  BackgroundPackedSize::Ready callback() {
    return [this](int64_t size) {
      const std::lock_guard lock(mutex_);
      sizes_.push_back(size);
      arrived_.notify_all();
    };
  }
  // Waits (up to a minute) until `size` has arrived; false if it never does.
  bool WaitFor(int64_t size) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::minutes(1),
                             [&] { return !sizes_.empty() && sizes_.back() == size; });
  }
  std::vector<int64_t> sizes() {
    const std::lock_guard lock(mutex_);
    return sizes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<int64_t> sizes_;
};

TEST(BackgroundPackedSize, TheNewestProgramsSizeArrivesLast) {
  Reports reports;
  BackgroundPackedSize packer(reports.callback());
  std::vector<std::vector<uint8_t>> programs;
  for (uint32_t i = 0; i < 6; ++i) programs.push_back(test::RandomBytes(20000 + 3000 * i, i));
  for (const auto& p : programs) packer.Request(p);
  ASSERT_TRUE(reports.WaitFor(PackedSize(programs.back())));
  // Each size that arrived belongs to one of the programs, in the order asked.
  size_t next = 0;
  for (int64_t size : reports.sizes()) {
    while (next < programs.size() && PackedSize(programs[next]) != size) ++next;
    EXPECT_LT(next, programs.size()) << size;
  }

  // The same program again is not packed again; an empty one is 0.
  const size_t before = reports.sizes().size();
  packer.Request(programs.back());
  packer.Request({});
  ASSERT_TRUE(reports.WaitFor(0));
  EXPECT_EQ(reports.sizes().size(), before + 1);
}

TEST(BackgroundPackedSize, GoingAwayStopsThePackingWithoutAReport) {
  Reports reports;
  {
    BackgroundPackedSize packer(reports.callback());
    packer.Request(test::RandomBytes(16 << 20, 1));  // tens of seconds to pack
  }
  EXPECT_TRUE(reports.sizes().empty());
}

// The costs handed over, each with the program they were worked out for.
class CostReports {
 public:
  BackgroundRecordCosts::Ready callback() {
    return [this](std::vector<uint8_t> program, std::vector<int64_t> costs) {
      const std::lock_guard lock(mutex_);
      reports_.emplace_back(std::move(program), std::move(costs));
      arrived_.notify_all();
    };
  }
  // Waits (up to a minute) for the costs of `program`; empty if they never
  // come.
  std::vector<int64_t> WaitFor(const std::vector<uint8_t>& program) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::minutes(1),
                      [&] { return !reports_.empty() && reports_.back().first == program; });
    return reports_.empty() || reports_.back().first != program ? std::vector<int64_t>{} : reports_.back().second;
  }
  size_t count() {
    const std::lock_guard lock(mutex_);
    return reports_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::vector<uint8_t>, std::vector<int64_t>>> reports_;
};

TEST(BackgroundRecordCosts, TheNewestProgramsCostsArriveAsMeasuredInTheForeground) {
  const std::filesystem::path source = QGEN_SOURCE_DIR;
  const std::vector<std::vector<uint8_t>> programs = {
      test::ReadBytes(source / "examples/texture_set.bin"), test::ReadBytes(source / "examples/noise.bin"),
      test::ReadBytes(source / "tests/data/hostile/cut-scale.bin"),
      test::ReadBytes(source / "examples/showcase.bin")};
  CostReports reports;
  BackgroundRecordCosts measurer(reports.callback());
  for (const auto& p : programs) measurer.Request(p);
  const std::vector<int64_t> costs = reports.WaitFor(programs.back());
  std::vector<RecordCost> records = ListRecords(programs.back());
  ASSERT_TRUE(MeasurePackedCosts(programs.back(), records, 1));
  ASSERT_EQ(costs.size(), records.size());
  for (size_t i = 0; i < costs.size(); ++i) EXPECT_EQ(costs[i], records[i].packed) << i;

  // A cut-short record is costed like any other.
  measurer.Request(programs[2]);
  EXPECT_EQ(reports.WaitFor(programs[2]).size(), ListRecords(programs[2]).size());
}

TEST(BackgroundRecordCosts, AStopLeavesTheCostsUnknownAndGoingAwayReportsNothing) {
  const std::vector<uint8_t> program = test::RandomBytes(4000, 3);
  std::vector<RecordCost> records = ListRecords(program);
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(MeasurePackedCosts(program, records, 2, {}, &stop));
  CostReports reports;
  {
    BackgroundRecordCosts measurer(reports.callback());
    measurer.Request(test::RandomBytes(1 << 20, 4));  // a million records, each packed
  }
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace qgen
