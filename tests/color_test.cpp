// color/sinus, color/scale, color/emboss and color/colorize.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/test_support.h"

namespace qgen::test {
namespace {

using enum Opcode;

// Copies one plane, sized from the engine's own width and height.
std::vector<uint8_t> PlaneBytes(const Engine& e, int layer, int channel) {
  const uint8_t* p = e.layers.plane(layer, channel);
  return {p, p + e.layers.width() * e.layers.height()};
}

void FillPlane(Engine& e, int layer, int channel, uint8_t value) {
  std::memset(e.layers.plane(layer, channel), value,
              static_cast<size_t>(e.layers.width()) * e.layers.height());
}

// Puts every byte value 0..255 into the first 256 pixels of a plane.
void Ramp(Engine& e, int layer, int channel) {
  // Pixel v holds value v, so after an in-place colour operation the byte at index v shows what
  // input v became.
  for (int v = 0; v < 256; ++v) e.layers.plane(layer, channel)[v] = static_cast<uint8_t>(v);
}

TEST(ColorSinusTest, ValuesThroughTheCosine) {
  struct Case {
    uint8_t okres, v, expected;
  };
  // okres 0 maps every value to 255; okres 1 maps 0 to 255, 64 to 128, and both 127 and 128 to 1,
  // one swing over the byte range; okres 2 already reaches 1 at 64.
  const Case cases[] = {
      {0, 0, 255},   {0, 99, 255},  {0, 255, 255},
      {1, 0, 255},   {1, 64, 128},  {1, 127, 1},  {1, 128, 1},
      {1, 192, 127},  // the table's cosine there lies just below zero
      {1, 255, 254}, {2, 32, 128},  {2, 64, 1},   {3, 85, 254},
  };
  auto e = NewEngine();
  for (const Case& c : cases) {
    // The ramp is rewritten for each case because ColorSinus changes the green plane in place.
    Ramp(*e, 0, kGreen);
    e->layers.ColorSinus(0, 1 << kGreen, c.okres);
    EXPECT_EQ(e->layers.plane(0, kGreen)[c.v], c.expected)
        << "okres " << int(c.okres) << " value " << int(c.v);
  }
}

TEST(ColorScaleTest, LinearRemapBetweenSignedEnds) {
  struct Case {
    int16_t low, high;
    uint8_t v, expected;
  };
  // Results follow ((255 - v) × low + v × high) >> 8, clamped to 0..255. For -5000..5000, v = 128
  // gives 5000 / 256 = 19.5, so 19; v = 134 gives 253.9, so 253; v = 135 gives 292.9, clamped to
  // 255. Reversed ends run the ramp downwards.
  const Case cases[] = {
      {0, 255, 255, 254},     {0, 255, 1, 0},         {0, 255, 0, 0},
      {0, 255, 128, 127},     {-5000, 5000, 0, 0},    {-5000, 5000, 127, 0},
      {-5000, 5000, 128, 19}, {-5000, 5000, 134, 253}, {-5000, 5000, 135, 255},
      {-5000, 5000, 255, 255}, {300, 300, 0, 255},    {300, 300, 200, 255},
      {255, 0, 0, 254},       {-32768, 32767, 128, 127}, {32767, -32768, 0, 255},
  };
  auto e = NewEngine();
  for (const Case& c : cases) {
    Ramp(*e, 1, kAlpha);
    e->layers.ColorScale(1, 1 << kAlpha, c.low, c.high);
    EXPECT_EQ(e->layers.plane(1, kAlpha)[c.v], c.expected)
        << "low " << c.low << " high " << c.high << " value " << int(c.v);
  }
}

TEST(ColorScaleTest, SignedOperandsTravelThroughTheRecord) {
  const Record record = MakeRecord(ColorScale, {{"layer", 2}, {"mask", 15}, {"low", -1}, {"high", 255}});
  // Signed words are stored high byte first after opcode 16, layer and mask: low = -1 as 0xFF
  // 0xFF, high = 255 as 0x00 0xFF.
  EXPECT_EQ(EncodeRecord(record), (std::vector<uint8_t>{16, 2, 15, 0xFF, 0xFF, 0x00, 0xFF}));
  auto e = NewEngine();
  Ramp(*e, 2, kRed);
  ASSERT_TRUE(e->Execute(record));
  // t = (255 - v) x -1 + v x 255: 0 gives -255 (floored to -1, clamped), 255 gives 254.
  EXPECT_EQ(e->layers.plane(2, kRed)[0], 0);
  EXPECT_EQ(e->layers.plane(2, kRed)[255], 254);
  EXPECT_EQ(e->layers.plane(2, kRed)[128], 127);
}

TEST(ColorMaskTest, SinusAndScaleTouchOnlyMaskedPlanes) {
  auto e = NewEngine();
  // The masks cover no channel, one channel, a middle pair, alpha alone and all four; each round
  // refills layer 4 so earlier rounds do not matter.
  for (uint8_t mask : {0, 1, 6, 8, 15}) {
    FillRandom(*e, 4, mask);
    std::array<std::vector<uint8_t>, 4> before;
    for (int c = 0; c < 4; ++c) before[c] = PlaneBytes(*e, 4, c);
    e->layers.ColorSinus(4, mask, 3);
    e->layers.ColorScale(4, mask, -100, 400);
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(PlaneBytes(*e, 4, c) == before[c], !HasChannel(mask, c))
          << "mask " << int(mask) << " channel " << c;
  }
}

TEST(ColorEmbossTest, FlatPlanesAndNeutralEmboss) {
  auto e = NewEngine();
  FillRandom(*e, 0, 1);
  const auto alpha = PlaneBytes(*e, 0, kAlpha);
  // Emboss 128 is neutral: every colour plane becomes flat 128 whatever its content, and alpha
  // stays untouched.
  e->layers.ColorEmboss(0, 128);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(PlaneBytes(*e, 0, c), std::vector<uint8_t>(65536, 128)) << c;
  EXPECT_EQ(PlaneBytes(*e, 0, kAlpha), alpha);

  for (uint8_t emboss : {0, 1, 200, 255}) {
    // Flat planes have no relief, so any emboss strength gives 128.
    for (int c = 0; c < 3; ++c) FillPlane(*e, 0, c, static_cast<uint8_t>(60 * c + 7));
    e->layers.ColorEmboss(0, emboss);
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(PlaneBytes(*e, 0, c), std::vector<uint8_t>(65536, 128))
          << "emboss " << int(emboss) << " channel " << c;
  }
}

TEST(ColorEmbossTest, ReliefAroundAColumnAndAPoint) {
  struct Case {
    uint8_t emboss;
    uint8_t leftOfColumn, rightOfColumn;  // a column of 255: three rows of 255 each side
    uint8_t leftOfPoint, rightOfPoint;    // a single 255: one
  };
  // Below 128, the right neighbour of a bright feature rises and the left falls; above 128 the
  // reverse happens, growing with the distance from 128 until it saturates at 0 and 255. 127 and
  // 129 mirror each other around 128.
  const Case cases[] = {
      {0, 0, 255, 0, 255},
      {127, 117, 139, 125, 131},  // -11.95 and -3.98 truncate toward zero
      {129, 139, 117, 131, 125},
      {133, 187, 69, 147, 109},
      {160, 255, 0, 255, 1},
      {255, 255, 0, 255, 0},
  };
  auto e = NewEngine();
  const int w = e->layers.width(), h = e->layers.height();
  for (const Case& c : cases) {
    // Red: a column of 255 at x = 0, so its left neighbour wraps to x = 255.
    // Green: a single 255 at (0, 0), wrapping in both directions.
    // Blue: a column of 255 at x = 100.
    for (int ch = 0; ch < 3; ++ch) FillPlane(*e, 0, ch, 0);
    for (int y = 0; y < h; ++y) {
      e->layers.plane(0, kRed)[y * w] = 255;
      e->layers.plane(0, kBlue)[y * w + 100] = 255;
    }
    e->layers.plane(0, kGreen)[0] = 255;
    e->layers.ColorEmboss(0, c.emboss);
    const std::string name = "emboss " + std::to_string(c.emboss);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Only the columns on either side of a 255 column move away from 128; for the column at x
        // = 0 the left neighbour is x = w - 1.
        const uint8_t red = x == w - 1 ? c.leftOfColumn : (x == 1 ? c.rightOfColumn : 128);
        const uint8_t blue = x == 99 ? c.leftOfColumn : (x == 101 ? c.rightOfColumn : 128);
        // The single green point reaches rows h - 1, 0 and 1, so the relief spans three rows and
        // wraps vertically.
        const bool nearRow = y == h - 1 || y == 0 || y == 1;
        const uint8_t green =
            nearRow && x == w - 1 ? c.leftOfPoint : (nearRow && x == 1 ? c.rightOfPoint : 128);
        ASSERT_EQ(Pixel(*e, 0, kRed, x, y), red) << name << " at " << x << ", " << y;
        ASSERT_EQ(Pixel(*e, 0, kGreen, x, y), green) << name << " at " << x << ", " << y;
        ASSERT_EQ(Pixel(*e, 0, kBlue, x, y), blue) << name << " at " << x << ", " << y;
      }
  }
}

TEST(ColorizeTest, GradientBetweenTwoColours) {
  auto e = NewEngine();
  FillRandom(*e, 3, 4);
  Ramp(*e, 3, kAlpha);
  const auto alpha = PlaneBytes(*e, 3, kAlpha);
  e->layers.ColorizeLayer(3, kAlpha, 0, 0, 0, 255, 255, 255);
  for (int v = 0; v < 256; ++v)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(e->layers.plane(3, c)[v], 255 * v / 256) << v << " " << c;
  EXPECT_EQ(PlaneBytes(*e, 3, kAlpha), alpha);

  e->layers.ColorizeLayer(3, kAlpha, 255, 255, 255, 255, 255, 255);
  // Both ends white give 254, because (255 - v) × 255 + v × 255 = 65025 and 65025 >> 8 = 254.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(PlaneBytes(*e, 3, c), std::vector<uint8_t>(65536, 254));

  e->layers.ColorizeLayer(3, kAlpha, 10, 200, 0, 250, 0, 255);
  // Pixel (128, 0) is ramp index 128, so v = 128 weights the first colour by 127 and the second by
  // 128.
  EXPECT_EQ(Pixel(*e, 3, kRed, 128, 0), (127 * 10 + 128 * 250) >> 8);
  EXPECT_EQ(Pixel(*e, 3, kGreen, 128, 0), (127 * 200) >> 8);
  EXPECT_EQ(Pixel(*e, 3, kBlue, 128, 0), (128 * 255) >> 8);
}

TEST(ColorizeTest, DrivingChannelIsReadBeforeThePixelChanges) {
  auto e = NewEngine();
  FillRandom(*e, 3, 5);
  const auto red = PlaneBytes(*e, 3, kRed);
  const auto alpha = PlaneBytes(*e, 3, kAlpha);
  e->layers.ColorizeLayer(3, kRed, 0, 30, 255, 255, 90, 0);
  for (size_t i = 0; i < red.size(); ++i) {
    const int v = red[i];
    // Every expected value uses the red byte from before the call, so red must be read for a pixel
    // before that pixel's red is rewritten; otherwise green and blue would be driven by the new
    // red.
    ASSERT_EQ(e->layers.plane(3, kRed)[i], (v * 255) >> 8) << i;
    ASSERT_EQ(e->layers.plane(3, kGreen)[i], ((255 - v) * 30 + v * 90) >> 8) << i;
    ASSERT_EQ(e->layers.plane(3, kBlue)[i], ((255 - v) * 255) >> 8) << i;
  }
  EXPECT_EQ(PlaneBytes(*e, 3, kAlpha), alpha);
}

}  // namespace
}  // namespace qgen::test
