// blurs/normal, blurs/median, blurs/direct.
//
// Every pass over a plane writes a temporary plane and copies it back only
// when the pass is complete, so each output pixel comes from unchanged input.
// Neighbours wrap around both edges.
#include <cstring>

#include "engine/layer_set.h"

namespace qgen {

void LayerSet::BlurNormal(uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations) {
  const int w = width_, h = height_;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Layer& target = layers_[layer];
  Layer temp;
  AllocateLayer(temp, w, h);
  const int c = radius;
  const uint32_t count = static_cast<uint32_t>((2 * c + 1) * (2 * c + 1));
  for (int t = 0; t < iterations; ++t) {
    for (int ch = 0; ch < 4; ++ch) {
      if (!HasChannel(mask, ch)) continue;
      const uint8_t* from = target.plane(ch);
      uint8_t* to = temp.plane(ch);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          uint32_t sum = 0;
          for (int k = -c; k <= c; ++k) {
            const uint8_t* row = from + (((y + k) & (h - 1)) << widthShift_);
            for (int j = -c; j <= c; ++j) sum += row[(x + j) & (w - 1)];
          }
          to[y * w + x] = static_cast<uint8_t>(sum / count);
        }
      }
      std::memcpy(target.plane(ch), to, size);
    }
  }
  ReleaseLayer(temp);
}

void LayerSet::BlurMedian(uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations) {
  const int w = width_, h = height_;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Layer& target = layers_[layer];
  Layer temp;
  AllocateLayer(temp, w, h);
  const int c = radius;
  // The output is the rank-th smallest sample, counted from 1: one below the
  // middle of the window. A 1 x 1 window has rank 0 and always gives 255.
  const int rank = (2 * c + 1) * (2 * c + 1) / 2;
  for (int t = 0; t < iterations; ++t) {
    for (int ch = 0; ch < 4; ++ch) {
      if (!HasChannel(mask, ch)) continue;
      const uint8_t* from = target.plane(ch);
      uint8_t* to = temp.plane(ch);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          int value = 255;
          if (rank > 0) {
            int histogram[256] = {};
            for (int k = -c; k <= c; ++k) {
              const uint8_t* row = from + (((y + k) & (h - 1)) << widthShift_);
              for (int j = -c; j <= c; ++j) ++histogram[row[(x + j) & (w - 1)]];
            }
            int below = 0;
            for (value = 0; value < 255; ++value) {
              below += histogram[value];
              if (below >= rank) break;
            }
          }
          to[y * w + x] = static_cast<uint8_t>(value);
        }
      }
      std::memcpy(target.plane(ch), to, size);
    }
  }
  ReleaseLayer(temp);
}

void LayerSet::BlurDirect(uint8_t layer, uint8_t mask, uint8_t source, uint8_t distanceAndChannel) {
  const int w = width_, h = height_;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Layer& target = layers_[layer];
  Layer temp;
  AllocateLayer(temp, w, h);
  const int n = distanceAndChannel >> 2;
  const uint8_t* directions = layers_[source].plane(distanceAndChannel & 3);
  // A product with the float reciprocal, not a division by n: the two differ
  // for some n, and stored programs hold the product's results.
  const float f = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  for (int ch = 0; ch < 4 && n > 0; ++ch) {
    if (!HasChannel(mask, ch)) continue;
    const uint8_t* from = target.plane(ch);
    uint8_t* to = temp.plane(ch);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int p = y * w + x;
        const float sx = sine_[directions[p]];
        const float sy = cosine_[directions[p]];
        int sum = 0;
        for (int s = 0; s < n; ++s) {
          // Truncated toward zero before the wrap: -0.5 is column 0, -1.5 is -1.
          const int col = static_cast<int>(static_cast<float>(x) + static_cast<float>(s) * sx);
          const int row = static_cast<int>(static_cast<float>(y) + static_cast<float>(s) * sy);
          sum += from[((row & (h - 1)) << widthShift_) + (col & (w - 1))];
        }
        to[p] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(sum) * f));
      }
    }
  }
  // All four planes go back, so channels outside the mask (and every channel
  // at distance 0) become 0; stored programs rely on that.
  for (int ch = 0; ch < 4; ++ch) std::memcpy(target.plane(ch), temp.plane(ch), size);
  ReleaseLayer(temp);
}

}  // namespace qgen
