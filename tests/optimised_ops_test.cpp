// The engine's operations against their plain forms (engine/plain), which
// are written from each operation's arithmetic alone: random layers, random
// operands over the whole range, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "engine/vector_isa.h"
#include "program/disassembler.h"
#include "tests/plain_support.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

// Layer sets of one size on both sides: an engine's 64 layers and the plain
// structure's.
struct Sides {
  std::unique_ptr<Engine> engine = test::NewEngine();
  test::PlainSet plain;

  Sides(int w, int h) : plain(w, h) {
    if (w != engine->layers.width() || h != engine->layers.height())
      engine->layers.initialise(63, w, h);
  }
  LayerSet& layers() { return engine->layers; }
};

// A record of the named operation with its operands in stream order, e.g.
// Op("blurs/median", {layer, mask, 3, 1}); each keeps the bits its width holds.
Record Op(std::string_view name, std::initializer_list<int32_t> operands) {
  const OpcodeInfo& info = *FindOpcode(name);
  Record r;
  r.opcode = info.opcode;
  size_t i = 0;
  for (int32_t v : operands) {
    r.args[i] = OperandWidth(info.operands[i].kind) == 2 ? (v & 0xFFFF) : (v & 0xFF);
    ++i;
  }
  return r;
}

std::string Describe(const Record& r) {
  return std::string(FindOpcode(r.opcode)->name) + " " + FormatOperands(r);
}

using Fill = std::function<void(LayerSet&)>;

// Every vector level this processor has, lowest first.
std::vector<VectorLevel> ProcessorLevels() {
  std::vector<VectorLevel> levels;
  for (VectorLevel level : {VectorLevel::kSse2, VectorLevel::kAvx2, VectorLevel::kAvx512})
    if (level <= ProcessorVectorLevel()) levels.push_back(level);
  return levels;
}

class Differential : public ::testing::Test {
 protected:
  Sides full_{256, 256};
  std::mt19937 random_{20261212};

  int Byte() { return Between(0, 255); }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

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
        p[y * w + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      }
  }
  void FillLayers(LayerSet& l) {
    for (int n = 0; n < 4; ++n)
      for (int c = 0; c < 4; ++c) FillPlane(l.plane(n, c), l.width(), l.height());
  }
  // Layers 0..3, plane after plane, and back.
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

  // Gives layers 0..3 of both sides the same content (random planes unless
  // `fill` says otherwise), runs the records in turn on both, and expects
  // the same answer whether each ran and the same four layers at the end.
  // With `everyLevel` the engine runs them from that content again at every
  // vector level the processor has.
  void Compare(Sides& sides, const std::vector<Record>& records, const Fill& fill = {},
               bool everyLevel = false) {
    LayerSet& layers = sides.layers();
    if (fill)
      fill(layers);
    else
      FillLayers(layers);
    test::CopyToPlain(layers, sides.plain.layers(), 4);
    const std::vector<uint8_t> content = Layers(layers);
    std::vector<bool> ran;
    for (const Record& r : records) ran.push_back(test::ExecutePlain(sides.plain.layers(), r));
    const std::vector<VectorLevel> levels =
        everyLevel ? ProcessorLevels() : std::vector<VectorLevel>{ActiveVectorLevel()};
    for (VectorLevel level : levels) {
      SetLayers(layers, content);
      ForceVectorLevel(level);
      std::string what = std::string("at ") + VectorLevelName(level) + ": ";
      for (size_t k = 0; k < records.size(); ++k) {
        what += Describe(records[k]) + "; ";
        const bool engineRan = sides.engine->Execute(records[k]);
        if (engineRan != ran[k]) {
          ResetVectorLevel();
          FAIL() << "whether it ran differs: " << what;
        }
      }
      ResetVectorLevel();
      ASSERT_EQ(test::FirstDifference(layers, sides.plain.layers(), 4), "") << what;
    }
  }
  void CompareAtEveryLevel(Sides& sides, const std::vector<Record>& records, const Fill& fill = {}) {
    Compare(sides, records, fill, true);
  }
  void Compare(Sides& sides, const Record& record, const Fill& fill = {}) {
    Compare(sides, std::vector<Record>{record}, fill);
  }
  void Compare(const Record& record) { Compare(full_, record); }

  // An operand drawn over its whole width. Layers are mostly among the four
  // compared ones and channels among R, G, B, A; sometimes they name none,
  // and the record must then do nothing on both sides.
  int32_t RandomOperand(OperandKind kind) {
    const bool inRange = Between(0, 7) > 0;
    switch (kind) {
      case OperandKind::Layer: return inRange ? Between(0, 3) : Between(64, 255);
      case OperandKind::Channel: return inRange ? Between(0, 3) : Between(4, 255);
      case OperandKind::MapChannels: return inRange ? Between(0, 3) * 16 + Between(0, 3) : Byte();
      case OperandKind::Word:
      case OperandKind::SignedWord: return Between(0, 65535);
      default: return Byte();
    }
  }
  Record RandomRecord(const OpcodeInfo& info) {
    Record r;
    r.opcode = info.opcode;
    for (size_t k = 0; k < info.operands.size(); ++k) r.args[k] = RandomOperand(info.operands[k].kind);
    return r;
  }
};

