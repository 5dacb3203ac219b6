// create/perlin: fractal value noise.
#include "engine/layer_set.h"

namespace qgen {

void LayerSet::GeneratePerlin(uint8_t layer, uint8_t mask, uint8_t octaves, uint8_t multiplier,
                              uint8_t seed) {
  const int w = width_, h = height_;
  const float p = static_cast<float>(multiplier) * kInv255;
  // The first octave is the 2 x 2 lattice, so `octaves` counts one more than
  // the summed octaves. From 32 on the lattice would pass 2^31; those counts
  // run the 31 steps that 32 does.
  const int steps = octaves < 2 ? 0 : (octaves > 32 ? 31 : octaves - 1);
  Layer& target = layers_[layer];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A true division: multiplying by 1/(w - 1) rounds differently.
      float fx = static_cast<float>(x) / static_cast<float>(w - 1);
      float fy = static_cast<float>(y) / static_cast<float>(h - 1);
      float a = 1.0f;
      float sum = 0.0f;
      // 64-bit period and lattice coordinates: at 31 steps both reach 2^31.
      int64_t g = 1;
      for (int k = 0; k < steps; ++k) {
        a = a * p;
        g = 2 * g;
        fx = 2.0f * fx;
        fy = 2.0f * fy;
        // fx and fy are never negative, so truncation is the floor.
        const int64_t ix = static_cast<int64_t>(fx);
        const int64_t iy = static_cast<int64_t>(fy);
        const float u = fx - static_cast<float>(ix);
        const float v = fy - static_cast<float>(iy);
        // Reduced mod g (at most 2^31), the coordinates fit the hash's int32.
        const int32_t x0 = static_cast<int32_t>(ix % g);
        const int32_t x1 = static_cast<int32_t>((ix + 1) % g);
        const int32_t y0 = static_cast<int32_t>(iy % g);
        const int32_t y1 = static_cast<int32_t>((iy + 1) % g);
        const float h00 = LatticeHash(x0, y0, seed);
        const float h10 = LatticeHash(x1, y0, seed);
        const float h01 = LatticeHash(x0, y1, seed);
        const float h11 = LatticeHash(x1, y1, seed);
        const float top = h11 * u + (1.0f - u) * h01;
        const float bottom = (1.0f - u) * h00 + h10 * u;
        sum = sum + (top * v + bottom * (1.0f - v)) * a;
      }
      int value = static_cast<int>((sum + 1.0f) * 128.0f);
      value = value < 0 ? 0 : (value > 255 ? 255 : value);
      const int i = y * w + x;
      for (int c = 0; c < 4; ++c)
        if (HasChannel(mask, c)) target.plane(c)[i] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace qgen
