// The engine's fast operations against their plain references: random
// layers, random operands over the whole range, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "engine/vector_isa.h"
#include "tests/reference/reference_ops.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

using Op = std::function<void(LayerSet&)>;

// Every vector level this processor has, lowest first.
std::vector<VectorLevel> ProcessorLevels() {
  std::vector<VectorLevel> levels;
  for (VectorLevel level : {VectorLevel::kSse2, VectorLevel::kAvx2, VectorLevel::kAvx512})
    if (level <= ProcessorVectorLevel()) levels.push_back(level);
  return levels;
}

class Differential : public ::testing::Test {
 protected:
  std::unique_ptr<Engine> fast_ = test::NewEngine();
  std::unique_ptr<Engine> plain_ = test::NewEngine();
  std::mt19937 random_{20261212};

  int Byte() { return Between(0, 255); }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  uint8_t U8(int v) { return static_cast<uint8_t>(v); }

  void FillBoth(int layer) {
    const uint32_t seed = random_();
    test::FillRandom(*fast_, layer, seed);
    test::FillRandom(*plain_, layer, seed);
  }
  void ExpectSameLayers(const std::string& what) {
    ASSERT_TRUE(test::Snapshot(*fast_) == test::Snapshot(*plain_)) << what;
  }

  // One plane of test content. Noise alone hides the cases that matter for
  // rank filters and early exits, so some planes are flat, some hold only a
  // few values and some are smooth.
  void FillPlane(uint8_t* p, int w, int h) {
    const int kind = Between(0, 5);
    const int base = Byte(), spread = Between(1, 64);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int v;
        switch (kind) {
          case 0: v = base; break;
          case 1: v = Between(0, 1) ? 255 : 0; break;
          case 2: v = base + Between(-spread, spread); break;
          case 3: v = (x * 7 + y * 3 + base) & 255; break;
          case 4: v = ((x / 8 + y / 8) & 1) ? base : 255 - base; break;
          default: v = Byte(); break;
        }
        p[y * w + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
  }

  // Gives layers 0..3 of both sets the same content, runs `fast` on the first
  // and `plain` on the second, and expects the four layers to match.
  void Compare(LayerSet& a, LayerSet& b, const Op& fast, const Op& plain,
               const std::string& what) {
    FillAlike(a, b);
    fast(a);
    plain(b);
    ExpectSame(a, b, what);
  }
  void Compare(const Op& fast, const Op& plain, const std::string& what) {
    Compare(fast_->layers, plain_->layers, fast, plain, what);
  }

  // As Compare, with `fast` run from the same content at every vector level
  // the processor has.
  void CompareAtEveryLevel(LayerSet& a, LayerSet& b, const Op& fast, const Op& plain,
                           const std::string& what) {
    FillAlike(a, b);
    const std::vector<uint8_t> content = Layers(a);
    plain(b);
    for (VectorLevel level : ProcessorLevels()) {
      SetLayers(a, content);
      ForceVectorLevel(level);
      fast(a);
      ResetVectorLevel();
      ExpectSame(a, b, what + " at " + VectorLevelName(level));
    }
  }
  void CompareAtEveryLevel(const Op& fast, const Op& plain, const std::string& what) {
    CompareAtEveryLevel(fast_->layers, plain_->layers, fast, plain, what);
  }

  void FillAlike(LayerSet& a, LayerSet& b) {
    const int w = a.width(), h = a.height();
    for (int n = 0; n < 4; ++n)
      for (int c = 0; c < 4; ++c) {
        FillPlane(a.plane(n, c), w, h);
        std::memcpy(b.plane(n, c), a.plane(n, c), static_cast<size_t>(w) * h);
      }
  }
  static void ExpectSame(const LayerSet& a, const LayerSet& b, const std::string& what) {
    const int w = a.width(), h = a.height();
    for (int n = 0; n < 4; ++n)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(std::memcmp(a.plane(n, c), b.plane(n, c), static_cast<size_t>(w) * h), 0)
            << what << ": layer " << n << " channel " << c << " (" << w << " x " << h << ")";
  }
  // Layers 0..3, plane after plane.
  static std::vector<uint8_t> Layers(const LayerSet& l) {
    const size_t plane = static_cast<size_t>(l.width()) * l.height();
    std::vector<uint8_t> bytes(16 * plane);
    for (int i = 0; i < 16; ++i) std::memcpy(&bytes[i * plane], l.plane(i / 4, i % 4), plane);
    return bytes;
  }
  static void SetLayers(LayerSet& l, const std::vector<uint8_t>& bytes) {
    const size_t plane = static_cast<size_t>(l.width()) * l.height();
    for (int i = 0; i < 16; ++i) std::memcpy(l.plane(i / 4, i % 4), &bytes[i * plane], plane);
  }

  // A pair of small layer sets: windows and lattices wrap many times over.
  struct SmallSets {
    LayerSet fast, plain;
    SmallSets(int w, int h) {
      fast.initialise(3, w, h);
      plain.initialise(3, w, h);
    }
  };
};

std::string Args(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
  return "(" + s + ")";
}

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

TEST_F(Differential, CellsOnSmallLayers) {
  // Many points on few pixels: points coincide and every distance wraps.
  for (auto [w, h] : {std::pair{16, 16}, {32, 8}, {8, 64}}) {
    SmallSets sets(w, h);
    for (int k : {1, 5, 40, 255}) {
      const uint8_t mask = U8(Byte() & 15), s = U8(Byte()), seed = U8(Byte());
      Compare(
          sets.fast, sets.plain, [&](LayerSet& l) { l.GenerateCells(1, mask, U8(k), s, seed); },
          [&](LayerSet& l) { reference::GenerateCells(l, 1, mask, U8(k), s, seed); },
          "cells " + Args({k, s, seed}));
    }
  }
}

TEST_F(Differential, Sub) {
  std::vector<int> sizes = {0, 1, 2, 3, 4, 16, 100, 128, 129, 255};
  for (int i = 0; i < 6; ++i) sizes.push_back(Byte());
  for (int n : sizes) {
    const uint8_t mask = U8(Byte() & 15), seed = U8(Byte());
    Compare([&](LayerSet& l) { l.GenerateSub(2, mask, U8(n), seed); },
            [&](LayerSet& l) { reference::GenerateSub(l, 2, mask, U8(n), seed); },
            "sub " + Args({n, seed}));
  }
}

TEST_F(Differential, Perlin) {
  // Octave counts from none past 32, where the lattice period stops at 2^31.
  std::vector<int> octaves = {0, 1, 2, 3, 9, 10, 17, 31, 32, 33, 255};
  for (int i = 0; i < 4; ++i) octaves.push_back(Byte());
  for (int o : octaves) {
    const uint8_t mask = U8(Byte() & 15), seed = U8(Byte());
    const uint8_t multiplier = U8(o == 10 ? 255 : Byte());
    Compare([&](LayerSet& l) { l.GeneratePerlin(1, mask, U8(o), multiplier, seed); },
            [&](LayerSet& l) { reference::GeneratePerlin(l, 1, mask, U8(o), multiplier, seed); },
            "perlin " + Args({o, multiplier, seed}));
  }
  SmallSets sets(16, 64);
  for (int o : {5, 12, 40}) {
    const uint8_t seed = U8(Byte());
    Compare(
        sets.fast, sets.plain, [&](LayerSet& l) { l.GeneratePerlin(0, 15, U8(o), 200, seed); },
        [&](LayerSet& l) { reference::GeneratePerlin(l, 0, 15, U8(o), 200, seed); },
        "perlin on 16 x 64 " + Args({o, seed}));
  }
}

TEST_F(Differential, Distortions) {
  for (int i = 0; i < 12; ++i) {
    const uint8_t ax = U8(Byte()), ay = U8(Byte()), px = U8(Byte()), py = U8(Byte());
    Compare([&](LayerSet& l) { l.DistortSine(0, ax, ay, px, py); },
            [&](LayerSet& l) { reference::DistortSine(l, 0, ax, ay, px, py); },
            "distort/sine " + Args({ax, ay, px, py}));
  }
  // Radii 0 to 2 give no turn or a turn of a few pixels; angle 128 none.
  std::vector<std::pair<int, int>> twirls = {{0, 0}, {1, 5}, {2, 0}, {3, 255}, {255, 128},
                                             {255, 0}, {255, 255}, {128, 127}, {200, 129}};
  for (int i = 0; i < 6; ++i) twirls.push_back({Byte(), Byte()});
  for (auto [radius, angle] : twirls)
    Compare([&](LayerSet& l) { l.DistortTwirl(3, U8(radius), U8(angle)); },
            [&](LayerSet& l) { reference::DistortTwirl(l, 3, U8(radius), U8(angle)); },
            "distort/twirl " + Args({radius, angle}));
  for (int i = 0; i < 12; ++i) {
    // The maps may be the distorted layer itself.
    const uint8_t mx = U8(Between(0, 3)), my = U8(Between(0, 3)), sx = U8(Byte()),
                  sy = U8(Byte()), channels = U8(Between(0, 3) * 16 + Between(0, 3));
    Compare([&](LayerSet& l) { l.DistortMap(1, mx, sx, my, sy, channels); },
            [&](LayerSet& l) { reference::DistortMap(l, 1, mx, sx, my, sy, channels); },
            "distort/map " + Args({mx, sx, my, sy, channels}));
  }
  SmallSets sets(32, 16);
  for (int i = 0; i < 4; ++i) {
    const uint8_t ax = U8(Byte()), ay = U8(Byte()), radius = U8(Byte()), angle = U8(Byte());
    Compare(
        sets.fast, sets.plain,
        [&](LayerSet& l) {
          l.DistortSine(0, ax, ay, 3, 5);
          l.DistortTwirl(0, radius, angle);
          l.DistortMap(0, 1, ax, 2, ay, 0x21);
        },
        [&](LayerSet& l) {
          reference::DistortSine(l, 0, ax, ay, 3, 5);
          reference::DistortTwirl(l, 0, radius, angle);
          reference::DistortMap(l, 0, 1, ax, 2, ay, 0x21);
        },
        "distortions on 32 x 16 " + Args({ax, ay, radius, angle}));
  }
}

TEST_F(Differential, LayerCombinations) {
  for (int i = 0; i < 16; ++i) {
    // Source and destination are sometimes the same layer.
    const uint8_t d = U8(Between(0, 3)), s = U8(Between(0, 3)), pairs = U8(Byte()),
                  channel = U8(Between(0, 3));
    Compare(
        [&](LayerSet& l) {
          l.MulChannels(d, s, pairs);
          l.AddChannels(s, d, pairs);
          l.ShadeLayer(d, s, channel);
        },
        [&](LayerSet& l) {
          reference::MulChannels(l, d, s, pairs);
          reference::AddChannels(l, s, d, pairs);
          reference::ShadeLayer(l, d, s, channel);
        },
        "mul, add, shade " + Args({d, s, pairs, channel}));
  }
}

TEST_F(Differential, ColourOperations) {
  for (int i = 0; i < 16; ++i) {
    const uint8_t layer = U8(Between(0, 3)), mask = U8(Byte()), okres = U8(Byte()),
                  emboss = U8(i == 0 ? 0 : (i == 1 ? 255 : Byte()));
    const int16_t low = static_cast<int16_t>(Between(-32768, 32767));
    const int16_t high = static_cast<int16_t>(i < 8 ? Between(-32768, 32767) : Between(-300, 600));
    Compare(
        [&](LayerSet& l) {
          l.ColorSinus(layer, mask, okres);
          l.ColorScale(layer, U8(mask >> 4), low, high);
          l.ColorEmboss(layer, emboss);
        },
        [&](LayerSet& l) {
          reference::ColorSinus(l, layer, mask, okres);
          reference::ColorScale(l, layer, U8(mask >> 4), low, high);
          reference::ColorEmboss(l, layer, emboss);
        },
        "sinus, scale, emboss " + Args({layer, mask, okres, low, high, emboss}));
  }
  for (int i = 0; i < 8; ++i) {
    const uint8_t channel = U8(Between(0, 3)), c[6] = {U8(Byte()), U8(Byte()), U8(Byte()),
                                                       U8(Byte()), U8(Byte()), U8(Byte())};
    Compare([&](LayerSet& l) { l.ColorizeLayer(2, channel, c[0], c[1], c[2], c[3], c[4], c[5]); },
            [&](LayerSet& l) {
              reference::ColorizeLayer(l, 2, channel, c[0], c[1], c[2], c[3], c[4], c[5]);
            },
            "colorize " + Args({channel, c[0], c[1], c[2], c[3], c[4], c[5]}));
  }
}

TEST_F(Differential, HsvOperations) {
  for (int i = 0; i < 10; ++i) {
    const uint8_t hue = U8(i == 0 ? 255 : Byte()), saturation = U8(i == 1 ? 255 : Byte());
    Compare([&](LayerSet& l) { l.ColorHsv(0, hue, saturation); },
            [&](LayerSet& l) { reference::ColorHsv(l, 0, hue, saturation); },
            "hsv " + Args({hue, saturation}));
    // The maps may be planes of the changed layer itself.
    const uint8_t hl = U8(Between(0, 3)), hc = U8(Between(0, 3)), sl = U8(Between(0, 3)),
                  sc = U8(Between(0, 3));
    Compare([&](LayerSet& l) { l.ColorMapHsv(0, hl, hc, sl, sc); },
            [&](LayerSet& l) { reference::ColorMapHsv(l, 0, hl, hc, sl, sc); },
            "map_hsv " + Args({hl, hc, sl, sc}));
  }
}

TEST_F(Differential, HsvOverManyColours) {
  // Every pixel a different colour, including greys, pure hues and the
  // colour (255, 230, 250) whose hue turned by 34 lands on sector 6.
  LayerSet& fast = fast_->layers;
  LayerSet& plain = plain_->layers;
  auto fill = [](LayerSet& l) {
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const int i = y * 256 + x;
        l.plane(0, 0)[i] = static_cast<uint8_t>(x);
        l.plane(0, 1)[i] = static_cast<uint8_t>(y);
        l.plane(0, 2)[i] = static_cast<uint8_t>(y < 16 ? x : (x * 7 + y * 13) & 255);
        l.plane(1, 0)[i] = static_cast<uint8_t>(x ^ y);
        l.plane(1, 1)[i] = static_cast<uint8_t>(x + y);
      }
    l.plane(0, 0)[0] = 255, l.plane(0, 1)[0] = 230, l.plane(0, 2)[0] = 250;
  };
  for (int hue : {0, 34, 85, 128, 200, 255})
    for (int saturation : {0, 64, 128, 255}) {
      fill(fast);
      fill(plain);
      fast.ColorHsv(0, U8(hue), U8(saturation));
      reference::ColorHsv(plain, 0, U8(hue), U8(saturation));
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(std::memcmp(fast.plane(0, c), plain.plane(0, c), 65536), 0)
            << "hsv " << Args({hue, saturation}) << " channel " << c;
    }
  fill(fast);
  fill(plain);
  fast.ColorMapHsv(0, 1, 0, 1, 1);
  reference::ColorMapHsv(plain, 0, 1, 0, 1, 1);
  for (int c = 0; c < 3; ++c)
    ASSERT_EQ(std::memcmp(fast.plane(0, c), plain.plane(0, c), 65536), 0) << "map_hsv " << c;
}

