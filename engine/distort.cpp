// distort/sine, distort/offset, distort/twirl, distort/map.
//
// All four map every output pixel back to a source position in the layer as
// it was before the call: results go to a temporary layer first (or, for the
// twirl, the source is a copy), so no output pixel reads another's result.
#include <cmath>
#include <cstring>

#include "engine/layer_set.h"

namespace qgen {
namespace {

void CopyPlanes(Layer& to, const Layer& from) {
  const size_t size = static_cast<size_t>(from.width) * static_cast<size_t>(from.height);
  for (int c = 0; c < 4; ++c) std::memcpy(to.plane(c), from.plane(c), size);
}

}  // namespace

void LayerSet::DistortSine(uint8_t layer, uint8_t amplitudeX, uint8_t amplitudeY, uint8_t okresX,
                           uint8_t okresY) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  Layer temp;
  AllocateLayer(temp, w, h);
  // Amplitudes in pixels: 255 gives the whole width or height.
  const float ax = static_cast<float>(amplitudeX) * kInv255 * static_cast<float>(w);
  const float ay = static_cast<float>(amplitudeY) * kInv255 * static_cast<float>(h);
  const int stepX = 256 / w, stepY = 256 / h;
  for (int y = 0; y < h; ++y) {
    // The sideways shift depends on the row, the vertical one on the column.
    const int u = (okresX * y * stepX) & 255;
    const float sx0 = ax * sine_[u];
    for (int x = 0; x < w; ++x) {
      const int v = (okresY * x * stepY) & 255;
      const float sx = sx0 + static_cast<float>(x);
      const float sy = ay * cosine_[v] + static_cast<float>(y);
      const int i = y * w + x;
      for (int c = 0; c < 4; ++c)
        temp.plane(c)[i] = static_cast<uint8_t>(SampleWrapped(target, c, sx, sy));
    }
  }
  CopyPlanes(target, temp);
  ReleaseLayer(temp);
}

void LayerSet::DistortOffset(uint8_t layer, uint8_t offsetX, uint8_t offsetY) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  Layer temp;
  AllocateLayer(temp, w, h);
  // 255 scales to 256, a full turn that leaves the picture where it was.
  const int dx = static_cast<int>(static_cast<float>(offsetX) * kInv255 * static_cast<float>(w));
  const int dy = static_cast<int>(static_cast<float>(offsetY) * kInv255 * static_cast<float>(h));
  for (int c = 0; c < 4; ++c) {
    const uint8_t* from = target.plane(c);
    uint8_t* to = temp.plane(c);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = from + (((y - dy) & (h - 1)) << widthShift_);
      for (int x = 0; x < w; ++x) to[y * w + x] = row[(x - dx) & (w - 1)];
    }
  }
  CopyPlanes(target, temp);
  ReleaseLayer(temp);
}

void LayerSet::DistortTwirl(uint8_t layer, uint8_t radius, uint8_t angle) {
  const int w = width_, h = height_;
  const int cx = w / 2, cy = h / 2;
  const int r = static_cast<int>(static_cast<float>(radius) * kInv255 *
                                 static_cast<float>((w < h ? w : h) / 2));
  // With no radius every turn would be 0 / 0; nothing moves.
  if (r == 0) return;
  Layer& target = layers_[layer];
  Layer source;
  AllocateLayer(source, w, h);
  CopyPlanes(source, target);
  const float rf = static_cast<float>(r);
  // Turns at the centre: 4 at angle 0, none at 128, nearly -4 at 255. At 128
  // q is +infinity and every angle below comes out 0.
  const float s = 4.0f - static_cast<float>(angle) * 0.03125f;
  const float q = rf / s;
  for (int y = 0; y < h; ++y) {
    const int dy = y - cy;
    for (int x = 0; x < w; ++x) {
      const int dx = x - cx;
      const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      float f = 0.0f;
      if (!(d > rf)) {
        const float rim = rf - d;
        f = rim * rim / rf;
      }
      const float theta = f / q * 6.2831855f;
      const float co = static_cast<float>(std::cos(static_cast<double>(theta)));
      const float si = static_cast<float>(std::sin(static_cast<double>(theta)));
      const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
      const float sx = (fdx * co - fdy * si) + static_cast<float>(cx);
      const float sy = (fdx * si + fdy * co) + static_cast<float>(cy);
      const int i = y * w + x;
      for (int c = 0; c < 4; ++c)
        target.plane(c)[i] = static_cast<uint8_t>(SampleWrapped(source, c, sx, sy));
    }
  }
  ReleaseLayer(source);
}

void LayerSet::DistortMap(uint8_t layer, uint8_t mapX, uint8_t strengthX, uint8_t mapY,
                          uint8_t strengthY, uint8_t mapChannels) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  Layer temp;
  AllocateLayer(temp, w, h);
  const float kx = static_cast<float>(strengthX) * kInv255;
  const float ky = static_cast<float>(strengthY) * kInv255;
  // The maps may be the target itself; they are read before anything is
  // written back.
  const uint8_t* xs = layers_[mapX].plane(mapChannels & 15);
  const uint8_t* ys = layers_[mapY].plane(mapChannels >> 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      // 128 is no displacement.
      const float sx = static_cast<float>(xs[i] - 128) * kx + static_cast<float>(x);
      const float sy = static_cast<float>(ys[i] - 128) * ky + static_cast<float>(y);
      for (int c = 0; c < 4; ++c)
        temp.plane(c)[i] = static_cast<uint8_t>(SampleWrapped(target, c, sx, sy));
    }
  }
  CopyPlanes(target, temp);
  ReleaseLayer(temp);
}

}  // namespace qgen
