// Bands shared between the calling thread and the helper thread.
#include "engine/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qgen {
namespace {

// Every item of [0, count) visited exactly once, by thread 0 or 1, with
// bands in rising order on each thread.
void ExpectEachOnce(int count, int bands, const std::vector<std::atomic<int>>& visits) {
  for (int i = 0; i < count; ++i) EXPECT_EQ(visits[i].load(), 1) << count << " in " << bands << ", item " << i;
}

TEST(Team, EveryBandOnceWhateverTheCut) {
  for (auto [count, bands] : {std::pair{256, 16}, {256, 7}, {3, 8}, {1, 1}, {4, 4}, {100, 1}}) {
    std::vector<std::atomic<int>> visits(count);
    int last[2] = {-1, -1};
    bool rising = true;
    RunBands(count, bands, [&](int thread, int begin, int end) {
      ASSERT_TRUE(thread == 0 || thread == 1);
      rising = rising && begin > last[thread];
      last[thread] = begin;
      for (int i = begin; i < end; ++i) ++visits[i];
    });
    ExpectEachOnce(count, bands, visits);
    EXPECT_TRUE(rising);
  }
  int calls = 0;
  RunBands(10, 0, [&](int, int, int) { ++calls; });
  RunBands(0, 4, [&](int, int, int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// Rounds of one team follow each other: each round finds what the one
// before it wrote.
TEST(Team, RoundsSeeTheRoundBefore) {
  std::vector<int> data(4096, 0);
  Team team;
  for (int round = 1; round <= 50; ++round) {
    auto band = [&](int, int begin, int end) {
      for (int i = begin; i < end; ++i) data[i] = data[i] + 1;
    };
    team.Run(static_cast<int>(data.size()), 8, band);
    for (int v : data) ASSERT_EQ(v, round);
  }
}

// Two calls at once from different threads: one gets the helper, the other
// runs alone, and both finish with every item done.
TEST(Team, CallsFromTwoThreadsAtOnce) {
  std::vector<std::atomic<int>> a(5000), b(5000);
  auto run = [](std::vector<std::atomic<int>>& visits) {
    for (int k = 0; k < 20; ++k)
      RunBands(static_cast<int>(visits.size()), 16, [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i) ++visits[i];
      });
  };
  std::thread other([&] { run(b); });
  run(a);
  other.join();
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(a[i].load(), 20);
    ASSERT_EQ(b[i].load(), 20);
  }
}

}  // namespace
}  // namespace qgen
