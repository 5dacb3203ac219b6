// layer/mul, layer/add, layer/copy and layer/shade.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/test_support.h"

namespace qgen::test {
namespace {

using Planes = std::array<std::vector<uint8_t>, 4>;

// Copies each of the layer's four planes into its own vector of width × height bytes, so a state
// can be kept and compared after in-place edits.
Planes PlanesOf(const Engine& e, int layer) {
  Planes planes;
  const int size = e.layers.width() * e.layers.height();
  for (int c = 0; c < 4; ++c) {
    const uint8_t* p = e.layers.plane(layer, c);
    planes[c].assign(p, p + size);
  }
  return planes;
}

TEST(ChannelPairingTest, CopyPairsChannelsInOrder) {
  struct Case {
    const char* name;
    bool sameLayer;
    // High nibble bit j marks destination channel j, low nibble bit j source channel j; as the
    // cases show, marked channels pair off in ascending order and pairing stops when either side
    // runs out. For 0x5A the destinations are R and B, the sources G and A, so R takes G and B
    // takes A.
    uint8_t pairMask;
    // For each destination channel, the old source plane it must equal, or -1
    // when it must keep its own bytes.
    std::array<int, 4> expected;
  };
  const Case cases[] = {
      {"all four", false, 0xFF, {0, 1, 2, 3}},
      {"G, B from R, G", false, 0x63, {-1, 0, 1, -1}},
      // On one layer the pairs run in sequence: B takes the G just written.
      {"G, B from R, G on one layer", true, 0x63, {-1, 0, 0, -1}},
      {"G, B, A from R: sources run out", false, 0xE1, {-1, 0, -1, -1}},
      {"R from G, B: B not used", false, 0x16, {1, -1, -1, -1}},
      {"R, B from G, A", false, 0x5A, {1, -1, 3, -1}},
      {"A from R", false, 0x81, {-1, -1, -1, 0}},
      {"all from A", false, 0xF8, {3, -1, -1, -1}},
      {"no source", false, 0xF0, {-1, -1, -1, -1}},
      {"no destination", false, 0x0F, {-1, -1, -1, -1}},
      {"all four onto itself", true, 0xFF, {0, 1, 2, 3}},
  };
  auto e = NewEngine();
  const int destination = 3;
  for (const Case& c : cases) {
    // Layer 4 is the source unless the case shares the destination layer, in which case oldSource
    // is the destination's own snapshot.
    const int source = c.sameLayer ? destination : 4;
    // Both layers are refilled from fixed seeds each case, so every case starts from the same
    // bytes and none sees an earlier copy's result.
    FillRandom(*e, destination, 1);
    FillRandom(*e, 4, 2);
    const Planes oldDestination = PlanesOf(*e, destination);
    const Planes oldSource = PlanesOf(*e, source);
    e->layers.CopyChannels(destination, source, c.pairMask);
    const Planes now = PlanesOf(*e, destination);
    for (int j = 0; j < 4; ++j) {
      const auto& want = c.expected[j] < 0 ? oldDestination[j] : oldSource[c.expected[j]];
      EXPECT_TRUE(now[j] == want) << c.name << ": channel " << j;
    }
    if (!c.sameLayer) {
      EXPECT_TRUE(PlanesOf(*e, source) == oldSource) << c.name;
    }
  }
}

// Mask 0x16 marks R as destination and G, B as sources, so R pairs with G and B goes unused.
// Multiply keeps the top byte of the product (200 × 100 = 20000, >> 8 gives 78); add saturates
// (200 + 100 clamps to 255).
TEST(ChannelPairingTest, MulAndAddUseThePairing) {
  auto e = NewEngine();
  // R from G, B: only R changes, combined with the source's G.
  for (bool add : {false, true}) {
    FillRandom(*e, 0, 5);
    FillRandom(*e, 1, 6);
    const Planes before = PlanesOf(*e, 0);
    const Planes source = PlanesOf(*e, 1);
    if (add)
      e->layers.AddChannels(0, 1, 0x16);
    else
      e->layers.MulChannels(0, 1, 0x16);
    const Planes after = PlanesOf(*e, 0);
    for (size_t i = 0; i < before[0].size(); ++i) {
      const int d = before[0][i], s = source[1][i];
      const int want = add ? std::min(d + s, 255) : (d * s) >> 8;
      ASSERT_EQ(after[0][i], want) << (add ? "add" : "mul") << " at " << i;
    }
    for (int c = 1; c < 4; ++c) EXPECT_TRUE(after[c] == before[c]) << c;
  }
}

TEST(CombineTest, PixelRules) {
  enum Op { kMul, kAdd };
  struct Case {
    Op op;
    uint8_t d, s, expected;
  };
  std::vector<Case> cases = {
      {kMul, 255, 255, 254}, {kMul, 0, 255, 0},   {kMul, 200, 0, 0},  {kMul, 128, 128, 64},
      {kAdd, 200, 100, 255}, {kAdd, 255, 255, 255}, {kAdd, 0, 77, 77}, {kAdd, 100, 155, 255},
      {kAdd, 100, 154, 254},
  };
  // Multiplying by 255 divides by 256: every v from 1 on loses one.
  for (int v = 1; v < 256; ++v)
    cases.push_back({kMul, static_cast<uint8_t>(v), 255, static_cast<uint8_t>(v - 1)});
  auto e = NewEngine();
  // Mask 0x44 marks B as both destination and source, so each case sits at its own pixel index in
  // the blue planes of layers 0 and 1. For 255 × 255 = 65025, >> 8 gives 254.
  for (size_t i = 0; i < cases.size(); ++i) {
    e->layers.plane(0, kBlue)[i] = cases[i].d;
    e->layers.plane(1, kBlue)[i] = cases[i].s;
  }
  std::vector<uint8_t> mul(cases.size()), add(cases.size());
  e->layers.MulChannels(0, 1, 0x44);
  for (size_t i = 0; i < cases.size(); ++i) mul[i] = e->layers.plane(0, kBlue)[i];
  // The multiply overwrote layer 0's blue plane, so the original d values go back before the add
  // runs on the same pixels.
  for (size_t i = 0; i < cases.size(); ++i) e->layers.plane(0, kBlue)[i] = cases[i].d;
  e->layers.AddChannels(0, 1, 0x44);
  for (size_t i = 0; i < cases.size(); ++i) add[i] = e->layers.plane(0, kBlue)[i];
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.op == kMul ? mul[i] : add[i], c.expected)
        << (c.op == kMul ? "mul " : "add ") << int(c.d) << ", " << int(c.s);
  }
}

