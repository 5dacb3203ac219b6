#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace qgen::test {
namespace {

using enum Opcode;

constexpr int kSize = 256;

std::vector<uint8_t> LayerBytes(const Engine& e, int layer) {
  std::vector<uint8_t> bytes;
  for (int c = 0; c < 4; ++c) {
    const uint8_t* p = e.layers.plane(layer, c);
    bytes.insert(bytes.end(), p, p + kSize * kSize);
  }
  return bytes;
}

// Every channel of the layer holds value(x, y).
void Fill(Engine& e, int layer, const std::function<int(int, int)>& value) {
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        e.layers.plane(layer, c)[y * kSize + x] = static_cast<uint8_t>(value(x, y));
}

void FillPlane(Engine& e, int layer, int channel, uint8_t value) {
  std::memset(e.layers.plane(layer, channel), value, kSize * kSize);
}

TEST(Distort, ParametersThatMoveNothingLeaveTheLayerUnchanged) {
  struct Case {
    std::string name;
    Record record;
  };
  const auto sine = [](int ax, int ay, int ox, int oy) {
    return MakeRecord(DistortSine, {{"layer", 5}, {"amplitude_x", ax}, {"amplitude_y", ay},
                                    {"okres_x", ox}, {"okres_y", oy}});
  };
  const auto offset = [](int x, int y) {
    return MakeRecord(DistortOffset, {{"layer", 5}, {"offset_x", x}, {"offset_y", y}});
  };
  const auto twirl = [](int radius, int angle) {
    return MakeRecord(DistortTwirl, {{"layer", 5}, {"radius", radius}, {"angle", angle}});
  };
  const auto map = [](int mapLayer, int strength, int channels) {
    return MakeRecord(DistortMap, {{"layer", 5}, {"map_x", mapLayer}, {"strength_x", strength},
                                   {"map_y", mapLayer}, {"strength_y", strength}, {"channels", channels}});
  };
  const std::vector<Case> cases = {
      {"sine, amplitudes 0", sine(0, 0, 9, 13)},
      {"sine, okres 0: no sideways move, 256 rows down", sine(255, 255, 0, 0)},
      {"offset 0, 0", offset(0, 0)},
      {"offset 255, 255 is a full turn", offset(255, 255)},
      {"twirl angle 128, radius 255", twirl(255, 128)},
      {"twirl angle 128, radius 2", twirl(2, 128)},
      {"twirl radius 0", twirl(0, 0)},
      {"twirl radius 1 (R = 0)", twirl(1, 77)},
      {"map, strengths 0", map(6, 0, 0x21)},
      {"map, maps of 128", map(7, 255, 0x30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = NewEngine();
    FillRandom(*e, 5, 1);
    FillRandom(*e, 6, 2);
    FillPlane(*e, 7, 0, 128);
    FillPlane(*e, 7, 3, 128);
    const std::vector<uint8_t> before = LayerBytes(*e, 5);
    ASSERT_TRUE(e->Execute(c.record));
    EXPECT_EQ(LayerBytes(*e, 5), before);
  }
}

// Rows hold their own number: a vertical move by 128.50197 rows blends two
// neighbouring rows almost half and half, and truncation keeps the lower.
TEST(Distort, SineWithOkresYZeroMovesEveryColumnByAmplitudeY) {
  auto e = NewEngine();
  Fill(*e, 2, [](int, int y) { return y; });
  e->layers.DistortSine(2, 0, 128, 0, 0);
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < kSize; ++y) {
      const int from = (y + 128) & 255;
      for (int x : {0, 77, 255}) {
        // The row after 255 is row 0 again: 255 and 0 blend to about half.
        if (from == 255)
          ASSERT_NEAR(Pixel(*e, 2, c, x, y), 127, 1);
        else
          ASSERT_EQ(Pixel(*e, 2, c, x, y), from) << c << " " << x << " " << y;
      }
    }
}

// The sideways shift follows the row: with okres_x 64 the table index is
// 64 × y, so row 0 stays, row 1 moves by +ax and row 3 by -ax (sine 1, -1).
TEST(Distort, SineSidewaysShiftDependsOnTheRow) {
  auto e = NewEngine();
  Fill(*e, 2, [](int x, int) { return x; });
  e->layers.DistortSine(2, 128, 0, 64, 0);
  for (int x = 0; x < kSize; ++x) {
    EXPECT_EQ(Pixel(*e, 2, 0, x, 0), x);
    const int right = (x + 128) & 255, left = (x - 129) & 255;
    // Columns 255 and 0 blend to about half; elsewhere the lower one wins.
    if (right != 255) {
      EXPECT_EQ(Pixel(*e, 2, 0, x, 1), right) << x;
    }
    if (left != 255) {
      EXPECT_EQ(Pixel(*e, 2, 0, x, 3), left) << x;
    }
  }
}

TEST(Distort, OffsetMovesWholePixelsRightAndDownWithWrap) {
  const std::vector<std::pair<int, int>> offsets = {{128, 0}, {0, 128}, {1, 3}, {77, 200}};
  for (auto [a, b] : offsets) {
    SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
    auto e = NewEngine();
    FillRandom(*e, 4, 9);
    const std::vector<uint8_t> before = LayerBytes(*e, 4);
    e->layers.DistortOffset(4, static_cast<uint8_t>(a), static_cast<uint8_t>(b));
    const int dx = a * 256 / 255, dy = b * 256 / 255;
    for (int c = 0; c < 4; ++c)
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
          ASSERT_EQ(Pixel(*e, 4, c, x, y),
                    before[c * kSize * kSize + ((y - dy) & 255) * kSize + ((x - dx) & 255)]);
  }
}

TEST(Distort, TwirlKeepsPixelsAtAndBeyondTheRadius) {
  for (int radius : {255, 100}) {
    SCOPED_TRACE(radius);
    auto e = NewEngine();
    FillRandom(*e, 3, 4);
    const std::vector<uint8_t> before = LayerBytes(*e, 3);
    e->layers.DistortTwirl(3, static_cast<uint8_t>(radius), 0);
    const int r = radius * 128 / 255;
    int changedInside = 0;
    for (int c = 0; c < 4; ++c)
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          const int dx = x - 128, dy = y - 128;
          const bool same = Pixel(*e, 3, c, x, y) == before[c * kSize * kSize + y * kSize + x];
          if (dx * dx + dy * dy >= r * r)
            ASSERT_TRUE(same) << c << " " << x << " " << y;
          else if (!same)
            ++changedInside;
        }
    EXPECT_GT(changedInside, 1000);
  }
}

// Angle 96 turns by 2π (R - d)² / R²: a quarter turn at d = R / 2. With
// R = 128 the pixel 64 right of the centre reads from 64 below it, and the
// pixel 64 below the centre reads from 64 left of it. R holds x / 2, G y / 2.
TEST(Distort, TwirlTurnsByTheSquareOfTheDistanceFromTheRim) {
  auto e = NewEngine();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      e->layers.plane(3, 0)[y * kSize + x] = static_cast<uint8_t>(x / 2);
      e->layers.plane(3, 1)[y * kSize + x] = static_cast<uint8_t>(y / 2);
    }
  e->layers.DistortTwirl(3, 255, 96);
  EXPECT_NEAR(Pixel(*e, 3, 1, 192, 128), 192 / 2, 1);
  EXPECT_NEAR(Pixel(*e, 3, 0, 192, 128), 128 / 2, 1);
  EXPECT_NEAR(Pixel(*e, 3, 0, 128, 192), 64 / 2, 1);
  EXPECT_NEAR(Pixel(*e, 3, 1, 128, 192), 128 / 2, 1);
  EXPECT_NEAR(Pixel(*e, 3, 0, 128, 64), 192 / 2, 1);
  // The centre never moves.
  EXPECT_EQ(Pixel(*e, 3, 0, 128, 128), 64);
  EXPECT_EQ(Pixel(*e, 3, 1, 128, 128), 64);
}

