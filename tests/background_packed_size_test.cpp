// Packing on a thread of its own: the newest program's size always arrives,
// a program asked for again is not packed again, and going away stops the
// packing without another report.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>

#include "cost/background_packed_size.h"
#include "cost/packed_size.h"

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

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(BackgroundPackedSize, TheNewestProgramsSizeArrivesLast) {
  Reports reports;
  BackgroundPackedSize packer(reports.callback());
  std::vector<std::vector<uint8_t>> programs;
  for (uint32_t i = 0; i < 6; ++i) programs.push_back(Noise(20000 + 3000 * i, i));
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
    packer.Request(Noise(16 << 20, 1));  // tens of seconds to pack
  }
  EXPECT_TRUE(reports.sizes().empty());
}

}  // namespace
}  // namespace qgen
