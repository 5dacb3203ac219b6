// The engine's fast operations against their plain references: random
// layers, random operands over the whole range, byte for byte.
#include <gtest/gtest.h>

#include <random>

#include "tests/reference/reference_ops.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

class Differential : public ::testing::Test {
 protected:
  std::unique_ptr<Engine> fast_ = test::NewEngine();
  std::unique_ptr<Engine> plain_ = test::NewEngine();
  std::mt19937 random_{20261212};

  int Byte() { return std::uniform_int_distribution<int>(0, 255)(random_); }
  void FillBoth(int layer) {
    const uint32_t seed = random_();
    test::FillRandom(*fast_, layer, seed);
    test::FillRandom(*plain_, layer, seed);
  }
  void ExpectSameLayers(const std::string& what) {
    ASSERT_TRUE(test::Snapshot(*fast_) == test::Snapshot(*plain_)) << what;
  }
};

TEST_F(Differential, Cells) {
  // Point counts from none to the most, including clusters near the edges
  // that only the wrapped distance reaches.
  std::vector<int> counts = {0, 1, 2, 3, 7, 64, 255};
  for (int i = 0; i < 12; ++i) counts.push_back(Byte());
  for (int k : counts) {
    const int strength = Byte(), seed = Byte(), mask = Byte() & 15;
    FillBoth(0);
    fast_->layers.GenerateCells(0, static_cast<uint8_t>(mask), static_cast<uint8_t>(k),
                                static_cast<uint8_t>(strength), static_cast<uint8_t>(seed));
    reference::GenerateCells(plain_->layers, 0, static_cast<uint8_t>(mask), static_cast<uint8_t>(k),
                             static_cast<uint8_t>(strength), static_cast<uint8_t>(seed));
    ExpectSameLayers("k=" + std::to_string(k) + " s=" + std::to_string(strength) +
                     " seed=" + std::to_string(seed));
  }
  // Strength 255 shows every step of the distance up to 255/31.9.
  for (int seed : {0, 1, 2}) {
    fast_->layers.GenerateCells(1, 15, 1, 255, static_cast<uint8_t>(seed));
    reference::GenerateCells(plain_->layers, 1, 15, 1, 255, static_cast<uint8_t>(seed));
    ExpectSameLayers("strength 255, seed " + std::to_string(seed));
  }
}

}  // namespace
}  // namespace qgen