TEST(Distort, MapDisplacesByTheMapValueMinus128) {
  auto e = NewEngine();
  FillRandom(*e, 1, 5);
  const std::vector<uint8_t> before = LayerBytes(*e, 1);
  FillPlane(*e, 8, 2, 0);    // X map in B: 128 to the left
  FillPlane(*e, 9, 1, 192);  // Y map in G: 64 down
  e->layers.DistortMap(1, 8, 255, 9, 255, 0x12);
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        ASSERT_EQ(Pixel(*e, 1, c, x, y),
                  before[c * kSize * kSize + ((y + 64) & 255) * kSize + ((x - 128) & 255)]);
}

TEST(Distort, EveryOutputPixelComesFromTheLayerBeforeTheCall) {
  // The target as its own map must act like an identical copy as the map.
  auto own = NewEngine();
  FillRandom(*own, 0, 12);
  std::memcpy(own->layers.plane(1, 0), own->layers.plane(0, 0), kSize * kSize);
  std::memcpy(own->layers.plane(1, 3), own->layers.plane(0, 3), kSize * kSize);
  auto copy = NewEngine();
  FillRandom(*copy, 0, 12);
  std::memcpy(copy->layers.plane(1, 0), copy->layers.plane(0, 0), kSize * kSize);
  std::memcpy(copy->layers.plane(1, 3), copy->layers.plane(0, 3), kSize * kSize);
  own->layers.DistortMap(0, 0, 200, 0, 90, 0x30);
  copy->layers.DistortMap(0, 1, 200, 1, 90, 0x30);
  EXPECT_EQ(LayerBytes(*own, 0), LayerBytes(*copy, 0));

  // Distortions of a layer do not depend on the order pixels are written:
  // shifting one pixel right twice equals shifting by two.
  auto twice = NewEngine();
  FillRandom(*twice, 2, 3);
  auto once = NewEngine();
  FillRandom(*once, 2, 3);
  twice->layers.DistortOffset(2, 1, 1);
  twice->layers.DistortOffset(2, 1, 1);
  once->layers.DistortOffset(2, 2, 2);
  EXPECT_EQ(LayerBytes(*twice, 2), LayerBytes(*once, 2));
}

