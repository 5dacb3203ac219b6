// distort/sine, offset, twirl and map. Each reads the layer as it was before
// the call: the new pixels go to the scratch layer, which is copied back
// (twirl copies the layer there first and samples the copy).
#include <cmath>
#include <cstring>

#include "engine/plain/plain_ops.h"

namespace qgen::plain {
namespace {

void CopyLayer(PlainLayers& s, int from, int to) {
  std::memcpy(s.plane(to, 0), s.plane(from, 0), 4 * s.planeSize);
}

// The four channels of `from` sampled at (x, y) into pixel i of `to`.
void SamplePixel(PlainLayers& s, int from, int to, size_t i, float x, float y) {
  for (int c = 0; c < 4; ++c)
    s.plane(to, c)[i] = static_cast<uint8_t>(SampleWrapped(s, s.plane(from, c), x, y));
}

}  // namespace

void DistortSine(PlainLayers& s, int layer, int amplitudeX, int amplitudeY, int periodX, int periodY) {
  const float ax = static_cast<float>(amplitudeX) * kInv255 * static_cast<float>(s.width);
  const float ay = static_cast<float>(amplitudeY) * kInv255 * static_cast<float>(s.height);
  // The horizontal shift follows the row, the vertical one the column.
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const int u = (periodX * y * (256 / s.width)) & 255;
      const int v = (periodY * x * (256 / s.height)) & 255;
      const float sx = ax * s.sine[u] + static_cast<float>(x);
      const float sy = ay * s.cosine[v] + static_cast<float>(y);
      SamplePixel(s, layer, kScratch, static_cast<size_t>(y) * s.width + x, sx, sy);
    }
  CopyLayer(s, kScratch, layer);
}

void DistortOffset(PlainLayers& s, int layer, int offsetX, int offsetY) {
  const int dx = static_cast<int>(static_cast<float>(offsetX) * kInv255 * static_cast<float>(s.width));
  const int dy = static_cast<int>(static_cast<float>(offsetY) * kInv255 * static_cast<float>(s.height));
  for (int c = 0; c < 4; ++c) {
    const uint8_t* from = s.plane(layer, c);
    uint8_t* to = s.plane(kScratch, c);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        to[y * s.width + x] = from[((y - dy) & (s.height - 1)) * s.width + ((x - dx) & (s.width - 1))];
  }
  CopyLayer(s, kScratch, layer);
}

void DistortTwirl(PlainLayers& s, int layer, int radius, int angle) {
  const int cx = s.width / 2, cy = s.height / 2;
  const int r = static_cast<int>(static_cast<float>(radius) * kInv255 *
                                 static_cast<float>((s.width < s.height ? s.width : s.height) / 2));
  // With no radius every turn would be 0 / 0: the layer stays as it is.
  if (r == 0) return;
  const float rf = static_cast<float>(r);
  const float q = rf / (4 - static_cast<float>(angle) * 0.03125f);
  CopyLayer(s, layer, kScratch);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const float dx = static_cast<float>(x - cx), dy = static_cast<float>(y - cy);
      const float d = std::sqrt(static_cast<float>((x - cx) * (x - cx) + (y - cy) * (y - cy)));
      const float f = d > rf ? 0 : (rf - d) * (rf - d) / rf;
      const float theta = (f / q) * 6.2831855f;
      const float co = static_cast<float>(std::cos(static_cast<double>(theta)));
      const float si = static_cast<float>(std::sin(static_cast<double>(theta)));
      const float sx = (dx * co - dy * si) + static_cast<float>(cx);
      const float sy = (dx * si + dy * co) + static_cast<float>(cy);
      SamplePixel(s, kScratch, layer, static_cast<size_t>(y) * s.width + x, sx, sy);
    }
}

void DistortMap(PlainLayers& s, int layer, int mapX, int strengthX, int mapY, int strengthY,
                int mapChannels) {
  const float kx = static_cast<float>(strengthX) * kInv255;
  const float ky = static_cast<float>(strengthY) * kInv255;
  const uint8_t* planeX = s.plane(mapX, mapChannels & 15);
  const uint8_t* planeY = s.plane(mapY, mapChannels >> 4);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const size_t i = static_cast<size_t>(y) * s.width + x;
      const float sx = static_cast<float>(planeX[i] - 128) * kx + static_cast<float>(x);
      const float sy = static_cast<float>(planeY[i] - 128) * ky + static_cast<float>(y);
      SamplePixel(s, layer, kScratch, i, sx, sy);
    }
  CopyLayer(s, kScratch, layer);
}

}  // namespace qgen::plain
