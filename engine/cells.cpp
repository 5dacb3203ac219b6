// create/cells: distance to the nearest of a set of random points, on a torus.
#include <cmath>
#include <cstdlib>

#include "engine/layer_set.h"
#include "engine/rand_generator.h"

namespace qgen {

namespace {

// Distance between a and b on a ring of length n, both in 0..n-1.
inline int32_t RingDistance(int32_t a, int32_t b, int32_t n) {
  const int32_t d = std::abs(a - b);
  const int32_t wrapped1 = std::abs(b - a + n);
  const int32_t wrapped2 = std::abs(a - b + n);
  const int32_t m = wrapped1 < wrapped2 ? wrapped1 : wrapped2;
  return d < m ? d : m;
}

}  // namespace

void LayerSet::GenerateCells(uint8_t layer, uint8_t mask, uint8_t points, uint8_t strength,
                             uint8_t seed) {
  const int w = width_, h = height_;
  // Reseeded on every call, so a record gives the same points whatever ran before it.
  RandGenerator random;
  random.srand(seed);
  // At most 4 x 255 points: the list lives on the stack and cannot fail.
  constexpr int kMaxPoints = 4 * 255;
  int32_t px[kMaxPoints];
  int32_t py[kMaxPoints];
  const int count = 4 * points;
  for (int i = 0; i < count; ++i) {
    px[i] = random.rand() % w;  // x before y for each point
    py[i] = random.rand() % h;
  }

  const float scale = static_cast<float>(strength) * 0.125f;
  Layer& target = layers_[layer];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int32_t best = 16776960;
      for (int i = 0; i < count; ++i) {
        const int32_t dx = RingDistance(x, px[i], w);
        const int32_t dy = RingDistance(y, py[i], h);
        const int32_t d2 = dx * dx + dy * dy;
        if (d2 < best) best = d2;
      }
      // best < 2^24, so it is exact as a float.
      int value = static_cast<int>(std::sqrt(static_cast<float>(best)) * scale);
      if (value > 255) value = 255;
      const int i = y * w + x;
      for (int c = 0; c < 4; ++c)
        if (HasChannel(mask, c)) target.plane(c)[i] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace qgen
