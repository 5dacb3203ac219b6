// distort/sine, distort/offset, distort/twirl, distort/map.
//
// All four map every output pixel back to a source position in the layer as
// it was before the call: offset writes to a temporary layer first, and the
// others sample an interleaved copy of the layer (taken in place of the
// temporary layer) and write straight back, so no output pixel reads
// another's result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/interleave.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/sampling.h"

namespace qgen {
namespace {

void CopyPlanes(Layer& to, const Layer& from) {
  const size_t size = static_cast<size_t>(from.width) * static_cast<size_t>(from.height);
  for (int c = 0; c < 4; ++c) std::memcpy(to.plane(c), from.plane(c), size);
}

// SampleWrapped of all four planes at one position, from the layer's
// interleaved copy: the position is wrapped and split once, and the four
// blends run side by side, each channel with exactly the operations of its
// own SampleWrapped.
class Sampler {
 public:
  Sampler(const Layer& layer, int widthShift)
      : packed_(Interleave(layer)), w_(layer.width), h_(layer.height), shift_(widthShift) {}

  // The four samples at (x, y) go to out[c][i].
  __attribute__((always_inline)) void Sample(float x, float y, uint8_t* const* out, size_t i) const {
    const uint32_t bytes = Sample(x, y);
    out[0][i] = static_cast<uint8_t>(bytes);
    out[1][i] = static_cast<uint8_t>(bytes >> 8);
    out[2][i] = static_cast<uint8_t>(bytes >> 16);
    out[3][i] = static_cast<uint8_t>(bytes >> 24);
  }

  // The four samples at (x, y), channel c in bits 8c to 8c + 7.
  __attribute__((always_inline)) uint32_t Sample(float x, float y) const {
    WrappedPosition at;
    if (!WrapPosition(x, y, w_, h_, shift_, at)) return 0;
    const float fx = at.fx, fy = at.fy;
    const int i00 = at.i00, i10 = at.i10, i01 = at.i01, i11 = at.i11;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto gather = [&](int index) {
      const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(packed_[index]));
      return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
    };
    const __m128 a = gather(i00), b = gather(i10), c = gather(i01), d = gather(i11);
    const __m128 gx = _mm_set1_ps(1.0f - fx), hx = _mm_set1_ps(fx);
    const __m128 gy = _mm_set1_ps(1.0f - fy), hy = _mm_set1_ps(fy);
    const __m128 top = _mm_add_ps(_mm_mul_ps(a, gx), _mm_mul_ps(b, hx));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(c, gx), _mm_mul_ps(d, hx));
    const __m128 value = _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, hy));
    // Truncated, then clamped to 0..255 by the two saturating packs.
    const __m128i v = _mm_cvttps_epi32(value);
    return static_cast<uint32_t>(
        _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128())));
#else
    uint32_t bytes = 0;
    for (int ch = 0; ch < 4; ++ch) {
      auto pixel = [&](int i) { return static_cast<float>((packed_[i] >> (8 * ch)) & 255); };
      const int v = BlendBilinear(pixel(i00), pixel(i10), pixel(i01), pixel(i11), fx, fy);
      bytes |= static_cast<uint32_t>(v) << (8 * ch);
    }
    return bytes;
#endif
  }

 private:
  std::unique_ptr<uint32_t[]> packed_;
  int w_, h_, shift_;
};

}  // namespace