// Every operation that changes layers (not text, not the object records).
bool ChangesLayers(const OpcodeInfo& info) { return info.opcode >= 1 && info.opcode <= 23; }

TEST_F(Differential, EveryOperationOnRandomRecords) {
  Sides small(16, 16);
  for (const OpcodeInfo& info : Opcodes()) {
    if (!ChangesLayers(info)) continue;
    for (int i = 0; i < 16; ++i) Compare(small, RandomRecord(info));
    for (int i = 0; i < 2; ++i) Compare(RandomRecord(info));
  }
}

TEST_F(Differential, CreateOperations) {
  // Sizes whose radius a multiplication by 1/r instead of the division
  // would change (179, 214, 227), and the whole range of periods.
  std::vector<int> sizes = {0, 1, 2, 127, 128, 179, 214, 227, 254, 255};
  for (int i = 0; i < 4; ++i) sizes.push_back(Byte());
  for (int size : sizes) CompareAtEveryLevel(full_, {Op("create/envirotment", {Between(0, 3), Byte() & 15, size})});
  const std::vector<std::pair<int, int>> periods = {{0, 0}, {1, 0}, {0, 1}, {255, 255}, {128, 3},
                                                    {Byte(), Byte()}, {Byte(), Byte()}};
  for (auto [px, py] : periods) CompareAtEveryLevel(full_, {Op("create/sine", {1, Byte() & 15, px, py})});
  // create/clear clears all four channels whatever its mask.
  for (int mask : {0, 1, 15, 0xF0}) Compare(Op("create/clear", {2, mask}));
  for (auto [w, h] : {std::pair{8, 32}, {2, 4}, {32, 2}}) {
    Sides small(w, h);
    for (int i = 0; i < 3; ++i)
      CompareAtEveryLevel(small, {Op("create/envirotment", {0, 15, Byte()}), Op("create/sine", {1, 15, Byte(), Byte()})});
  }
}

TEST_F(Differential, Cells) {
  // Point counts from none to the most, including clusters near the edges
  // that only the wrapped distance reaches.
  std::vector<int> counts = {0, 1, 2, 3, 7, 64, 255};
  for (int i = 0; i < 12; ++i) counts.push_back(Byte());
  for (int k : counts) Compare(Op("create/cells", {0, Byte() & 15, k, Byte(), Byte()}));
  // Strength 255 shows every step of the distance up to 255/31.9.
  for (int seed : {0, 1, 2}) Compare(Op("create/cells", {1, 15, 1, 255, seed}));
}

TEST_F(Differential, CellsOnSmallLayers) {
  // Many points on few pixels: points coincide and every distance wraps.
  for (auto [w, h] : {std::pair{16, 16}, {32, 8}, {8, 64}}) {
    Sides sides(w, h);
    for (int k : {1, 5, 40, 255}) Compare(sides, Op("create/cells", {1, Byte() & 15, k, Byte(), Byte()}));
  }
}

TEST_F(Differential, Sub) {
  std::vector<int> sizes = {0, 1, 2, 3, 4, 16, 100, 128, 129, 255};
  for (int i = 0; i < 6; ++i) sizes.push_back(Byte());
  for (int n : sizes) CompareAtEveryLevel(full_, {Op("create/sub", {2, Byte() & 15, n, Byte()})});
}

TEST_F(Differential, Perlin) {
  // Octave counts from none past 32, where the lattice period stops at 2^31.
  std::vector<int> octaves = {0, 1, 2, 3, 9, 10, 17, 31, 32, 33, 255};
  for (int i = 0; i < 4; ++i) octaves.push_back(Byte());
  for (int o : octaves)
    CompareAtEveryLevel(full_, {Op("create/perlin", {1, Byte() & 15, o, o == 10 ? 255 : Byte(), Byte()})});
  for (auto [w, h] : {std::pair{16, 64}, {4, 8}}) {
    Sides small(w, h);
    for (int o : {5, 12, 40}) CompareAtEveryLevel(small, {Op("create/perlin", {0, 15, o, 200, Byte()})});
  }
}

