// create/perlin, create/cells and the generator behind cells.
#include <gtest/gtest.h>

#include <vector>

#include "engine/rand_generator.h"
#include "tests/test_support.h"

namespace qgen::test {
namespace {

// Target layer for every case here; the reseed test also writes to kLayer + 1 so it can check that
// a call on another layer leaves this one unchanged.
constexpr int kLayer = 5;

// Every byte of one plane.
std::vector<uint8_t> PlaneBytes(const Engine& e, int layer, int channel) {
  // Assumes the plane is one contiguous block of width times height bytes; the returned vector is
  // a copy, so a snapshot taken before a generator runs can be compared with one taken after.
  const uint8_t* p = e.layers.plane(layer, channel);
  return {p, p + e.layers.width() * e.layers.height()};
}

// True only when every byte of the plane equals value.
bool PlaneIs(const Engine& e, int layer, int channel, uint8_t value) {
  for (uint8_t b : PlaneBytes(e, layer, channel))
    if (b != value) return false;
  return true;
}

TEST(PerlinTest, KnownPixels) {
  struct Case {
    uint8_t octaves, multiplier, seed;
    int x, y;
    uint8_t expected;
  };
  const Case cases[] = {
      {2, 255, 0, 0, 0, 91},
      {2, 255, 0, 255, 0, 91},  // the last column repeats the first
      {8, 128, 7, 128, 128, 109},
      // Pixels where multiplying by 1/(W - 1) instead of dividing by W - 1
      // would give one step more or less.
      {6, 200, 3, 229, 6, 55},
      {5, 255, 1, 238, 247, 189},
  };
  auto e = NewEngine();
  for (const Case& c : cases) {
    // Mask 1 selects red only: bit 0 is R, bit 1 G, bit 2 B, bit 3 A, as the 0b1010 and 0b0101
    // cases below show.
    e->layers.GeneratePerlin(kLayer, 1, c.octaves, c.multiplier, c.seed);
    EXPECT_EQ(Pixel(*e, kLayer, kRed, c.x, c.y), c.expected)
        << "octaves " << int(c.octaves) << " multiplier " << int(c.multiplier) << " seed "
        << int(c.seed) << " at (" << c.x << ", " << c.y << ")";
  }
}

TEST(PerlinTest, EdgesWrapAndFlatCasesAre128) {
  auto e = NewEngine();
  e->layers.GeneratePerlin(kLayer, 15, 6, 200, 3);
  const int w = e->layers.width(), h = e->layers.height();
  for (int i = 0; i < w; ++i) {
    ASSERT_EQ(Pixel(*e, kLayer, kGreen, w - 1, i), Pixel(*e, kLayer, kGreen, 0, i)) << i;
    ASSERT_EQ(Pixel(*e, kLayer, kGreen, i, h - 1), Pixel(*e, kLayer, kGreen, i, 0)) << i;
  }
  // Without this check, a flat plane would pass the wrap test above trivially.
  EXPECT_FALSE(PlaneIs(*e, kLayer, kGreen, 128));

  // Fewer than two octaves, or amplitude 0, sum nothing.
  for (auto [octaves, multiplier] : {std::pair{0, 255}, {1, 255}, {9, 0}}) {
    // Filling with noise first means a plane of 128 can only come from the generator writing it,
    // not from bytes left over.
    FillRandom(*e, kLayer, 1);
    e->layers.GeneratePerlin(kLayer, 15, octaves, multiplier, 4);
    for (int c = 0; c < 4; ++c)
      EXPECT_TRUE(PlaneIs(*e, kLayer, c, 128)) << octaves << "/" << multiplier << " channel " << c;
  }
}

TEST(PerlinTest, WritesOnlyMaskedChannels) {
  auto e = NewEngine();
  FillRandom(*e, kLayer, 2);
  const auto red = PlaneBytes(*e, kLayer, kRed);
  const auto blue = PlaneBytes(*e, kLayer, kBlue);
  e->layers.GeneratePerlin(kLayer, 0b1010, 5, 160, 9);  // G and A
  EXPECT_EQ(PlaneBytes(*e, kLayer, kRed), red);
  EXPECT_EQ(PlaneBytes(*e, kLayer, kBlue), blue);
  // Every masked channel gets the same noise, so G and A match while R and B keep their earlier
  // bytes.
  EXPECT_EQ(PlaneBytes(*e, kLayer, kGreen), PlaneBytes(*e, kLayer, kAlpha));
  EXPECT_NE(PlaneBytes(*e, kLayer, kGreen), red);
}

// Octave counts of 32 and above give the same plane as 32; 31 still differs.
TEST(PerlinTest, OctaveCountsFrom32RunLikeThirtyTwo) {
  auto e = NewEngine();
  e->layers.GeneratePerlin(0, 1, 31, 255, 5);
  e->layers.GeneratePerlin(1, 1, 32, 255, 5);
  e->layers.GeneratePerlin(2, 1, 33, 255, 5);
  e->layers.GeneratePerlin(3, 1, 255, 255, 5);
  EXPECT_NE(PlaneBytes(*e, 1, kRed), PlaneBytes(*e, 0, kRed));
  EXPECT_EQ(PlaneBytes(*e, 2, kRed), PlaneBytes(*e, 1, kRed));
  EXPECT_EQ(PlaneBytes(*e, 3, kRed), PlaneBytes(*e, 1, kRed));
  // The wrap still holds at the largest lattice (coordinates up to 2^31).
  for (int y = 0; y < e->layers.height(); ++y)
    ASSERT_EQ(Pixel(*e, 1, kRed, 255, y), Pixel(*e, 1, kRed, 0, y)) << y;
}

TEST(RandGeneratorTest, FirstValuesOfSeedsZeroAndOne) {
  struct Case {
    uint32_t seed;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {{0, {38, 7719, 21238, 2437}}, {1, {41, 18467, 6334, 26500}}};
  for (const Case& c : cases) {
    RandGenerator random;
    random.srand(c.seed);
    std::vector<int32_t> values;
    for (size_t i = 0; i < c.expected.size(); ++i) values.push_back(random.rand());
    EXPECT_EQ(values, c.expected) << "seed " << c.seed;
  }
  // Reseeding restarts the sequence.
  RandGenerator random;
  random.srand(0);
  // Every value fits in 15 bits.
  for (int i = 0; i < 1000; ++i) ASSERT_LE(random.rand(), 32767);
  random.srand(0);
  EXPECT_EQ(random.rand(), 38);
}

TEST(CellsTest, SeedZeroFourPoints) {
  auto e = NewEngine();
  // Arguments are layer, mask, point count, strength and seed. One point-count step places four
  // points, and each point takes two draws from a RandGenerator seeded with the seed, x = rand() %
  // 256 and then y. Seed 0 draws 38 and 7719 % 256 = 39, giving (38, 39), then 21238 % 256 = 246
  // and 2437 % 256 = 133, giving (246, 133). The pixel value is about the distance times strength
  // / 8, so sqrt(2965) ≈ 54.
  e->layers.GenerateCells(kLayer, 1, 1, 8, 0);
  EXPECT_EQ(Pixel(*e, kLayer, kRed, 0, 0), 54);  // nearest (38, 39), d^2 = 2965
  for (auto [x, y] : {std::pair{38, 39}, {246, 133}, {151, 21}, {173, 29}})
    EXPECT_EQ(Pixel(*e, kLayer, kRed, x, y), 0) << x << ", " << y;
  // One pixel away from a point is one step of value at strength 8.
  EXPECT_EQ(Pixel(*e, kLayer, kRed, 37, 39), 8 / 8);
  // Distances wrap: (246, 133) is 10 columns from x = 0 across the edge.
  EXPECT_EQ(Pixel(*e, kLayer, kRed, 0, 133), 10);

  e->layers.GenerateCells(kLayer, 1, 1, 16, 0);
  // Doubling the strength doubles the value: 54 becomes 108.
  EXPECT_EQ(Pixel(*e, kLayer, kRed, 0, 0), 108);
}

TEST(CellsTest, NoPointsGivesFullOrZero) {
  auto e = NewEngine();
  // With no points, any nonzero strength fills every masked channel with 255, and strength 0 fills
  // them with 0.
  for (auto [strength, expected] : {std::pair{1, 255}, {255, 255}, {0, 0}}) {
    FillRandom(*e, kLayer, 3);
    e->layers.GenerateCells(kLayer, 15, 0, strength, 7);
    for (int c = 0; c < 4; ++c)
      EXPECT_TRUE(PlaneIs(*e, kLayer, c, expected)) << "strength " << strength << " channel " << c;
  }
}

TEST(CellsTest, WritesOnlyMaskedChannelsAndReseedsEveryCall) {
  auto e = NewEngine();
  FillRandom(*e, kLayer, 4);
  const auto green = PlaneBytes(*e, kLayer, kGreen);
  const auto alpha = PlaneBytes(*e, kLayer, kAlpha);
  e->layers.GenerateCells(kLayer, 0b0101, 12, 40, 77);  // R and B
  EXPECT_EQ(PlaneBytes(*e, kLayer, kGreen), green);
  EXPECT_EQ(PlaneBytes(*e, kLayer, kAlpha), alpha);
  const auto first = PlaneBytes(*e, kLayer, kRed);
  EXPECT_EQ(PlaneBytes(*e, kLayer, kBlue), first);

  // Another seed is drawn on another layer in between; the repeated call below still matches, so
  // each call reseeds from its own seed rather than going on from the generator's last state.
  e->layers.GenerateCells(kLayer + 1, 1, 30, 20, 3);  // other seed in between
  e->layers.GenerateCells(kLayer, 1, 12, 40, 77);
  EXPECT_EQ(PlaneBytes(*e, kLayer, kRed), first);
  EXPECT_NE(PlaneBytes(*e, kLayer + 1, kRed), first);
}

TEST(CellsTest, LargestPointCount) {
  auto e = NewEngine();
  // A point count of 255 gives 1020 points, four per step. The loop below replays the same draws
  // to find each point and checks that it is 0.
  e->layers.GenerateCells(kLayer, 1, 255, 255, 200);
  // 1020 points: every pixel lies close to one, and the points themselves are 0.
  RandGenerator random;
  random.srand(200);
  for (int i = 0; i < 1020; ++i) {
    const int x = random.rand() % 256;
    const int y = random.rand() % 256;
    ASSERT_EQ(Pixel(*e, kLayer, kRed, x, y), 0) << i;
  }
}

}  // namespace
}  // namespace qgen::test