TEST(Distort, RecordsWithLayersOrChannelsOutOfRangeDoNothing) {
  auto e = NewEngine();
  for (int n = 0; n < 4; ++n) FillRandom(*e, n, static_cast<uint32_t>(n + 20));
  const std::vector<uint8_t> before = Snapshot(*e);
  EXPECT_FALSE(e->Execute(MakeRecord(DistortSine, {{"layer", 64}, {"amplitude_x", 10}, {"amplitude_y", 10},
                                                   {"okres_x", 3}, {"okres_y", 3}})));
  EXPECT_FALSE(e->Execute(MakeRecord(DistortTwirl, {{"layer", 200}, {"radius", 255}, {"angle", 0}})));
  EXPECT_FALSE(e->Execute(MakeRecord(DistortMap, {{"layer", 0}, {"map_x", 1}, {"strength_x", 255},
                                                  {"map_y", 64}, {"strength_y", 255}, {"channels", 0x00}})));
  EXPECT_FALSE(e->Execute(MakeRecord(DistortMap, {{"layer", 0}, {"map_x", 1}, {"strength_x", 255},
                                                  {"map_y", 2}, {"strength_y", 255}, {"channels", 0x04}})));
  EXPECT_FALSE(e->Execute(MakeRecord(DistortMap, {{"layer", 0}, {"map_x", 1}, {"strength_x", 255},
                                                  {"map_y", 2}, {"strength_y", 255}, {"channels", 0x40}})));
  EXPECT_EQ(Snapshot(*e), before);
}

}  // namespace
}  // namespace qgen::test