// Box and median windows: radius 0, small radii with many iterations, and
// radii whose window is wider than the layer, so that it wraps once or many
// times over (on 8 x 8 layers a radius of 255 wraps 63 times). The median's
// loops differ by vector level, so they run at each.
TEST_F(Differential, BlursOnSmallLayers) {
  for (auto [w, h] : {std::pair{8, 8}, {16, 8}, {8, 16}}) {
    SmallSets sets(w, h);
    std::vector<std::pair<int, int>> cases = {{0, 1}, {1, 255}, {2, 40}, {3, 2}, {7, 1},
                                              {8, 3}, {15, 1}, {16, 2}, {33, 1}, {255, 2}};
    for (int i = 0; i < 6; ++i) cases.push_back({Byte(), Between(0, 4)});
    for (auto [radius, iterations] : cases) {
      const uint8_t mask = U8(Byte());
      CompareAtEveryLevel(
          sets.fast, sets.plain,
          [&](LayerSet& l) {
            l.BlurNormal(0, mask, U8(radius), U8(iterations));
            l.BlurMedian(1, mask, U8(radius), U8(iterations));
          },
          [&](LayerSet& l) {
            reference::BlurNormal(l, 0, mask, U8(radius), U8(iterations));
            reference::BlurMedian(l, 1, mask, U8(radius), U8(iterations));
          },
          "normal and median " + Args({mask, radius, iterations}));
    }
  }
}