// The factor f from layer 1's alpha darkens at or below 128 ((v × f) >> 7) and lightens above it
// (v + ((255 − v)(f − 128) >> 7)), so 128 keeps every value. For f 192, v 100: 100 + (155 × 64 >>
// 7) = 177; f 255 lifts 0 only to 253.
TEST(ShadeTest, FactorTable) {
  struct Case {
    uint8_t e, v, expected;
  };
  std::vector<Case> cases = {
      {255, 0, 253}, {255, 100, 253}, {255, 254, 254}, {255, 255, 255},
      {0, 200, 0},   {64, 200, 100},  {129, 0, 1},     {192, 100, 177},
  };
  for (int v = 0; v < 256; ++v) cases.push_back({128, static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
  auto e = NewEngine();
  // Random alpha gives the shade a plane it must leave untouched; only R, G and B are then set per
  // case.
  FillRandom(*e, 0, 8);
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int c = 0; c < 3; ++c) e->layers.plane(0, c)[i] = cases[i].v;
    e->layers.plane(1, kAlpha)[i] = cases[i].e;
  }
  const std::vector<uint8_t> alpha = PlanesOf(*e, 0)[kAlpha];
  e->layers.ShadeLayer(0, 1, kAlpha);
  for (size_t i = 0; i < cases.size(); ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(e->layers.plane(0, c)[i], cases[i].expected)
          << "factor " << int(cases[i].e) << " value " << int(cases[i].v) << " channel " << c;
  EXPECT_TRUE(PlanesOf(*e, 0)[kAlpha] == alpha);
}

// The expected values take the factor from R as it was before the call, so G and B at each pixel
// must see the unshaded R even though R is shaded in the same pass.
TEST(ShadeTest, OwnChannelIsReadBeforeThePixelChanges) {
  auto e = NewEngine();
  FillRandom(*e, 2, 9);
  const Planes before = PlanesOf(*e, 2);
  e->layers.ShadeLayer(2, 2, kRed);  // R drives and is shaded itself
  const Planes after = PlanesOf(*e, 2);
  auto shade = [](int v, int f) { return f <= 128 ? (v * f) >> 7 : v + (((255 - v) * (f - 128)) >> 7); };
  for (size_t i = 0; i < before[0].size(); ++i) {
    const int f = before[kRed][i];
    for (int c = 0; c < 3; ++c) ASSERT_EQ(after[c][i], shade(before[c][i], f)) << i << " " << c;
  }
  EXPECT_TRUE(after[kAlpha] == before[kAlpha]);
}

}  // namespace
}  // namespace qgen::test
