/*
 * Holds the layer store's setup and teardown, the two helpers the operations share, and the check
 * and dispatch of one record. CreatePlainLayers must succeed before ExecutePlain runs anything,
 * since every operation writes through `pixels` and reads the sine and cosine tables it fills.
 * ExecutePlain tests the opcode, then each operand against the per-opcode bit tables, and only
 * then calls the operation. ReleasePlainLayers leaves both pointers null, so it can follow a
 * failed create.
 */
#include <cmath>
#include <cstdlib>

#include "engine/plain/plain_ops.h"

namespace qgen::plain {

bool CreatePlainLayers(PlainLayers& s, int32_t width, int32_t height) {
  s.width = width;
  s.height = height;
  s.planeSize = static_cast<size_t>(width) * static_cast<size_t>(height);
  // One zeroed block for layers 0..kScratch, four planes each: at 256 x 256, planeSize is 65536
  // and the block holds 260 planes.
  s.pixels = static_cast<uint8_t*>(std::calloc((kScratch + 1) * 4, s.planeSize));
  s.sums = static_cast<int32_t*>(std::calloc(static_cast<size_t>(width), sizeof(int32_t)));
  if (!s.pixels || !s.sums) {
    // Either allocation may have succeeded alone; releasing here frees it, and freeing the null
    // one does nothing.
    ReleasePlainLayers(s);
    return false;
  }
  // The step is 6.28318 / 256, a little short of a turn; the angle and its
  // sine are double, rounded to float once.
  for (int i = 0; i < 256; ++i) {
    const double angle = i * 0.024543671875;
    s.sine[i] = static_cast<float>(std::sin(angle));
    s.cosine[i] = static_cast<float>(std::cos(angle));
  }
  return true;
}

void ReleasePlainLayers(PlainLayers& s) {
  std::free(s.pixels);
  std::free(s.sums);
  // Nulling the pointers makes a second release harmless.
  s.pixels = nullptr;
  s.sums = nullptr;
}

float LatticeHash(int32_t x, int32_t y, int32_t seed) {
  // Unsigned, so that the products wrap as the 32-bit arithmetic does.
  uint32_t n = static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(y) +
               58u * static_cast<uint32_t>(seed & 255);
  n ^= n << 13;
  // Masking to 31 bits keeps m in 0..2^31 - 1.
  const uint32_t m = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  // The factor is 2^-30, so m = 0 gives 1 and the largest m gives just above -1.
  return 1.0f - static_cast<float>(m) * 9.313225746154785e-10f;
}

int SampleWrapped(const PlainLayers& s, const uint8_t* plane, float x, float y) {
  const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
  // An x exactly equal to w is left as it is; the mask below turns column w into 0. Example: x =
  // -3.5 with w = 256 becomes 252.5, so ix = 252 and fx = 0.5.
  if (x > w) {
    do x -= w; while (x > w);
  } else {
    while (x < 0) x += w;
  }
  if (y > h) {
    do y -= h; while (y > h);
  } else {
    while (y < 0) y += h;
  }
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
  // The masks need power-of-two sizes; at ix = 255 with w = 256, x1 wraps to 0.
  const int x0 = ix & (s.width - 1), x1 = (ix + 1) & (s.width - 1);
  const int y0 = (iy & (s.height - 1)) * s.width, y1 = ((iy + 1) & (s.height - 1)) * s.width;
  const float top = static_cast<float>(plane[y0 + x0]) * (1 - fx) + static_cast<float>(plane[y0 + x1]) * fx;
  const float bottom = static_cast<float>(plane[y1 + x0]) * (1 - fx) + static_cast<float>(plane[y1 + x1]) * fx;
  const int v = static_cast<int>(top * (1 - fy) + bottom * fy);
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

namespace {

// Per opcode 1..23, the operands that name a layer and those that name a
// channel (bit i for operand i).
constexpr uint8_t kLayerOperands[23] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 0x0B, 3, 3, 3, 3,
                                        1, 1, 1, 1, 0x0B, 1, 1, 1, 5};
constexpr uint8_t kChannelOperands[23] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4,
                                          0, 0, 0, 0, 0x14, 0, 2, 0, 0};

// High byte first, read as signed: bytes 0xFF 0xFE give -2.
int SignedWord(const uint8_t* o) { return static_cast<int16_t>(o[0] << 8 | o[1]); }

}  // namespace

bool OperandsInRange(uint8_t opcode, const uint8_t* o) {
  for (int i = 0; i < 6; ++i) {
    // The tables are indexed by opcode - 1, so the opcode must already be 1..23. For opcode 10,
    // mask 0x0B marks operands 0, 1 and 3 as layers.
    if (((kLayerOperands[opcode - 1] >> i) & 1) && o[i] >= kLayerCount) return false;
    if (((kChannelOperands[opcode - 1] >> i) & 1) && o[i] > 3) return false;
  }
  // distort/map packs its two map channels in one byte.
  return opcode != 10 || ((o[5] & 15) <= 3 && (o[5] >> 4) <= 3);
}

bool ExecutePlain(PlainLayers& s, uint8_t opcode, const uint8_t* o) {
  // The range test must come first: OperandsInRange indexes 23-entry tables.
  if (opcode < 1 || opcode > 23 || !OperandsInRange(opcode, o)) return false;
  switch (opcode) {
    case 1: GenerateEnvirotment(s, o[0], o[1], o[2]); break;
    case 2: GenerateSub(s, o[0], o[1], o[2], o[3]); break;
    case 3: GenerateSine(s, o[0], o[1], o[2], o[3]); break;
    case 4: ClearLayer(s, o[0]); break;
    case 5: GeneratePerlin(s, o[0], o[1], o[2], o[3], o[4]); break;
    case 6: GenerateCells(s, o[0], o[1], o[2], o[3], o[4]); break;
    case 7: DistortSine(s, o[0], o[1], o[2], o[3], o[4]); break;
    case 8: DistortOffset(s, o[0], o[1], o[2]); break;
    case 9: DistortTwirl(s, o[0], o[1], o[2]); break;
    case 10: DistortMap(s, o[0], o[1], o[2], o[3], o[4], o[5]); break;
    case 11: CombineChannels(s, Combine::Mul, o[0], o[1], o[2]); break;
    case 12: CombineChannels(s, Combine::Add, o[0], o[1], o[2]); break;
    case 13: CombineChannels(s, Combine::Copy, o[0], o[1], o[2]); break;
    case 14: ShadeLayer(s, o[0], o[1], o[2]); break;
    case 15: ColorSinus(s, o[0], o[1], o[2]); break;
    case 16: ColorScale(s, o[0], o[1], SignedWord(o + 2), SignedWord(o + 4)); break;
    case 17: ColorEmboss(s, o[0], o[1]); break;
    case 18: ColorHsv(s, o[0], o[1], o[2]); break;
    case 19: ColorMapHsv(s, o[0], o[1], o[2], o[3], o[4]); break;
    case 20: BlurNormal(s, o[0], o[1], o[2], o[3]); break;
    // The six colour bytes follow the layer and channel operands.
    case 21: ColorizeLayer(s, o[0], o[1], o + 2); break;
    case 22: BlurMedian(s, o[0], o[1], o[2], o[3]); break;
    // Only opcode 23 reaches here.
    default: BlurDirect(s, o[0], o[1], o[2], o[3]); break;
  }
  return true;
}

}  // namespace qgen::plain