TEST_F(Differential, BlursAtFullSize) {
  // The plain versions cost (2c + 1)^2 per pixel: moderate radii with few
  // iterations, and one channel at a radius whose window wraps around.
  const std::vector<std::array<int, 3>> cases = {
      {15, 2, 3}, {15, 1, 1}, {0xC, 1, 2}, {15, 3, 1}, {3, 12, 1}, {5, 0, 9}, {0xA, 5, 2},
      {15, 24, 1}, {1, 129, 1}};
  for (auto [mask, radius, iterations] : cases) {
    Compare([&](LayerSet& l) { l.BlurNormal(0, U8(mask), U8(radius), U8(iterations)); },
            [&](LayerSet& l) { reference::BlurNormal(l, 0, U8(mask), U8(radius), U8(iterations)); },
            "normal " + Args({mask, radius, iterations}));
    if (radius > 24) continue;
    CompareAtEveryLevel(
        [&](LayerSet& l) { l.BlurMedian(0, U8(mask), U8(radius), U8(iterations)); },
        [&](LayerSet& l) { reference::BlurMedian(l, 0, U8(mask), U8(radius), U8(iterations)); },
        "median " + Args({mask, radius, iterations}));
  }
  CompareAtEveryLevel([&](LayerSet& l) { l.BlurMedian(2, 4, 130, 1); },
                      [&](LayerSet& l) { reference::BlurMedian(l, 2, 4, 130, 1); },
                      "median (4, 130, 1)");
}

