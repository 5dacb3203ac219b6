// color/sinus, color/scale, color/emboss, color/colorize.
#include <cstring>

#include "engine/layer_set.h"

namespace qgen {

void LayerSet::ColorSinus(uint8_t layer, uint8_t mask, uint8_t okres) {
  const int size = width_ * height_;
  for (int c = 0; c < 4; ++c) {
    if (!HasChannel(mask, c)) continue;
    uint8_t* p = plane(layer, c);
    for (int i = 0; i < size; ++i) {
      const float value = cosine_[(p[i] * okres) & 255] * 127.0f + 128.0f;
      p[i] = static_cast<uint8_t>(static_cast<int>(value));
    }
  }
}

void LayerSet::ColorScale(uint8_t layer, uint8_t mask, int16_t low, int16_t high) {
  const int size = width_ * height_;
  for (int c = 0; c < 4; ++c) {
    if (!HasChannel(mask, c)) continue;
    uint8_t* p = plane(layer, c);
    for (int i = 0; i < size; ++i) {
      const int32_t v = p[i];
      // The arithmetic shift floors negative sums too.
      int32_t t = ((255 - v) * low + v * high) >> 8;
      t = t < 0 ? 0 : (t > 255 ? 255 : t);
      p[i] = static_cast<uint8_t>(t);
    }
  }
}

void LayerSet::ColorEmboss(uint8_t layer, uint8_t emboss) {
  const int w = width_, h = height_;
  // -2 at 0, 0 at 128, 1.984375 at 255; S x k is exact.
  const float k = static_cast<float>(emboss - 128) / 64.0f;
  Layer temporary;
  AllocateLayer(temporary, w, h);
  uint8_t* out = temporary.plane(0);
  for (int c = 0; c < 3; ++c) {
    const uint8_t* p = plane(layer, c);
    for (int y = 0; y < h; ++y) {
      const uint8_t* up = p + ((y - 1) & (h - 1)) * w;
      const uint8_t* mid = p + y * w;
      const uint8_t* down = p + ((y + 1) & (h - 1)) * w;
      for (int x = 0; x < w; ++x) {
        const int xl = (x - 1) & (w - 1);
        const int xr = (x + 1) & (w - 1);
        const int s = (up[xr] + mid[xr] + down[xr]) - (up[xl] + mid[xl] + down[xl]);
        int value = 128 + static_cast<int>(static_cast<float>(s) * k);
        value = value < 0 ? 0 : (value > 255 ? 255 : value);
        out[y * w + x] = static_cast<uint8_t>(value);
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
