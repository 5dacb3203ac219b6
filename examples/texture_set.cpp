/*
 * Builds a pseudo-random texture program as concatenated encoded records, the same bytes for the
 * same seed. Random is a small linear congruential generator with an output mix. Builder draws
 * every operand from it in a fixed order. Build walks 60 layers: each gets one generator record
 * from Generate, then 4 to 9 records from Step, which may read an earlier layer as a second
 * source. Any change in the number or order of draws changes every record after it.
 */
#include "examples/texture_set.h"

#include "program/opcodes.h"

namespace qgen {
namespace {

class Random {
 public:
  // The seed is scrambled by a multiply and add, so neighbouring seeds such as 0 and 1 start from
  // distant states.
  explicit Random(uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
  // Advances the generator, then xors the high bits down, since the low bits of a power-of-two LCG
  // repeat quickly; the modulo maps onto the range. Between(0, 9) is x % 10. Needs high >= low.
  int Between(int low, int high) {  // inclusive
    state_ = state_ * 1664525u + 1013904223u;
    const uint32_t x = state_ ^ (state_ >> 15);
    return low + static_cast<int>(x % static_cast<uint32_t>(high - low + 1));
  }
  // Chance(70) is true for 70 of the 100 draws 0..99.
  bool Chance(int percent) { return Between(0, 99) < percent; }

 private:
  uint32_t state_;
};

using enum Opcode;

class Builder {
 public:
  explicit Builder(uint32_t seed) : r_(seed) {}

  void Add(Opcode op, std::initializer_list<NamedOperand> operands) {
    const std::vector<uint8_t> bytes = EncodeRecord(MakeRecord(op, operands));
    program_.insert(program_.end(), bytes.begin(), bytes.end());
  }

  // The layer's first record: something to work on.
  void Generate(int layer) {
    // Ten outcomes weight the generators: Perlin 3, plasma 2, cells 2, and spot, sine and text 1
    // each.
    switch (r_.Between(0, 9)) {
      case 0:
      case 1:
      case 2:
        Add(CreatePerlin, {{"layer", layer}, {"mask", 15}, {"octaves", r_.Between(5, 10)},
                           {"multiplier", r_.Between(100, 200)}, {"seed", r_.Between(0, 255)}});
        break;
      case 3:
      case 4:
        // 2 << k with k from 1 to 5 gives lattices of 4, 8, 16, 32 or 64.
        Add(CreateSub, {{"layer", layer}, {"mask", 15}, {"lattice", 2 << r_.Between(1, 5)},
                        {"seed", r_.Between(0, 255)}});
        break;
      case 5:
      case 6:
        Add(CreateCells, {{"layer", layer}, {"mask", 15}, {"points", r_.Between(4, 40)},
                          {"strength", r_.Between(10, 120)}, {"seed", r_.Between(0, 255)}});
        break;
      case 7:
        Add(CreateEnvirotment, {{"layer", layer}, {"mask", 15}, {"size", r_.Between(80, 255)}});
        break;
      case 8:
        Add(CreateSine, {{"layer", layer}, {"mask", 15}, {"periods_x", r_.Between(1, 8)},
                         {"periods_y", r_.Between(0, 8)}});
        break;
      default:
        Add(CreateText, {{"layer", layer}, {"mask", 15}, {"text", "QGEN\r\n2026"},
                         {"size", r_.Between(24, 64)}, {"font", r_.Between(0, 5)}});
        break;
    }
  }