// Windows 13 to 127 wide follow their answer among a few values and count
// afresh when it leaves them; wider ones up to 255 follow its block and
// bring the block's counts by replaying columns or counting them afresh
// (column by column from 129 wide). Layers a little wider than the window
// or lower than it, and slopes that carry the answer through every value,
// to 0 and to 255 and across the wrap from 255 to 0.
TEST_F(Differential, MedianFollowingItsAnswer) {
  for (auto [w, h, radius] :
       {std::array{16, 8, 6}, {32, 16, 8}, {32, 32, 15}, {64, 64, 20}, {128, 16, 63}, {256, 8, 100}}) {
    SmallSets sets(w, h);
    const uint8_t mask = U8(Byte() | 1);
    CompareAtEveryLevel(
        sets.fast, sets.plain, [&](LayerSet& l) { l.BlurMedian(2, mask, U8(radius), 2); },
        [&](LayerSet& l) { reference::BlurMedian(l, 2, mask, U8(radius), 2); },
        "median " + Args({w, h, mask, radius}));
    auto slopes = [&](LayerSet& l) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int i = y * w + x, up = x * 255 / (w - 1), noise = (x * 37 + y * 11) % 9 - 4;
          l.plane(0, 0)[i] = U8(std::clamp(up + noise, 0, 255));
          l.plane(0, 1)[i] = U8(std::clamp(255 - up + noise, 0, 255));
          l.plane(0, 2)[i] = U8((x * 5 + y) & 255);
          l.plane(0, 3)[i] = U8(x < w / 2 ? noise + 4 : 251 + noise);
        }
    };
    slopes(sets.plain);
    reference::BlurMedian(sets.plain, 0, 15, U8(radius), 1);
    for (VectorLevel level : ProcessorLevels()) {
      slopes(sets.fast);
      ForceVectorLevel(level);
      sets.fast.BlurMedian(0, 15, U8(radius), 1);
      ResetVectorLevel();
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(std::memcmp(sets.fast.plane(0, c), sets.plain.plane(0, c), static_cast<size_t>(w) * h), 0)
            << "median of slopes " << Args({w, h, radius}) << " channel " << c << " at "
            << VectorLevelName(level);
    }
  }
}

