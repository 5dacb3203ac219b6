// color/sinus, color/scale, color/emboss, color/colorize.
#include <cstring>
#include <vector>

#include "engine/lanes.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/vector_isa.h"

namespace qgen {

namespace {

// Replaces every byte of a plane through a table of 256 entries (0..255).
void MapPlane(VectorLevel level, uint8_t* p, int size, const int32_t* table) {
  lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
    uint8_t* const bytes = p;
    const int32_t* const entries = table;
    lanes::Along<V>(0, size, [&]<class L>(int i) QGEN_ALWAYS_INLINE {
      L::StoreLowBytes(bytes + i, L::Gather(entries, L::LoadBytes(bytes + i)));
    });
  });
}

}  // namespace

void LayerSet::ColorSinus(uint8_t layer, uint8_t mask, uint8_t period) {
  // A byte maps to a byte: the table holds the curve once per call.
  int32_t table[256];
  for (int v = 0; v < 256; ++v) {
    const float value = cosine_[(v * period) & 255] * 127.0f + 128.0f;
    table[v] = static_cast<int32_t>(value);
  }
  const VectorLevel level = ActiveVectorLevel();
  RunPixelBands(width_, height_, [&](int begin, int end) {
    for (int c = 0; c < 4; ++c)
      if (HasChannel(mask, c)) MapPlane(level, plane(layer, c) + begin, end - begin, table);
  });
}

void LayerSet::ColorScale(uint8_t layer, uint8_t mask, int16_t low, int16_t high) {
  const VectorLevel level = ActiveVectorLevel();
  RunPixelBands(width_, height_, [&](int begin, int end) {
    for (int c = 0; c < 4; ++c) {
      if (!HasChannel(mask, c)) continue;
      uint8_t* const p = plane(layer, c);
      // (255 - v) x low + v x high in 32 bits, shifted right arithmetically
      // (which floors negative sums too), clamped by the store.
      lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
        uint8_t* const bytes = p;
        const int32_t a = low, b = high;
        lanes::Along<V>(begin, end, [&]<class L>(int i) QGEN_ALWAYS_INLINE {
          const typename L::I v = L::LoadBytes(bytes + i);
          const typename L::I t = (L::Splat(255) - v) * L::Splat(a) + v * L::Splat(b);
          L::StoreClamped(bytes + i, L::ShiftRight(t, 8));
        });
      });
    }
  });
}

void LayerSet::ColorEmboss(uint8_t layer, uint8_t emboss) {
  const int w = width_, h = height_;
  // -2 at 0, 0 at 128, 1.984375 at 255; S x k is exact.
  const float k = static_cast<float>(emboss - 128) / 64.0f;
  // In place of the temporary layer, row by row: a row's new values need
  // the old rows above and below it, so the old row above (already
  // replaced) and the old first row (needed by the last) are kept.
  std::vector<uint8_t> kept(2 * static_cast<size_t>(w));
  uint8_t* const first = kept.data();
  uint8_t* const above = kept.data() + w;
  // The three rows' sums, column by column, with the last column before the
  // first and the first after the last: S at x is sums[x + 2] - sums[x].
  std::vector<int32_t> columns(static_cast<size_t>(w) + 2);
  int32_t* const sums = columns.data();
  const VectorLevel level = ActiveVectorLevel();
  for (int c = 0; c < 3; ++c) {
    uint8_t* p = plane(layer, c);
    std::memcpy(first, p, static_cast<size_t>(w));
    std::memcpy(above, p + static_cast<size_t>(h - 1) * w, static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      uint8_t* mid = p + static_cast<size_t>(y) * w;
      const uint8_t* down = y + 1 < h ? mid + w : first;
      lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
        const uint8_t *const up = above, *const below = down;
        uint8_t* const row = mid;
        int32_t* const s = sums;
        lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
          L::Store(s + x + 1, L::LoadBytes(up + x) + L::LoadBytes(row + x) + L::LoadBytes(below + x));
        });
        s[0] = s[w];
        s[w + 1] = s[1];
        // The old row goes to `above` before the new one replaces it.
        std::memcpy(above, row, static_cast<size_t>(w));
        lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
          const typename L::I difference = L::Load(s + x + 2) - L::Load(s + x);
          L::StoreClamped(row + x, L::Splat(128) + L::Truncate(L::ToFloat(difference) * L::Splat(k)));
        });
      });
    }
  }
}

void LayerSet::ColorizeLayer(uint8_t layer, uint8_t channel, uint8_t r1, uint8_t g1, uint8_t b1,
                             uint8_t r2, uint8_t g2, uint8_t b2) {
  const uint8_t* driver = plane(layer, channel);
  uint8_t* r = plane(layer, kRed);
  uint8_t* g = plane(layer, kGreen);
  uint8_t* b = plane(layer, kBlue);
  const VectorLevel level = ActiveVectorLevel();
  RunPixelBands(width_, height_, [&](int begin, int end) {
    lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
      const uint8_t* const drive = driver;
      uint8_t *const pr = r, *const pg = g, *const pb = b;
      const int32_t from[3] = {r1, g1, b1}, to[3] = {r2, g2, b2};
      lanes::Along<V>(begin, end, [&]<class L>(int i) QGEN_ALWAYS_INLINE {
        // Read once: the driving channel may be R, G or B of this layer.
        const typename L::I v = L::LoadBytes(drive + i);
        const typename L::I u = L::Splat(255) - v;
        // At most 255 x 255 >> 8 = 254, so no clamp.
        auto mix = [&](int c) QGEN_ALWAYS_INLINE {
          return L::ShiftRight(u * L::Splat(from[c]) + v * L::Splat(to[c]), 8);
        };
        L::StoreLowBytes(pr + i, mix(0));
        L::StoreLowBytes(pg + i, mix(1));
        L::StoreLowBytes(pb + i, mix(2));
      });
    });
  });
}

}  // namespace qgen
