/*
 * Checks the three blurs on 256 × 256 planes: BlurNormal's box average with wrap-around,
 * BlurMedian's pick from the sorted window, and BlurDirect, which averages samples along a
 * direction read per pixel from a channel of a source layer. Most cases call the layer methods
 * directly. The no-op cases go through Engine::Execute with records built by MakeRecord, so they
 * also cover operand decoding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace qgen::test {
namespace {

using enum Opcode;

constexpr int kSize = 256;
constexpr size_t kPlane = kSize * kSize;

// Copies one plane out so it can be compared after the blur has changed the engine.
std::vector<uint8_t> PlaneBytes(const Engine& e, int layer, int channel) {
  const uint8_t* p = e.layers.plane(layer, channel);
  return {p, p + kPlane};
}

// Writes one byte at (x, y); rows are kSize bytes apart.
void Set(Engine& e, int layer, int channel, int x, int y, uint8_t v) {
  e.layers.plane(layer, channel)[y * kSize + x] = v;
}

TEST(BlurNormal, SpreadsOnePixelOverItsWindowWithWrap) {
  auto e = NewEngine();
  FillRandom(*e, 0, 3);
  // Red is zeroed after the random fill so the single 255 is its only nonzero value, while green
  // keeps random bytes to show that mask 1 leaves it alone.
  std::memset(e->layers.plane(0, 0), 0, kPlane);
  Set(*e, 0, 0, 0, 0, 255);
  const auto green = PlaneBytes(*e, 0, 1);
  e->layers.BlurNormal(0, 1, 1, 1);
  // 255 / 9, truncated.
  EXPECT_EQ(Pixel(*e, 0, 0, 0, 0), 28);
  EXPECT_EQ(Pixel(*e, 0, 0, 1, 1), 28);
  // The window wraps: (255, 255) is a diagonal neighbour of (0, 0), while (2, 0) lies outside a
  // radius-1 window.
  EXPECT_EQ(Pixel(*e, 0, 0, 255, 255), 28);
  EXPECT_EQ(Pixel(*e, 0, 0, 2, 0), 0);
  EXPECT_EQ(PlaneBytes(*e, 0, 1), green);
}

TEST(BlurNormal, EachIterationBlursTheResultOfThePreviousOne) {
  auto e = NewEngine();
  Set(*e, 0, 2, 0, 0, 255);
  // Mask 4 selects blue; the second of the two radius-1 iterations averages the first one's 28s.
  e->layers.BlurNormal(0, 4, 1, 2);
  EXPECT_EQ(Pixel(*e, 0, 2, 0, 0), 28);  // nine 28s / 9
  EXPECT_EQ(Pixel(*e, 0, 2, 2, 0), 9);   // three 28s / 9
  EXPECT_EQ(Pixel(*e, 0, 2, 2, 2), 3);   // one 28 / 9
  EXPECT_EQ(Pixel(*e, 0, 2, 3, 0), 0);
}

TEST(Blur, NothingChangesWithoutIterationsOrWithRadiusZero) {
  struct Case {
    std::string name;
    Record record;
  };
  const std::vector<Case> cases = {
      {"normal, 0 iterations", MakeRecord(BlursNormal, {{"layer", 6}, {"mask", 15}, {"matrix", 3},
                                                        {"iterations", 0}})},
      {"median, 0 iterations", MakeRecord(BlursMedian, {{"layer", 6}, {"mask", 15}, {"matrix", 3},
                                                        {"iterations", 0}})},
      {"normal, radius 0", MakeRecord(BlursNormal, {{"layer", 6}, {"mask", 15}, {"matrix", 0},
                                                    {"iterations", 4}})},
      {"normal, mask 0", MakeRecord(BlursNormal, {{"layer", 6}, {"mask", 0}, {"matrix", 2},
                                                  {"iterations", 1}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = NewEngine();
    FillRandom(*e, 6, 8);
    const auto before = Snapshot(*e);
    // Execute must still succeed for these no-op records, and the whole engine snapshot must stay
    // unchanged.
    ASSERT_TRUE(e->Execute(c.record));
    EXPECT_EQ(Snapshot(*e), before);
  }
}

TEST(BlurMedian, PicksTheSampleJustBelowTheMiddle) {
  struct Case {
    std::string name;
    int radius;
    std::vector<uint8_t> window;  // row by row, centred on (10, 10)
    int expected;
  };
  std::vector<uint8_t> five;
  for (int v = 25; v >= 1; --v) five.push_back(static_cast<uint8_t>(v * 10));
  const std::vector<Case> cases = {
      {"3 x 3 of 10..90: the 4th of 9", 1, {90, 10, 80, 20, 70, 30, 60, 40, 50}, 40},
      {"5 x 5 of 10..250: the 12th of 25", 2, five, 120},
      {"uniform 100", 1, {100, 100, 100, 100, 100, 100, 100, 100, 100}, 100},
      {"mostly 0", 1, {0, 0, 0, 0, 255, 255, 255, 255, 255}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = NewEngine();
    // The window has side 2 × radius + 1 and is placed with its centre on (10, 10) in alpha, which
    // mask 8 selects.
    const int side = 2 * c.radius + 1;
    for (int k = 0; k < side; ++k)
      for (int j = 0; j < side; ++j)
        Set(*e, 0, 3, 10 - c.radius + j, 10 - c.radius + k, c.window[k * side + j]);
    e->layers.BlurMedian(0, 8, static_cast<uint8_t>(c.radius), 1);
    // The expected value is the (n / 2)th smallest of the n samples, using integer division: the
    // 4th of 9, which is 40, or the 12th of 25; with four 0s and five 255s the 4th is still 0.
    EXPECT_EQ(Pixel(*e, 0, 3, 10, 10), c.expected);
  }
}

TEST(BlurMedian, RadiusZeroGives255InTheSelectedChannels) {
  auto e = NewEngine();
  FillRandom(*e, 0, 4);
  const auto red = PlaneBytes(*e, 0, 0);
  const auto alpha = PlaneBytes(*e, 0, 3);
  // Mask 6 selects green and blue; red and alpha must keep their random bytes.
  e->layers.BlurMedian(0, 6, 0, 1);
  EXPECT_EQ(PlaneBytes(*e, 0, 1), std::vector<uint8_t>(kPlane, 255));
  EXPECT_EQ(PlaneBytes(*e, 0, 2), std::vector<uint8_t>(kPlane, 255));
  EXPECT_EQ(PlaneBytes(*e, 0, 0), red);
  EXPECT_EQ(PlaneBytes(*e, 0, 3), alpha);
}

// Packed byte: distance × 4 + direction channel.
constexpr uint8_t Direct(int distance, int channel) { return static_cast<uint8_t>(distance * 4 + channel); }

TEST(BlurDirect, AveragesAlongTheDirectionAndZeroesUnselectedChannels) {
  auto e = NewEngine();
  FillRandom(*e, 0, 5);
  std::memset(e->layers.plane(0, 1), 0, kPlane);
  std::memset(e->layers.plane(0, 1), 255, kSize);  // row 0 of G
  // Direction 0 (down the rows) everywhere, from B of layer 1.
  e->layers.BlurDirect(0, 2, 1, Direct(2, 2));
  // Distance 2 averages a pixel with the next row down, wrapping: row 0 gets (255 + 0) / 2 = 127,
  // row 255 gets (0 + 255) / 2 = 127 and every other row gets 0.
  for (int y = 0; y < kSize; ++y)
    for (int x : {0, 100, 255}) {
      const int expected = (y == 0 || y == 255) ? 127 : 0;
      ASSERT_EQ(Pixel(*e, 0, 1, x, y), expected) << x << " " << y;
    }
  // Mask 2 keeps only green; red, blue and alpha come out zero rather than unchanged.
  for (int c : {0, 2, 3}) EXPECT_EQ(PlaneBytes(*e, 0, c), std::vector<uint8_t>(kPlane, 0)) << c;
}

TEST(BlurDirect, DirectionsFollowTheTables) {
  // Direction 64 runs along the row to the right, 128 up the rows.
  auto e = NewEngine();
  Set(*e, 0, 0, 10, 10, 200);
  std::memset(e->layers.plane(1, 0), 64, kPlane);
  // Distance 4 along +x means pixel x averages x..x + 3, so 200 / 4 = 50 reaches exactly x = 7..10
  // of row 10.
  e->layers.BlurDirect(0, 1, 1, Direct(4, 0));
  EXPECT_EQ(Pixel(*e, 0, 0, 10, 10), 50);
  EXPECT_EQ(Pixel(*e, 0, 0, 7, 10), 50);
  EXPECT_EQ(Pixel(*e, 0, 0, 6, 10), 0);
  EXPECT_EQ(Pixel(*e, 0, 0, 11, 10), 0);
  EXPECT_EQ(Pixel(*e, 0, 0, 10, 9), 0);

  auto up = NewEngine();
  Set(*up, 0, 0, 10, 10, 200);
  std::memset(up->layers.plane(1, 0), 128, kPlane);
  up->layers.BlurDirect(0, 1, 1, Direct(4, 0));
  // cosine[128] rounds to -1: rows y, y - 1, y - 2, y - 3.
  for (int y = 10; y <= 13; ++y) EXPECT_EQ(Pixel(*up, 0, 0, 10, y), 50) << y;
  EXPECT_EQ(Pixel(*up, 0, 0, 10, 9), 0);
  EXPECT_EQ(Pixel(*up, 0, 0, 10, 14), 0);

  // Direction 160 points up and to the left (both about -0.71): at (0, 0)
  // the second sample lies at (-0.71, -0.71), which truncates to (0, 0)
  // rather than wrapping to (255, 255).
  auto diagonal = NewEngine();
  Set(*diagonal, 0, 0, 0, 0, 200);
  std::memset(diagonal->layers.plane(1, 0), 160, kPlane);
  diagonal->layers.BlurDirect(0, 1, 1, Direct(2, 0));
  // (0, 0) averages its own 200 twice; (1, 1) averages its 0 with (0, 0)'s 200 to give 100, and
  // (255, 255) never samples (0, 0).
  EXPECT_EQ(Pixel(*diagonal, 0, 0, 0, 0), 200);
  EXPECT_EQ(Pixel(*diagonal, 0, 0, 1, 1), 100);
  EXPECT_EQ(Pixel(*diagonal, 0, 0, 255, 255), 0);
}

TEST(BlurDirect, MultipliesByTheFloatReciprocalRatherThanDividing) {
  // A flat plane of 1 at distance 41: 41 × (1/41 as a float) is just below 1.
  auto e = NewEngine();
  std::memset(e->layers.plane(0, 0), 1, kPlane);
  std::memset(e->layers.plane(0, 1), 41, kPlane);
  e->layers.BlurDirect(0, 3, 2, Direct(41, 0));
  // Directions come from layer 2's zero red plane; red's 41 ones times the float reciprocal
  // truncate to 0, while green (also in mask 3) sums 41 × 41 and stays 41.
  EXPECT_EQ(PlaneBytes(*e, 0, 0), std::vector<uint8_t>(kPlane, 0));
  EXPECT_EQ(PlaneBytes(*e, 0, 1), std::vector<uint8_t>(kPlane, 41));
}

TEST(BlurDirect, DistanceZeroClearsEveryChannel) {
  auto e = NewEngine();
  FillRandom(*e, 0, 6);
  // Distance 0 zeroes all four channels of the randomly filled layer.
  ASSERT_TRUE(e->Execute(MakeRecord(BlursDirect, {{"layer", 0}, {"mask", 15}, {"source", 3},
                                                  {"distance_channel", Direct(0, 1)}})));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(PlaneBytes(*e, 0, c), std::vector<uint8_t>(kPlane, 0));
}

TEST(BlurDirect, TheTargetAsItsOwnSourceActsLikeACopy) {
  auto own = NewEngine();
  FillRandom(*own, 0, 7);
  auto copy = NewEngine();
  FillRandom(*copy, 0, 7);
  FillRandom(*copy, 1, 7);
  // Taking directions from the layer being blurred must match taking them from an identical copy,
  // so the directions used are the values from before the blur.
  own->layers.BlurDirect(0, 15, 0, Direct(5, 3));
  copy->layers.BlurDirect(0, 15, 1, Direct(5, 3));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(PlaneBytes(*own, 0, c), PlaneBytes(*copy, 0, c)) << c;
}

}  // namespace
}  // namespace qgen::test