// Cases that reach each of the median's loops at every vector level: bit by
// bit at radius 1 and 2, 16 and 32 pixels at a time; from radius 6 the
// counting loops, on a layer narrower and wider than the window.
TEST_F(Differential, MedianAtEveryVectorLevel) {
  SmallSets sets(16, 8);
  for (auto [radius, iterations] : {std::pair{1, 3}, {2, 1}, {6, 2}, {9, 2}, {40, 1}, {100, 1}}) {
    const uint8_t mask = U8(Byte());
    CompareAtEveryLevel(
        sets.fast, sets.plain, [&](LayerSet& l) { l.BlurMedian(1, mask, U8(radius), U8(iterations)); },
        [&](LayerSet& l) { reference::BlurMedian(l, 1, mask, U8(radius), U8(iterations)); },
        "median " + Args({mask, radius, iterations}));
  }
  for (auto [radius, iterations] : {std::pair{2, 2}, {12, 1}}) {
    CompareAtEveryLevel(
        [&](LayerSet& l) { l.BlurMedian(0, 15, U8(radius), U8(iterations)); },
        [&](LayerSet& l) { reference::BlurMedian(l, 0, 15, U8(radius), U8(iterations)); },
        "median " + Args({radius, iterations}));
  }
}

TEST(VectorLevel, TheEnvironmentLowersTheLevelAndNeverRaisesIt) {
  using enum VectorLevel;
  struct Case {
    VectorLevel processor;
    const char* setting;
    VectorLevel start;
    bool unknown;
  };
  const Case cases[] = {
      {kAvx512, nullptr, kAvx512, false}, {kAvx512, "", kAvx512, false},
      {kAvx512, "sse2", kSse2, false},    {kAvx512, "avx2", kAvx2, false},
      {kAvx2, "avx512", kAvx2, false},    {kSse2, "avx2", kSse2, false},
      {kAvx2, "AVX2", kAvx2, true},       {kAvx512, "avx", kAvx512, true},
      {kAvx2, "sse2 ", kAvx2, true},
  };
  for (const Case& c : cases) {
    bool unknown = !c.unknown;
    EXPECT_EQ(StartingVectorLevel(c.processor, c.setting, &unknown), c.start)
        << (c.setting ? c.setting : "(unset)") << " on " << VectorLevelName(c.processor);
    EXPECT_EQ(unknown, c.unknown) << (c.setting ? c.setting : "(unset)");
  }
}

