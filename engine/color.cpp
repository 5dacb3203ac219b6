// color/sinus, color/scale, color/emboss, color/colorize.
#include <cstring>
#include <vector>

#include "engine/layer_set.h"

namespace qgen {

namespace {

// Replaces every byte of a plane through a table.
void MapPlane(uint8_t* p, int size, const uint8_t* table) {
  for (int i = 0; i < size; ++i) p[i] = table[p[i]];
}

}  // namespace

void LayerSet::ColorSinus(uint8_t layer, uint8_t mask, uint8_t period) {
  // A byte maps to a byte: the table holds the curve once per call.
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) {
    const float value = cosine_[(v * period) & 255] * 127.0f + 128.0f;
    table[v] = static_cast<uint8_t>(static_cast<int>(value));
  }
  for (int c = 0; c < 4; ++c)
    if (HasChannel(mask, c)) MapPlane(plane(layer, c), width_ * height_, table);
}

void LayerSet::ColorScale(uint8_t layer, uint8_t mask, int16_t low, int16_t high) {
  uint8_t table[256];
  for (int32_t v = 0; v < 256; ++v) {
    // The arithmetic shift floors negative sums too.
    int32_t t = ((255 - v) * low + v * high) >> 8;
    t = t < 0 ? 0 : (t > 255 ? 255 : t);
    table[v] = static_cast<uint8_t>(t);
  }
  for (int c = 0; c < 4; ++c)
    if (HasChannel(mask, c)) MapPlane(plane(layer, c), width_ * height_, table);
}

void LayerSet::ColorEmboss(uint8_t layer, uint8_t emboss) {
  const int w = width_, h = height_;
  // -2 at 0, 0 at 128, 1.984375 at 255; S x k is exact.
  const float k = static_cast<float>(emboss - 128) / 64.0f;
  // The result depends only on S, -765..765: one table per call.
  uint8_t table[2 * 765 + 1];
  for (int s = -765; s <= 765; ++s) {
    int value = 128 + static_cast<int>(static_cast<float>(s) * k);
    table[s + 765] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
  }
  Layer temporary;
  AllocateLayer(temporary, w, h);
  uint8_t* out = temporary.plane(0);
  std::vector<int16_t> columns(static_cast<size_t>(w));
  for (int c = 0; c < 3; ++c) {
    const uint8_t* p = plane(layer, c);
    for (int y = 0; y < h; ++y) {
      const uint8_t* up = p + ((y - 1) & (h - 1)) * w;
      const uint8_t* mid = p + y * w;
      const uint8_t* down = p + ((y + 1) & (h - 1)) * w;
      // The sums of the three rows, column by column, then right minus left.
      for (int x = 0; x < w; ++x)
        columns[x] = static_cast<int16_t>(up[x] + mid[x] + down[x]);
      uint8_t* row = out + y * w;
      for (int x = 0; x < w; ++x) {
        const int s = columns[(x + 1) & (w - 1)] - columns[(x - 1) & (w - 1)];
        row[x] = table[s + 765];
      }
    }
    std::memcpy(plane(layer, c), out, static_cast<size_t>(w) * static_cast<size_t>(h));
  }
  ReleaseLayer(temporary);
}

void LayerSet::ColorizeLayer(uint8_t layer, uint8_t channel, uint8_t r1, uint8_t g1, uint8_t b1,
                             uint8_t r2, uint8_t g2, uint8_t b2) {
  const int size = width_ * height_;
  const uint8_t* driver = plane(layer, channel);
  uint8_t* r = plane(layer, kRed);
  uint8_t* g = plane(layer, kGreen);
  uint8_t* b = plane(layer, kBlue);
  // Whole-plane arithmetic the compiler vectorises (faster than tables).
  for (int i = 0; i < size; ++i) {
    // Read once: the driving channel may be R, G or B of this layer.
    const int v = driver[i];
    const int u = 255 - v;
    // At most 255 x 255 >> 8 = 254, so no clamp.
    r[i] = static_cast<uint8_t>((u * r1 + v * r2) >> 8);
    g[i] = static_cast<uint8_t>((u * g1 + v * g2) >> 8);
    b[i] = static_cast<uint8_t>((u * b1 + v * b2) >> 8);
  }
}

}  // namespace qgen
