/*
 * Checks the state a new engine's layer set starts in (64 black layers of 256 by 256 pixels, four
 * planes each, and its sine and cosine tables), then SampleWrapped, which reads one plane at a
 * float position, wraps it at both edges and interpolates between neighbouring pixels, and last
 * the AllocateLayer and ReleaseLayer pair on a bare Layer. Each fixture test gets a fresh engine
 * whose red plane of layer 0 SetUp has filled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/test_support.h"

namespace qgen {
namespace {

using test::NewEngine;

TEST(LayerSet, InitialiseMakes64BlackLayersAndTheTables) {
  auto e = NewEngine();
  const LayerSet& s = e->layers;
  EXPECT_EQ(s.layerCount(), 64);
  EXPECT_EQ(s.width(), 256);
  EXPECT_EQ(s.height(), 256);
  // widthShift is the base-2 logarithm of the width: 2^8 = 256.
  EXPECT_EQ(s.widthShift(), 8);
  for (int n = 0; n < 64; ++n)
    for (int c = 0; c < 4; ++c) {
      const uint8_t* p = s.plane(n, c);
      ASSERT_TRUE(std::all_of(p, p + 65536, [](uint8_t b) { return b == 0; })) << n << "/" << c;
    }
  EXPECT_EQ(s.sine()[0], 0.0f);
  // Index 64 is a quarter of the 256 entries, a quarter turn.
  EXPECT_EQ(s.sine()[64], 1.0f);  // 1.570795 rad rounds to 1.0 in single precision
  EXPECT_EQ(s.cosine()[0], 1.0f);
  // The step is 6.28318/256, computed in double and rounded once.
  EXPECT_EQ(s.sine()[1], static_cast<float>(std::sin(0.024543671875)));
  EXPECT_EQ(s.cosine()[192], static_cast<float>(std::cos(192 * 0.024543671875)));
}

class SampleWrappedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e_ = NewEngine();
    uint8_t* r = e_->layers.plane(0, kRed);
    // The value (7x + 3y) mod 256 makes neighbouring pixels differ, e.g. (10, 20) holds 130, so
    // reading a wrongly wrapped pixel shows up as a wrong value.
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) r[y * 256 + x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
  }
  int Sample(float x, float y) { return e_->layers.SampleWrapped(e_->layers.layer(0), kRed, x, y); }
  int At(int x, int y) { return test::Pixel(*e_, 0, kRed, x, y); }
  std::unique_ptr<Engine> e_;
};

TEST_F(SampleWrappedTest, IntegerAndWrappedPositions) {
  EXPECT_EQ(Sample(10, 20), At(10, 20));
  // -1 wraps to column 255, 256 and -256 wrap to 0, and 700 wraps to row 700 - 512 = 188.
  EXPECT_EQ(Sample(-1, 0), At(255, 0));
  EXPECT_EQ(Sample(256, 256), At(0, 0));
  EXPECT_EQ(Sample(-256.0f, 3), At(0, 3));
  EXPECT_EQ(Sample(512.0f + 5, 700.0f), At(5, 700 - 512));
  // Half way between the last column and column 0.
  EXPECT_EQ(Sample(255.5f, 0), static_cast<int>(At(255, 0) * 0.5f + At(0, 0) * 0.5f));
}

TEST_F(SampleWrappedTest, TruncatesAndNeverReadsNonFinitePositions) {
  uint8_t* r = e_->layers.plane(0, kRed);
  // Even indices 0 and odd ones 255, so a half-pixel step in x mixes the two equally.
  for (int i = 0; i < 65536; ++i) r[i] = (i & 1) ? 255 : 0;
  EXPECT_EQ(Sample(0.5f, 0), 127);  // 127.5 truncated
  // NaN and infinite coordinates give 0 instead of a read from the plane.
  EXPECT_EQ(Sample(std::numeric_limits<float>::quiet_NaN(), 0), 0);
  EXPECT_EQ(Sample(std::numeric_limits<float>::infinity(), 0), 0);
  EXPECT_EQ(Sample(0, -std::numeric_limits<float>::infinity()), 0);
}

TEST_F(SampleWrappedTest, PlaneOf255AtExactFractions) {
  std::memset(e_->layers.plane(0, kRed), 255, 65536);
  // Exact where 1 - f is exact; at other fractions 255(1 - f) + 255f may
  // round to just below 255 and truncate to 254.
  for (float f : {0.0f, 0.25f, 0.5f, 0.75f}) EXPECT_EQ(Sample(17 + f, 9 + f), 255) << f;
}

TEST(Layer, AllocateZeroesAndReleaseFrees) {
  Layer layer;
  // A 16 by 8 layer has 128 bytes per plane, the count checked below.
  AllocateLayer(layer, 16, 8);
  EXPECT_EQ(layer.width, 16);
  EXPECT_EQ(layer.height, 8);
  for (int c = 0; c < 4; ++c) {
    ASSERT_NE(layer.plane(c), nullptr);
    EXPECT_TRUE(std::all_of(layer.plane(c), layer.plane(c) + 128, [](uint8_t b) { return b == 0; }));
  }
  ReleaseLayer(layer);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(layer.plane(c), nullptr);
}

}  // namespace
}  // namespace qgen
