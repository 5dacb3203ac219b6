/*
 * Pins down the output of the basic layer generators on a fresh engine: the lattice hash and the
 * bytes derived from it, the environment spot, the tiled lattice noise of GenerateSub, the sine
 * pattern and layer clearing. Pixels are read with test::Pixel. In a channel mask, bit c selects
 * channel c, so 1 is red only and 15 is all four.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/test_support.h"

namespace qgen {
namespace {

using test::NewEngine;
using test::Pixel;

// Maps a hash in (-1, 1] through (h + 1) × 128, truncated; for (0, 0, 0), (-0.28179 + 1) × 128 =
// 91.93 gives 91.
int LatticeValue(int x, int y, int seed) {
  return static_cast<int>((LatticeHash(x, y, seed) + 1.0f) * 128.0f);
}

TEST(LatticeHash, KnownValuesWithinAFewFloatSteps) {
  // The exact real values; the single-precision computation lands a step or
  // two away, but the lattice values derived from them are exact.
  EXPECT_NEAR(LatticeHash(0, 0, 0), -0.2817909838631749, 3e-7);
  EXPECT_NEAR(LatticeHash(1, 0, 0), -0.2263730512931943, 3e-7);
  // Exact float equality here pins the single-precision result itself, not just its neighbourhood.
  EXPECT_EQ(LatticeHash(1, 0, 0), -0.22637307643890381f);
  EXPECT_EQ(LatticeValue(0, 0, 0), 91);
  EXPECT_EQ(LatticeValue(1, 0, 0), 99);
  // Only the low 8 bits of the seed count.
  EXPECT_EQ(LatticeHash(5, 9, 3), LatticeHash(5, 9, 259));
  // The sweep covers negative coordinates and seeds 0..255 (taken from i & 255), and checks that
  // each hash stays in (-1, 1].
  for (int i = -1000; i < 1000; i += 7) {
    const float h = LatticeHash(i, i * 31, i & 255);
    EXPECT_GT(h, -1.0f);
    EXPECT_LE(h, 1.0f);
  }
}

TEST(GenerateEnvirotment, SpotOfSize255) {
  auto e = NewEngine();
  e->layers.GenerateEnvirotment(0, 1, 255);
  // The spot is centred at (128, 128): 255 at the centre, 127 at 64 pixels out and 0 at the edge,
  // 128 pixels out.
  struct { int x, y, value; } rows[] = {{128, 128, 255}, {127, 128, 253}, {64, 128, 127}, {0, 128, 0}};
  for (auto r : rows) EXPECT_EQ(Pixel(*e, 0, kRed, r.x, r.y), r.value) << r.x;
  EXPECT_EQ(Pixel(*e, 0, kGreen, 128, 128), 0);  // outside the mask
}

TEST(GenerateEnvirotment, SizeZeroIsBlackEverywhere) {
  auto e = NewEngine();
  test::FillRandom(*e, 0, 1);
  // Size 0 writes 0 to all four masked channels, overwriting the random fill.
  e->layers.GenerateEnvirotment(0, 15, 0);
  for (int c = 0; c < 4; ++c)
    EXPECT_TRUE(std::all_of(e->layers.plane(0, c), e->layers.plane(0, c) + 65536,
                            [](uint8_t b) { return b == 0; }));
}

TEST(GenerateSub, CellCornersAreLatticeValuesAndTheResultTiles) {
  auto e = NewEngine();
  // Lattice 2 gives cells 128 pixels wide, and the corner at (0, 0) takes lattice point (1, 1), so
  // corners are offset by one lattice point.
  e->layers.GenerateSub(0, 15, 2, 0);
  EXPECT_EQ(Pixel(*e, 0, kRed, 0, 0), 156);
  EXPECT_EQ(Pixel(*e, 0, kRed, 128, 0), 154);
  EXPECT_EQ(Pixel(*e, 0, kRed, 0, 0), LatticeValue(1, 1, 0));
  EXPECT_EQ(Pixel(*e, 0, kRed, 128, 0), LatticeValue(0, 1, 0));

  e->layers.GenerateSub(1, 1, 8, 42);
  // With lattice 8, cells are 32 pixels wide and cell (c, r) takes its corner from point ((c + 1)
  // mod 8, (r + 1) mod 8), so cell 7 reuses point 0.
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(Pixel(*e, 1, kRed, c * 32, r * 32), LatticeValue((c + 1) % 8, (r + 1) % 8, 42));
  // Seamless: the step across the wrap is as small as any step inside.
  int maxInside = 0, across = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x + 1 < 256; ++x)
      maxInside = std::max(maxInside, std::abs(Pixel(*e, 1, kRed, x + 1, y) - Pixel(*e, 1, kRed, x, y)));
    across = std::max(across, std::abs(Pixel(*e, 1, kRed, 0, y) - Pixel(*e, 1, kRed, 255, y)));
  }
  EXPECT_LE(across, maxInside);
}

TEST(GenerateSub, WritesNothingBeyondItsCells) {
  auto e = NewEngine();
  test::FillRandom(*e, 0, 3);
  const auto before = test::Snapshot(*e);
  e->layers.GenerateSub(0, 15, 0, 1);
  e->layers.GenerateSub(0, 15, 255, 1);  // cells 1 pixel wide: writes 255 x 255 pixels
  int changedOutside = 0;
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < 256; ++y) changedOutside += Pixel(*e, 0, c, 255, y) != before[c * 65536 + y * 256 + 255];
  EXPECT_EQ(changedOutside, 0);
}

TEST(GenerateSine, FlatAndOnePeriod) {
  auto e = NewEngine();
  // Zero periods in both directions leave every pixel at 127.
  e->layers.GenerateSine(0, 15, 0, 0);
  EXPECT_TRUE(std::all_of(e->layers.plane(0, kBlue), e->layers.plane(0, kBlue) + 65536,
                          [](uint8_t b) { return b == 127; }));
  e->layers.GenerateSine(1, 2, 1, 0);
  for (int y : {0, 100, 255}) {
    // With one horizontal period, x = 64 is a quarter of the way across and reads 190 against 127
    // at x = 0 in every row; mask 2 leaves red at the fresh engine's 0.
    EXPECT_EQ(Pixel(*e, 1, kGreen, 64, y), 190);
    EXPECT_EQ(Pixel(*e, 1, kGreen, 0, y), 127);
    EXPECT_EQ(Pixel(*e, 1, kRed, 64, y), 0);
  }
}

TEST(ClearLayer, ZeroesAllChannelsWhateverTheMask) {
  auto e = NewEngine();
  test::FillRandom(*e, 5, 9);
  test::FillRandom(*e, 6, 9);
  e->layers.ClearLayer(5, 0);
  for (int c = 0; c < 4; ++c)
    EXPECT_TRUE(std::all_of(e->layers.plane(5, c), e->layers.plane(5, c) + 65536,
                            [](uint8_t b) { return b == 0; }));
  // Three pixels of the untouched layer 6 are OR-ed so that one random zero cannot fail the check.
  EXPECT_NE(Pixel(*e, 6, kRed, 1, 1) | Pixel(*e, 6, kRed, 2, 1) | Pixel(*e, 6, kRed, 3, 1), 0);
}

}  // namespace
}  // namespace qgen