TEST_F(Differential, Distortions) {
  // Amplitudes up to the whole layer, so that samples wrap once or twice.
  for (int i = 0; i < 8; ++i)
    CompareAtEveryLevel(full_, {Op("distort/sine", {0, i == 0 ? 255 : Byte(), i == 0 ? 255 : Byte(), Byte(), Byte()})});
  // 255 shifts by the whole layer; 128 by half of it.
  const std::vector<std::pair<int, int>> offsets = {{0, 0}, {255, 255}, {128, 0}, {1, 254},
                                                    {Byte(), Byte()}, {Byte(), Byte()}};
  for (auto [x, y] : offsets) CompareAtEveryLevel(full_, {Op("distort/offset", {2, x, y})});
  // Radii 0 to 2 give no turn or a turn of a few pixels; angle 128 none.
  std::vector<std::pair<int, int>> twirls = {{0, 0}, {1, 5}, {2, 0}, {3, 255}, {255, 128},
                                             {255, 0}, {255, 255}, {128, 127}, {200, 129}};
  for (int i = 0; i < 6; ++i) twirls.push_back({Byte(), Byte()});
  for (auto [radius, angle] : twirls) CompareAtEveryLevel(full_, {Op("distort/twirl", {3, radius, angle})});
  // The maps may be the distorted layer itself, in the same channel or
  // another.
  for (int i = 0; i < 8; ++i)
    CompareAtEveryLevel(full_, {Op("distort/map", {1, Between(0, 3), Byte(), Between(0, 3), Byte(),
                                                   Between(0, 3) * 16 + Between(0, 3)})});
  for (int channels : {0x00, 0x21, 0x33})
    CompareAtEveryLevel(full_, {Op("distort/map", {1, 1, 255, 1, 255, channels})});
  // Rows narrower than a vector, or not a whole number of vectors.
  for (auto [w, h] : {std::pair{32, 16}, {8, 4}, {2, 2}}) {
    Sides small(w, h);
    for (int i = 0; i < 3; ++i) {
      const int ax = Byte(), ay = Byte();
      CompareAtEveryLevel(small, {Op("distort/sine", {0, ax, ay, 3, 5}), Op("distort/twirl", {0, Byte(), Byte()}),
                                  Op("distort/map", {0, 1, ax, 2, ay, 0x21}), Op("distort/offset", {0, ax, ay})});
    }
  }
}

TEST_F(Differential, LayerCombinations) {
  for (int i = 0; i < 12; ++i) {
    // Source and destination are sometimes the same layer, and the shade
    // channel then one of the changed ones.
    const int d = Between(0, 3), s = Between(0, 3), pairs = Byte(), channel = Between(0, 3);
    CompareAtEveryLevel(full_, {Op("layer/mul", {d, s, pairs}), Op("layer/add", {s, d, pairs}),
                                Op("layer/shade", {d, s, channel}), Op("layer/copy", {s, d, Byte()})});
  }
  for (int channel : {0, 1, 2, 3}) CompareAtEveryLevel(full_, {Op("layer/shade", {1, 1, channel})});
  Sides small(4, 2);
  CompareAtEveryLevel(small, {Op("layer/shade", {0, 1, 2}), Op("layer/shade", {2, 2, 0})});
  // Copy within one layer runs its pairs in turn on the live planes.
  for (int pairs : {0x61, 0x63, 0xE1, 0x16, 0xFF, 0xF0, 0x0F})
    Compare(Op("layer/copy", {1, 1, pairs}));
}

