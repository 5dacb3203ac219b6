// Bands shared between the calling thread and the helper thread.
#include "engine/parallel.h"

#include "engine/fatal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// Short rounds of different sizes back to back: a helper that saw the
// last round finished must not take a band of the next job before that job
// is published, which ran a band twice and let the call return while the
// band still ran on the helper.
TEST(Team, EachRoundRunsItsOwnBandsOnceAndNoneAfterItReturns) {
  if (ParallelWorkers() < 2) GTEST_SKIP() << "one core: no helper thread";
  constexpr int kMost = 16;
  std::atomic<int> visits[kMost];
  std::atomic<int> running{0};
  Team team;
  for (int round = 0; round < 300000; ++round) {
    const int bands = round % 2 ? 1 : kMost;
    for (auto& v : visits) v.store(0, std::memory_order_relaxed);
    auto band = [&](int, int begin, int end) {
      running.fetch_add(1);
      for (int i = begin; i < end; ++i) visits[i].fetch_add(1);
      running.fetch_sub(1);
    };
    team.Run(bands, bands, band);
    ASSERT_EQ(running.load(), 0) << "round " << round;
    for (int i = 0; i < bands; ++i) ASSERT_EQ(visits[i].load(), 1) << "round " << round << ", band " << i;
  }
}

// Calls one after another straight away (the helper still watches for the
// next call), after a short gap, and after a gap longer than its watch (it
// has gone back to sleep and is woken): each runs every band once and none
// after it returns, and the helper takes bands again after sleeping.
TEST(Team, CallsAfterAGapFindTheHelperWatchingOrWokenAgain) {
  if (ParallelWorkers() < 2) GTEST_SKIP() << "one core: no helper thread";
  using namespace std::chrono_literals;
  constexpr int kBands = 16;
  for (const auto gap : {0us, 300us, 5000us}) {
    int helperBands = 0;
    for (int call = 0; call < 20; ++call) {
      std::this_thread::sleep_for(gap);
      std::atomic<int> visits[kBands] = {};
      std::atomic<int> running{0}, onHelper{0};
      RunBands(kBands, kBands, [&](int thread, int begin, int end) {
        running.fetch_add(1);
        // Work long enough that a woken helper arrives while bands are left.
        const auto until = std::chrono::steady_clock::now() + 200us;
        while (std::chrono::steady_clock::now() < until) {
        }
        for (int i = begin; i < end; ++i) visits[i].fetch_add(1);
        if (thread == 1) onHelper.fetch_add(1);
        running.fetch_sub(1);
      });
      ASSERT_EQ(running.load(), 0) << "gap " << gap.count() << " us, call " << call;
      for (int i = 0; i < kBands; ++i)
        ASSERT_EQ(visits[i].load(), 1) << "gap " << gap.count() << " us, call " << call << ", band " << i;
      helperBands += onHelper.load();
    }
    EXPECT_GT(helperBands, 0) << "the helper took no band in 20 calls " << gap.count() << " us apart";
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

// A failure inside a band, on either thread, reaches the caller as an
// exception after every band has finished; with fatal failures contained, a
// Fatal on the helper thread is contained too instead of ending the process.
TEST(Team, AFailureInABandReachesTheCallerAfterEveryBand) {
  if (ParallelWorkers() < 2) GTEST_SKIP() << "one core: no helper thread";
  for (const int failing : {0, 1}) {
    SCOPED_TRACE(failing == 0 ? "on the calling thread" : "on the helper thread");
    const FatalContainment contained;
    std::atomic<int> finished{0};
    std::atomic<bool> helperSeen{false}, failed{false};
    auto band = [&](int thread, int, int) {
      if (thread == 1) helperSeen = true;
      // Hold the caller back until the helper has taken a band, so both
      // threads take part.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (thread == 0 && !helperSeen && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      if (thread == failing && !failed.exchange(true)) Fatal("tex_gen memory");
      ++finished;
    };
    try {
      RunBands(64, 64, band);
      ADD_FAILURE() << "no failure reached the caller";
    } catch (const ResourceFailure& failure) {
      EXPECT_STREQ(failure.what(), "tex_gen memory");
    }
    EXPECT_TRUE(helperSeen);
    EXPECT_EQ(finished.load(), 63) << "every other band still ran";
  }
  // The next call runs normally.
  std::atomic<int> sum{0};
  RunBands(64, 8, [&](int, int begin, int end) { sum += end - begin; });
  EXPECT_EQ(sum.load(), 64);
}

// Without containment a fatal failure on the helper thread is reported on
// the caller's thread, which then ends the process as Fatal does.
TEST(Team, AFatalFailureOnTheHelperEndsTheProcessFromTheCaller) {
  if (ParallelWorkers() < 2) GTEST_SKIP() << "one core: no helper thread";
  // The child starts afresh: a forked child would have no helper thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> helperSeen{false};
        static std::thread::id s_caller;
        s_caller = std::this_thread::get_id();
        SetFatalHandler([](const char* what) {
          std::fprintf(stderr, "%s on the %s thread\n", what,
                       std::this_thread::get_id() == s_caller ? "caller's" : "helper's");
        });
        RunBands(64, 64, [&](int thread, int, int) {
          if (thread == 1 && !helperSeen.exchange(true)) Fatal("tex_gen memory");
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (thread == 0 && !helperSeen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        });
      },
      ::testing::ExitedWithCode(255), "tex_gen memory on the caller's thread");
}

TEST(FatalContainment, FatalThrowsOnlyWhileContainedOnThisThread) {
  EXPECT_FALSE(FatalContainment::active());
  {
    const FatalContainment outer;
    {
      const FatalContainment inner;
      EXPECT_THROW(Fatal("stream memory"), ResourceFailure);
    }
    EXPECT_TRUE(FatalContainment::active());
    std::thread([] { EXPECT_FALSE(FatalContainment::active()); }).join();
  }
  EXPECT_FALSE(FatalContainment::active());
  EXPECT_EXIT(Fatal("tex_gen memory"), ::testing::ExitedWithCode(255), "brellix engine: tex_gen memory");
}

}  // namespace
}  // namespace qgen
