#include "tests/reference/reference_ops.h"

#include <cmath>
#include <cstdlib>

#include "engine/rand_generator.h"

namespace qgen::reference {

namespace {

// Distance between a and b on a ring of length n, as the three-way minimum.
int32_t RingDistance(int32_t a, int32_t b, int32_t n) {
  const int32_t d = std::abs(a - b);
  const int32_t wrapped1 = std::abs(b - a + n);
  const int32_t wrapped2 = std::abs(a - b + n);
  const int32_t m = wrapped1 < wrapped2 ? wrapped1 : wrapped2;
  return d < m ? d : m;
}

}  // namespace

void GenerateCells(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t points, uint8_t strength,
                   uint8_t seed) {
  const int w = s.width(), h = s.height();
  RandGenerator random;
  random.srand(seed);
  const int count = 4 * points;
  std::vector<int32_t> px(count), py(count);
  for (int i = 0; i < count; ++i) {
    px[i] = random.rand() % w;
    py[i] = random.rand() % h;
  }
  const float scale = static_cast<float>(strength) * 0.125f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int32_t best = 16776960;
      for (int i = 0; i < count; ++i) {
        const int32_t dx = RingDistance(x, px[i], w);
        const int32_t dy = RingDistance(y, py[i], h);
        const int32_t d2 = dx * dx + dy * dy;
        if (d2 < best) best = d2;
      }
      int value = static_cast<int>(std::sqrt(static_cast<float>(best)) * scale);
      if (value > 255) value = 255;
      for (int c = 0; c < 4; ++c)
        if (HasChannel(mask, c)) s.plane(layer, c)[y * w + x] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace qgen::reference
