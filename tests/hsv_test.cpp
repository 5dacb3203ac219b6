// color/hsv, color/map_hsv and the RGB <-> HSV conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/test_support.h"

namespace qgen::test {
namespace {

using Rgb = std::array<int, 3>;

// Reads R, G and B of pixel `i`, where `i` is the flat index `y * width + x`.
Rgb PixelRgb(const Engine& e, int layer, int i) {
  return {e.layers.plane(layer, kRed)[i], e.layers.plane(layer, kGreen)[i],
          e.layers.plane(layer, kBlue)[i]};
}

// Writes only R, G and B of pixel `i`, leaving alpha as it was.
void SetRgb(Engine& e, int layer, int i, Rgb rgb) {
  for (int c = 0; c < 3; ++c) e.layers.plane(layer, c)[i] = static_cast<uint8_t>(rgb[c]);
}

// Copies a whole plane of width times height bytes, for before and after comparisons.
std::vector<uint8_t> PlaneBytes(const Engine& e, int layer, int channel) {
  const uint8_t* p = e.layers.plane(layer, channel);
  return {p, p + e.layers.width() * e.layers.height()};
}

// Hue, saturation and value are compared exactly; black and greys have no hue and report -1 with
// saturation 0.
TEST(RgbToHsvTest, HuesOfKnownColours) {
  struct Case {
    Rgb rgb;
    float h, s, v;
  };
  const Case cases[] = {
      {{255, 0, 0}, 0.0f, 1.0f, 1.0f},     {{0, 255, 0}, 120.0f, 1.0f, 1.0f},
      {{0, 0, 255}, 240.0f, 1.0f, 1.0f},   {{0, 0, 0}, -1.0f, 0.0f, 0.0f},
      {{77, 77, 77}, -1.0f, 0.0f, 77 * kInv255},
  };
  for (const Case& c : cases) {
    const Hsv hsv = RgbToHsv(c.rgb[0], c.rgb[1], c.rgb[2]);
    EXPECT_EQ(hsv.h, c.h) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    EXPECT_EQ(hsv.s, c.s);
    EXPECT_EQ(hsv.v, c.v);
  }
  // Red largest with blue above green: a negative hue.
  EXPECT_NEAR(RgbToHsv(255, 0, 128).h, -30.1f, 0.05f);
}

// Hue 85 turns red to green and hue 255 brings red back round to red; saturation 128 leaves
// saturation as it is, 0 removes it (200,100,50 becomes grey 200) and 255 raises it.
TEST(ColorHsvTest, KnownPixels) {
  struct Case {
    Rgb in;
    uint8_t hue, saturation;
    Rgb expected;
  };
  const Case cases[] = {
      {{68, 32, 130}, 0, 128, {67, 31, 130}},
      {{200, 100, 50}, 0, 0, {200, 200, 200}},
      {{200, 100, 50}, 0, 255, {200, 0, 0}},
      {{255, 0, 0}, 85, 128, {0, 255, 0}},
      {{255, 0, 0}, 128, 128, {0, 251, 255}},
      {{255, 0, 0}, 255, 128, {255, 0, 0}},
      {{120, 120, 120}, 200, 255, {120, 120, 120}},
      // The turned hue lands on 359.99997, sector 6, taken as sector 0.
      {{255, 230, 250}, 34, 128, {255, 230, 230}},
      // Pixels where a regrouping of the arithmetic (h / 60, H x (360 x k255),
      // R / 255, dividing by max - min) gives one step different.
      {{147, 14, 51}, 255, 56, {147, 88, 104}},
      {{104, 180, 50}, 155, 85, {180, 93, 159}},
      {{34, 17, 30}, 75, 153, {33, 34, 13}},
      {{223, 185, 137}, 63, 128, {136, 223, 140}},
      {{70, 199, 187}, 96, 128, {199, 70, 177}},
      {{46, 145, 126}, 85, 128, {125, 46, 145}},
      {{165, 250, 241}, 39, 128, {165, 180, 250}},
  };
  // Only pixel 0 of layer 6 is set and checked, and each case overwrites it before the next run.
  auto e = NewEngine();
  for (const Case& c : cases) {
    SetRgb(*e, 6, 0, c.in);
    e->layers.ColorHsv(6, c.hue, c.saturation);
    EXPECT_EQ(PixelRgb(*e, 6, 0), c.expected)
        << c.in[0] << "," << c.in[1] << "," << c.in[2] << " H " << int(c.hue) << " S "
        << int(c.saturation);
  }
}

// A random layer with a grey ramp in pixels 0 to 255; the neutral turn 0/128 must keep every grey
// exact and lower any channel by at most one.
TEST(ColorHsvTest, NeutralTurnKeepsGreysAndLosesAtMostOneStep) {
  auto e = NewEngine();
  FillRandom(*e, 7, 11);
  for (int v = 0; v < 256; ++v) SetRgb(*e, 7, v, {v, v, v});
  const std::vector<uint8_t> before[3] = {PlaneBytes(*e, 7, 0), PlaneBytes(*e, 7, 1),
                                          PlaneBytes(*e, 7, 2)};
  const auto alpha = PlaneBytes(*e, 7, kAlpha);
  e->layers.ColorHsv(7, 0, 128);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(PixelRgb(*e, 7, v), (Rgb{v, v, v})) << v;
  for (size_t i = 0; i < before[0].size(); ++i) {
    const Rgb old = {before[0][i], before[1][i], before[2][i]};
    const Rgb now = PixelRgb(*e, 7, static_cast<int>(i));
    const int largest = std::max({old[0], old[1], old[2]});
    const int largestCount = (old[0] == largest) + (old[1] == largest) + (old[2] == largest);
    for (int c = 0; c < 3; ++c) {
      ASSERT_LE(now[c], old[c]) << i;
      ASSERT_GE(now[c], old[c] - 1) << i;
      // A single largest channel is the value itself and must come back unchanged; with ties, any
      // of the tied channels may still drop by one.
      if (largestCount == 1 && old[c] == largest) {
        ASSERT_EQ(now[c], old[c]) << i;
      }
    }
  }
  EXPECT_EQ(PlaneBytes(*e, 7, kAlpha), alpha);
}

// Three pixels get chosen map values and the rest are checked against the reference conversion;
// map byte 0 gives factor 1, the same effect as saturation 128 in color/hsv.
TEST(ColorMapHsvTest, MapsDriveTurnAndSaturation) {
  auto e = NewEngine();
  const int target = 8, hueMap = 9, satMap = 10;
  FillRandom(*e, target, 12);
  FillRandom(*e, hueMap, 13);
  FillRandom(*e, satMap, 14);
  SetRgb(*e, target, 0, {255, 0, 0});
  e->layers.plane(hueMap, kBlue)[0] = 85;
  e->layers.plane(satMap, kAlpha)[0] = 0;
  SetRgb(*e, target, 1, {200, 100, 50});
  e->layers.plane(hueMap, kBlue)[1] = 0;
  e->layers.plane(satMap, kAlpha)[1] = 255;
  SetRgb(*e, target, 2, {68, 32, 130});
  e->layers.plane(hueMap, kBlue)[2] = 0;
  e->layers.plane(satMap, kAlpha)[2] = 0;
  // Taken after the setup, so the final comparison sees only what the operation itself changed.
  const auto others = Snapshot(*e);
  const auto old = [&] {
    std::array<std::vector<uint8_t>, 4> planes;
    for (int c = 0; c < 4; ++c) planes[c] = PlaneBytes(*e, target, c);
    return planes;
  }();

  e->layers.ColorMapHsv(target, hueMap, kBlue, satMap, kAlpha);
  EXPECT_EQ(PixelRgb(*e, target, 0), (Rgb{0, 255, 0}));      // hue 85 turns red to green
  EXPECT_EQ(PixelRgb(*e, target, 1), (Rgb{200, 200, 200}));  // saturation map 255: grey
  EXPECT_EQ(PixelRgb(*e, target, 2), (Rgb{67, 31, 130}));    // map 0: as color/hsv 0/128
  // Assumes 256 x 256 layers; the reference computes the turn and the factor in the same order of
  // operations, because a regrouping can move a result by one step.
  for (int i = 3; i < 65536; ++i) {
    const float turn = (static_cast<float>(e->layers.plane(hueMap, kBlue)[i]) * 360.0f) * kInv255;
    const float factor = 1.0f - static_cast<float>(e->layers.plane(satMap, kAlpha)[i]) * kInv255;
    const Hsv hsv = RgbToHsv(old[0][i], old[1][i], old[2][i]);
    const Rgb8 want = HsvToRgb(hsv.h + turn, hsv.s * factor, hsv.v);
    ASSERT_EQ(PixelRgb(*e, target, i), (Rgb{want.r, want.g, want.b})) << i;
  }
  EXPECT_EQ(PlaneBytes(*e, target, kAlpha), old[kAlpha]);
  // Only R, G, B of the target changed.
  const auto after = Snapshot(*e);
  // The snapshot is laid out layer by layer, with four planes of 65536 bytes per layer, so layer n
  // channel c starts at (n x 4 + c) x 65536.
  const size_t plane = 65536;
  for (int n = 0; n < 64; ++n)
    for (int c = 0; c < 4; ++c) {
      if (n == target) continue;
      const size_t at = (static_cast<size_t>(n) * 4 + c) * plane;
      ASSERT_TRUE(std::equal(after.begin() + at, after.begin() + at + plane, others.begin() + at))
          << "layer " << n << " channel " << c;
    }
}

// The expected values come from copies taken before the call, so each pixel must be computed from
// its own old G and R even though the call overwrites those channels.
TEST(ColorMapHsvTest, MapsMayBeTheTargetItself) {
  auto e = NewEngine();
  FillRandom(*e, 11, 15);
  std::array<std::vector<uint8_t>, 4> old;
  for (int c = 0; c < 4; ++c) old[c] = PlaneBytes(*e, 11, c);
  // Hue from its own G, saturation from its own R: each pixel uses its old values.
  e->layers.ColorMapHsv(11, 11, kGreen, 11, kRed);
  for (int i = 0; i < 65536; ++i) {
    const float turn = (static_cast<float>(old[kGreen][i]) * 360.0f) * kInv255;
    const float factor = 1.0f - static_cast<float>(old[kRed][i]) * kInv255;
    const Hsv hsv = RgbToHsv(old[0][i], old[1][i], old[2][i]);
    const Rgb8 want = HsvToRgb(hsv.h + turn, hsv.s * factor, hsv.v);
    ASSERT_EQ(PixelRgb(*e, 11, i), (Rgb{want.r, want.g, want.b})) << i;
  }
  EXPECT_EQ(PlaneBytes(*e, 11, kAlpha), old[kAlpha]);
}

}  // namespace
}  // namespace qgen::test