TEST(VectorLevel, ForcingStaysWithinTheProcessorAndResetRestores) {
  const VectorLevel start = ActiveVectorLevel();
  for (VectorLevel level : {VectorLevel::kSse2, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
    ForceVectorLevel(level);
    EXPECT_EQ(ActiveVectorLevel(), std::min(level, ProcessorVectorLevel())) << VectorLevelName(level);
  }
  ResetVectorLevel();
  EXPECT_EQ(ActiveVectorLevel(), start);
}

TEST_F(Differential, BlurDirect) {
  std::vector<int> distances = {0, 1, 2, 41, 47, 55, 61, 63};
  for (int i = 0; i < 6; ++i) distances.push_back(Between(0, 63));
  for (int n : distances) {
    // The direction plane may belong to the blurred layer itself.
    const uint8_t mask = U8(Byte()), source = U8(Between(0, 3)),
                  packed = U8(n * 4 + Between(0, 3));
    Compare([&](LayerSet& l) { l.BlurDirect(1, mask, source, packed); },
            [&](LayerSet& l) { reference::BlurDirect(l, 1, mask, source, packed); },
            "direct " + Args({mask, source, n}));
  }
  // The layer as its own direction plane, and masks without channel bits.
  for (auto [mask, source] : {std::pair{0x5, 1}, {0xF, 1}, {0x30, 0}}) {
    const uint8_t packed = U8(Between(1, 63) * 4 + Between(0, 3));
    Compare([&](LayerSet& l) { l.BlurDirect(1, U8(mask), U8(source), packed); },
            [&](LayerSet& l) { reference::BlurDirect(l, 1, U8(mask), U8(source), packed); },
            "direct " + Args({mask, source, packed}));
  }
  // Rows narrower than the four pixels that go together.
  for (auto [w, h] : {std::pair{16, 8}, {2, 4}}) {
    SmallSets sets(w, h);
    for (int n : {5, 40, 63}) {
      const uint8_t packed = U8(n * 4 + Between(0, 3));
      Compare(
          sets.fast, sets.plain, [&](LayerSet& l) { l.BlurDirect(0, 15, 2, packed); },
          [&](LayerSet& l) { reference::BlurDirect(l, 0, 15, 2, packed); },
          "direct on small layers " + Args({w, h, n}));
    }
  }
}

}  // namespace
}  // namespace qgen