  // One step on the layer; `earlier` layers are finished and may be read.
  void Step(int layer, int earlier) {
    // A uniformly chosen earlier layer; layer 0 has none and reads itself.
    const int other = earlier > 0 ? r_.Between(0, earlier - 1) : layer;
    // Full mask 70 of 100 times, otherwise any of 1..15 (15 included).
    const int mask = r_.Chance(70) ? 15 : r_.Between(1, 15);
    // 17 outcomes; cases 10 and 11 both blur, so BlursNormal is twice as likely as the other
    // steps.
    switch (r_.Between(0, 16)) {
      case 0:
        Add(ColorHsv, {{"layer", layer}, {"hue", r_.Between(0, 255)}, {"saturation", r_.Between(60, 220)}});
        break;
      case 1:
        Add(ColorColorize, {{"layer", layer}, {"channel", r_.Between(0, 3)}, {"r1", r_.Between(0, 120)},
                            {"g1", r_.Between(0, 120)}, {"b1", r_.Between(0, 120)}, {"r2", r_.Between(130, 255)},
                            {"g2", r_.Between(130, 255)}, {"b2", r_.Between(130, 255)}});
        break;
      case 2:
        Add(ColorScale, {{"layer", layer}, {"mask", mask}, {"low", r_.Between(-3000, 1000)},
                         {"high", r_.Between(2000, 6000)}});
        break;
      case 3:
        Add(ColorSinus, {{"layer", layer}, {"mask", mask}, {"okres", r_.Between(1, 6)}});
        break;
      case 4:
        Add(ColorEmboss, {{"layer", layer}, {"emboss", r_.Between(100, 255)}});
        break;
      case 5:
        Add(ColorMapHsv, {{"layer", layer}, {"hue_layer", other}, {"hue_channel", r_.Between(0, 3)},
                          {"saturation_layer", layer}, {"saturation_channel", r_.Between(0, 3)}});
        break;
      case 6:
        Add(DistortSine, {{"layer", layer}, {"amplitude_x", r_.Between(4, 40)}, {"amplitude_y", r_.Between(4, 40)},
                          {"okres_x", r_.Between(1, 6)}, {"okres_y", r_.Between(1, 6)}});
        break;
      case 7:
        Add(DistortTwirl, {{"layer", layer}, {"radius", r_.Between(120, 255)}, {"angle", r_.Between(20, 200)}});
        break;
      case 8:
        Add(DistortMap, {{"layer", layer}, {"map_x", other}, {"strength_x", r_.Between(10, 80)}, {"map_y", other},
                         {"strength_y", r_.Between(10, 80)}, {"channels", r_.Between(0, 3) | r_.Between(0, 3) << 4}});
        break;
      case 9:
        Add(DistortOffset, {{"layer", layer}, {"offset_x", r_.Between(0, 255)}, {"offset_y", r_.Between(0, 255)}});
        break;
      case 10:
      case 11:
        Add(BlursNormal, {{"layer", layer}, {"mask", mask}, {"matrix", r_.Between(1, 8)},
                          {"iterations", r_.Between(1, 2)}});
        break;
      case 12:
        Add(BlursMedian, {{"layer", layer}, {"mask", mask}, {"matrix", r_.Between(1, 3)}, {"iterations", 1}});
        break;
      case 13:
        Add(BlursDirect, {{"layer", layer}, {"mask", 15}, {"source", other},
                          {"distance_channel", r_.Between(2, 12) * 4 + r_.Between(0, 3)}});
        break;
      case 14:
        Add(r_.Chance(50) ? LayerMul : LayerAdd,
            {{"destination", layer}, {"source", other}, {"pairs", r_.Chance(50) ? 0xFF : 0x77}});
        break;
      case 15:
        Add(LayerShade, {{"destination", layer}, {"source", other}, {"channel", r_.Between(0, 3)}});
        break;
      default:
        Add(LayerCopy, {{"destination", layer}, {"source", other}, {"pairs", 0x88}});
        break;
    }
  }

  std::vector<uint8_t> Build() {
    // 60 layers of one generator plus 4 to 9 steps, which gives 5 to 10 records per layer.
    for (int layer = 0; layer < 60; ++layer) {
      Generate(layer);
      const int steps = r_.Between(4, 9);
      // Passing the layer itself as `earlier` keeps every `other` below the current layer, so only
      // finished layers are read.
      for (int k = 0; k < steps; ++k) Step(layer, layer);
    }
    // Moves the bytes out, which leaves program_ spent, so one Builder gives one program.
    return std::move(program_);
  }

 private:
  Random r_;
  std::vector<uint8_t> program_;
};

}  // namespace

std::vector<uint8_t> RealisticTextureSet(uint32_t seed) { return Builder(seed).Build(); }

}  // namespace qgen