TEST_F(Differential, ColourOperations) {
  for (int i = 0; i < 12; ++i) {
    const int layer = Between(0, 3), mask = Byte();
    const int low = Between(-32768, 32767);
    const int high = i < 6 ? Between(-32768, 32767) : Between(-300, 600);
    CompareAtEveryLevel(full_, {Op("color/sinus", {layer, mask, Byte()}),
                                Op("color/scale", {layer, mask >> 4, low, high}),
                                Op("color/emboss", {layer, i == 0 ? 0 : (i == 1 ? 255 : Byte())})});
  }
  // The driving channel may be one of the changed ones.
  for (int i = 0; i < 6; ++i)
    CompareAtEveryLevel(full_, {Op("color/colorize", {2, Between(0, 3), Byte(), Byte(), Byte(), Byte(), Byte(), Byte()})});
  // Layers of one or two columns or rows, where the neighbours of emboss
  // wrap onto the pixel itself, and rows not a whole number of vectors.
  for (auto [w, h] : {std::pair{2, 2}, {4, 8}, {16, 2}, {8, 16}}) {
    Sides sides(w, h);
    CompareAtEveryLevel(sides, {Op("color/emboss", {0, Byte()}), Op("color/sinus", {1, 15, Byte()}),
                                Op("color/scale", {2, 15, Between(-32768, 32767), Between(-32768, 32767)}),
                                Op("color/colorize", {3, Between(0, 3), Byte(), Byte(), Byte(), Byte(), Byte(), Byte()})});
  }
}

TEST_F(Differential, HsvOperations) {
  for (int i = 0; i < 10; ++i) {
    CompareAtEveryLevel(full_, {Op("color/hsv", {0, i == 0 ? 255 : Byte(), i == 1 ? 255 : Byte()})});
    // The maps may be planes of the changed layer itself.
    CompareAtEveryLevel(full_, {Op("color/map_hsv", {0, Between(0, 3), Between(0, 3), Between(0, 3), Between(0, 3)})});
  }
  // Layers of fewer pixels than a vector holds, and a few more.
  for (auto [w, h] : {std::pair{2, 2}, {4, 8}, {8, 4}}) {
    Sides sides(w, h);
    CompareAtEveryLevel(sides, {Op("color/hsv", {0, Byte(), Byte()}),
                                Op("color/map_hsv", {1, 0, Between(0, 3), 1, Between(0, 3)})});
  }
}

TEST_F(Differential, HsvOverManyColours) {
  // Every pixel a different colour, including greys, pure hues and the
  // colour (255, 230, 250) whose hue turned by 34 lands on sector 6.
  const Fill colours = [](LayerSet& l) {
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
    for (int saturation : {0, 64, 128, 255})
      CompareAtEveryLevel(full_, {Op("color/hsv", {0, hue, saturation})}, colours);
  CompareAtEveryLevel(full_, {Op("color/map_hsv", {0, 1, 0, 1, 1})}, colours);
}

// Box and median windows: radius 0, small radii with many iterations, and
// radii whose window is wider than the layer, so that it wraps once or many
// times over (on 8 x 8 layers a radius of 255 wraps 63 times). Both run at
// every vector level.
TEST_F(Differential, BlursOnSmallLayers) {
  for (auto [w, h] : {std::pair{8, 8}, {16, 8}, {8, 16}}) {
    Sides sides(w, h);
    std::vector<std::pair<int, int>> cases = {{0, 1}, {1, 255}, {2, 40}, {3, 2}, {7, 1},
                                              {8, 3}, {15, 1}, {16, 2}, {33, 1}, {255, 2}};
    for (int i = 0; i < 6; ++i) cases.push_back({Byte(), Between(0, 4)});
    for (auto [radius, iterations] : cases) {
      const int mask = Byte();
      CompareAtEveryLevel(sides, {Op("blurs/normal", {0, mask, radius, iterations}),
                                  Op("blurs/median", {1, mask, radius, iterations})});
    }
  }
}

// Layers narrower or lower than even the smallest windows: at radius 1 to 3
// the comparison networks' window columns repeat the same pixels, and the
// box sums count them again.
TEST_F(Differential, BlursOnLayersNarrowerThanTheWindow) {
  for (auto [w, h] : {std::pair{2, 2}, {4, 4}, {2, 16}, {32, 2}, {4, 64}}) {
    Sides sides(w, h);
    for (auto [radius, iterations] : {std::pair{0, 1}, {1, 2}, {2, 1}, {3, 3}, {4, 1}, {255, 1}}) {
      const int mask = Byte() | 1;
      CompareAtEveryLevel(sides, {Op("blurs/normal", {0, mask, radius, iterations}),
                                  Op("blurs/median", {1, mask, radius, iterations})});
    }
  }
}

TEST_F(Differential, BlursAtFullSize) {
  // Moderate radii with few iterations, windows that wrap around the layer,
  // and the heaviest values the pages allow.
  const std::vector<std::array<int, 3>> cases = {
      {15, 2, 3}, {15, 1, 1}, {0xC, 1, 2}, {15, 3, 1}, {3, 12, 1}, {5, 0, 9}, {0xA, 5, 2},
      {15, 24, 1}, {1, 129, 1}, {4, 130, 1}, {15, 255, 255}};
  for (auto [mask, radius, iterations] : cases) {
    CompareAtEveryLevel(full_, {Op("blurs/normal", {0, mask, radius, iterations})});
    if (radius > 24) {
      Compare(Op("blurs/median", {0, mask, radius, iterations}));
      continue;
    }
    CompareAtEveryLevel(full_, {Op("blurs/median", {0, mask, radius, iterations})});
  }
  CompareAtEveryLevel(full_, {Op("blurs/median", {2, 4, 130, 1})});
}

// Windows 13 to 127 wide follow their answer among a few values and count
// afresh when it leaves them; wider ones up to 255 follow its block and
// bring the block's counts by replaying columns or counting them afresh
// (column by column from 129 wide). Layers a little wider than the window
// or lower than it, and slopes that carry the answer through every value,
// to 0 and to 255 and across the wrap from 255 to 0.
TEST_F(Differential, MedianFollowingItsAnswer) {
  for (const std::array<int, 3>& size :
       {std::array{16, 8, 6}, {32, 16, 8}, {32, 32, 15}, {64, 64, 20}, {128, 16, 63}, {256, 8, 100}}) {
    const int w = size[0], h = size[1], radius = size[2];
    Sides sides(w, h);
    CompareAtEveryLevel(sides, {Op("blurs/median", {2, Byte() | 1, radius, 2})});
    const Fill slopes = [&](LayerSet& l) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int i = y * w + x, up = x * 255 / (w - 1), noise = (x * 37 + y * 11) % 9 - 4;
          l.plane(0, 0)[i] = static_cast<uint8_t>(std::clamp(up + noise, 0, 255));
          l.plane(0, 1)[i] = static_cast<uint8_t>(std::clamp(255 - up + noise, 0, 255));
          l.plane(0, 2)[i] = static_cast<uint8_t>((x * 5 + y) & 255);
          l.plane(0, 3)[i] = static_cast<uint8_t>(x < w / 2 ? noise + 4 : 251 + noise);
        }
    };
    CompareAtEveryLevel(sides, {Op("blurs/median", {0, 15, radius, 1})}, slopes);
  }
}