void LayerSet::DistortSine(uint8_t layer, uint8_t amplitudeX, uint8_t amplitudeY, uint8_t periodX,
                           uint8_t periodY) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  // Amplitudes in pixels: 255 gives the whole width or height.
  const float ax = static_cast<float>(amplitudeX) * kInv255 * static_cast<float>(w);
  const float ay = static_cast<float>(amplitudeY) * kInv255 * static_cast<float>(h);
  const int stepX = 256 / w, stepY = 256 / h;
  const Sampler sampler(target, widthShift_);
  uint8_t* out[4] = {target.plane(0), target.plane(1), target.plane(2), target.plane(3)};
  auto rows = [&](int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
      // The sideways shift depends on the row, the vertical one on the column.
      const int u = (periodX * y * stepX) & 255;
      const float sx0 = ax * sine_[u];
      for (int x = 0; x < w; ++x) {
        const int v = (periodY * x * stepY) & 255;
        const float sx = sx0 + static_cast<float>(x);
        const float sy = ay * cosine_[v] + static_cast<float>(y);
        sampler.Sample(sx, sy, out, static_cast<size_t>(y) * w + x);
      }
    }
  };
  RunBands(h, 16, [&](int, int yBegin, int yEnd) { rows(yBegin, yEnd); });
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
  const float rf = static_cast<float>(r);
  // Turns at the centre: 4 at angle 0, none at 128, nearly -4 at 255. At 128
  // q is +infinity and every angle below comes out 0.
  const float s = 4.0f - static_cast<float>(angle) * 0.03125f;
  const float q = rf / s;
  const Sampler sampler(target, widthShift_);
  uint8_t* out[4] = {target.plane(0), target.plane(1), target.plane(2), target.plane(3)};
  // The turn depends only on the distance from the centre, so it is worked
  // out once for each (a, b) with 0 <= b <= a and used for the up to eight
  // pixels (+-a, +-b) and (+-b, +-a). Pixels at or beyond the radius turn by
  // 0 and sample their own position, which leaves them as they are, so only
  // a < r matters.
  auto turn = [&](int a, int b) {
    const float d = std::sqrt(static_cast<float>(a * a + b * b));
    float f = 0.0f;
    if (!(d > rf)) {
      const float rim = rf - d;
      f = rim * rim / rf;
    }
    const float theta = f / q * 6.2831855f;
    // A turn of 0 (either sign) samples the pixel itself.
    if (theta == 0.0f) return;
    const float co = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float si = static_cast<float>(std::sin(static_cast<double>(theta)));
    const int offsets[8][2] = {{a, b}, {-a, b}, {a, -b}, {-a, -b},
                               {b, a}, {-b, a}, {b, -a}, {-b, -a}};
    for (int k = 0; k < 8; ++k) {
      const int dx = offsets[k][0], dy = offsets[k][1];
      // Each pixel once: the mirror images coincide only on an axis or a
      // diagonal.
      bool seen = false;
      if (b == 0 || b == a)
        for (int j = 0; j < k; ++j) seen |= offsets[j][0] == dx && offsets[j][1] == dy;
      const int x = dx + cx, y = dy + cy;
      if (seen || x < 0 || x >= w || y < 0 || y >= h) continue;
      const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
      const float sx = (fdx * co - fdy * si) + static_cast<float>(cx);
      const float sy = (fdx * si + fdy * co) + static_cast<float>(cy);
      sampler.Sample(sx, sy, out, static_cast<size_t>(y) * w + x);
    }
  };
  // In tiles of 8 x 8 (a, b), so that each of the eight mirror images reads
  // and writes a small patch of the layer at a time rather than a long
  // column.
  constexpr int kTile = 8;
  auto part = [&](int aBegin, int aEnd) {
    for (int a0 = aBegin; a0 < aEnd; a0 += kTile)
      for (int b0 = 0; b0 < std::min(a0 + kTile, aEnd); b0 += kTile)
        for (int a = a0; a < std::min(a0 + kTile, aEnd); ++a)
          for (int b = b0; b < std::min(b0 + kTile, a + 1); ++b) turn(a, b);
  };
  // Parts of about equal area: the part from a to b covers an area of
  // about b^2 - a^2.
  constexpr int kParts = 16;
  auto edge = [&](int i) {
    if (i == kParts) return r;
    return static_cast<int>(static_cast<double>(r) * std::sqrt(static_cast<double>(i) / kParts));
  };
  RunBands(kParts, kParts, [&](int, int first, int last) { part(edge(first), edge(last)); });
}

void LayerSet::DistortMap(uint8_t layer, uint8_t mapX, uint8_t strengthX, uint8_t mapY,
                          uint8_t strengthY, uint8_t mapChannels) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  const float kx = static_cast<float>(strengthX) * kInv255;
  const float ky = static_cast<float>(strengthY) * kInv255;
  // The maps may be the target itself: a pixel's map values are read before
  // its own result is written, and no other pixel reads them.
  const uint8_t* xs = layers_[mapX].plane(mapChannels & 15);
  const uint8_t* ys = layers_[mapY].plane(mapChannels >> 4);
  const Sampler sampler(target, widthShift_);
  uint8_t* out[4] = {target.plane(0), target.plane(1), target.plane(2), target.plane(3)};
  auto rows = [&](int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y)
      for (int x = 0; x < w; ++x) {
        const int i = y * w + x;
        // 128 is no displacement.
        const float sx = static_cast<float>(xs[i] - 128) * kx + static_cast<float>(x);
        const float sy = static_cast<float>(ys[i] - 128) * ky + static_cast<float>(y);
        sampler.Sample(sx, sy, out, static_cast<size_t>(i));
      }
  };
  RunBands(h, 16, [&](int, int yBegin, int yEnd) { rows(yBegin, yEnd); });
}

}  // namespace qgen