// Cases that reach each of the median's loops at every vector level: the
// comparison networks up to radius 3, 16, 32 and 64 pixels at a time (rows
// of 16 and 32 take the narrower loops at the higher levels); from radius 6
// the counting loops, on a layer narrower and wider than the window.
TEST_F(Differential, MedianAtEveryVectorLevel) {
  Sides sides(16, 8);
  for (auto [radius, iterations] : {std::pair{1, 3}, {2, 1}, {6, 2}, {9, 2}, {40, 1}, {100, 1}})
    CompareAtEveryLevel(sides, {Op("blurs/median", {1, Byte(), radius, iterations})});
  for (auto [w, h] : {std::pair{32, 8}, {64, 4}}) {
    Sides rows(w, h);
    for (int radius : {1, 2, 3}) CompareAtEveryLevel(rows, {Op("blurs/median", {1, Byte(), radius, 2})});
  }
  for (auto [radius, iterations] : {std::pair{1, 1}, {2, 2}, {3, 1}, {12, 1}})
    CompareAtEveryLevel(full_, {Op("blurs/median", {0, 15, radius, iterations})});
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
  // Distances whose 1/n times the sum differs from the sum divided by n.
  std::vector<int> distances = {0, 1, 2, 41, 47, 55, 61, 63};
  for (int i = 0; i < 6; ++i) distances.push_back(Between(0, 63));
  // The direction plane may belong to the blurred layer itself.
  for (int n : distances)
    CompareAtEveryLevel(full_, {Op("blurs/direct", {1, Byte(), Between(0, 3), n * 4 + Between(0, 3)})});
  // The layer as its own direction plane, and masks without channel bits:
  // channels outside the mask become 0.
  for (auto [mask, source] : {std::pair{0x5, 1}, {0xF, 1}, {0x30, 0}})
    CompareAtEveryLevel(full_, {Op("blurs/direct", {1, mask, source, Between(1, 63) * 4 + Between(0, 3)})});
  // Rows narrower than a vector of pixels, or not a whole number of them.
  for (auto [w, h] : {std::pair{16, 8}, {8, 4}, {2, 4}}) {
    Sides sides(w, h);
    for (int n : {5, 40, 63}) CompareAtEveryLevel(sides, {Op("blurs/direct", {0, 15, 2, n * 4 + Between(0, 3)})});
  }
}

}  // namespace
}  // namespace qgen
