#pragma once

#include <cmath>

// The bilinear sampling of SampleWrapped, in parts that the distortions'
// four-channel sampler shares: where a position falls once wrapped, and the
// blend of the four pixels around it.
namespace qgen {

// The four pixels around a position (indices into a plane) and the
// fractions between them.
struct WrappedPosition {
  int i00, i10, i01, i11;
  float fx, fy;
};

// Wraps (x, y) into a layer of w x h pixels (powers of two; rows are
// 1 << shift apart) by whole turns of float subtraction or addition.
// False for a position that is not a finite number: it has no pixel, and the
// wrapping loops would never end on it.
__attribute__((always_inline)) inline bool WrapPosition(float x, float y, int w, int h, int shift,
                                                        WrappedPosition& at) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  if (x > fw) {
    do x -= fw; while (x > fw);
  } else {
    while (x < 0.0f) x += fw;
  }
  if (y > fh) {
    do y -= fh; while (y > fh);
  } else {
    while (y < 0.0f) y += fh;
  }
  const int ix = static_cast<int>(x);
  const int iy = static_cast<int>(y);
  at.fx = x - static_cast<float>(ix);
  at.fy = y - static_cast<float>(iy);
  const int x0 = ix & (w - 1);
  const int x1 = (ix + 1) & (w - 1);
  const int y0 = (iy & (h - 1)) << shift;
  const int y1 = ((iy + 1) & (h - 1)) << shift;
  at.i00 = y0 + x0;
  at.i10 = y0 + x1;
  at.i01 = y1 + x0;
  at.i11 = y1 + x1;
  return true;
}

// The blend of the four pixels, truncated and clamped to 0..255. The form
// a·(1 − f) + b·f is part of the result: a + (b − a)·f rounds differently.
inline int BlendBilinear(float a, float b, float c, float d, float fx, float fy) {
  const float top = a * (1.0f - fx) + b * fx;
  const float bottom = c * (1.0f - fx) + d * fx;
  const int v = static_cast<int>(top * (1.0f - fy) + bottom * fy);
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace qgen

#include <cstdint>

#include "engine/lanes.h"

namespace qgen {

// Where the lane sampler reads: a layer's four planes interleaved (see
// engine/interleave.h), w x h pixels (powers of two), rows 1 << shift apart,
// and one more word after them.
struct PackedLayer {
  const uint32_t* pixels;
  int w, h, shift;
};

// SampleWrapped of all four channels at L::kWidth positions, channel c of
// lane k in values[c] (truncated, not yet clamped). Each lane takes exactly
// the steps of WrapPosition and BlendBilinear: the wrapping loops subtract
// or add whole turns lane by lane until no lane needs another; a position
// that is not a finite number gives 0.
template <class L>
QGEN_ALWAYS_INLINE inline void SampleLanes(const PackedLayer& layer, const typename L::F& atX,
                                           const typename L::F& atY, typename L::I (&values)[4]) {
  using F = typename L::F;
  using I = typename L::I;
  const F zero = L::Splat(0.0f);
  // x - x is 0 exactly for finite x, NaN otherwise.
  const auto finite = L::Eq(atX - atX, zero) & L::Eq(atY - atY, zero);
  F x = L::Select(finite, atX, zero);
  F y = L::Select(finite, atY, zero);
  auto wrap = [&](F& v, float size) QGEN_ALWAYS_INLINE {
    const F turn = L::Splat(size);
    for (auto over = L::Gt(v, turn); L::Any(over); over = L::Gt(v, turn)) v = L::Select(over, v - turn, v);
    for (auto under = L::Lt(v, zero); L::Any(under); under = L::Lt(v, zero)) v = L::Select(under, v + turn, v);
  };
  wrap(x, static_cast<float>(layer.w));
  wrap(y, static_cast<float>(layer.h));
  const I ix = L::Truncate(x), iy = L::Truncate(y);
  const F fx = x - L::ToFloat(ix), fy = y - L::ToFloat(iy);
  const I one = L::Splat(1);
  const I columns = L::Splat(layer.w - 1), rows = L::Splat(layer.h - 1);
  const I x0 = ix & columns, x1 = (ix + one) & columns;
  const I y0 = L::ShiftLeft(iy & rows, layer.shift), y1 = L::ShiftLeft((iy + one) & rows, layer.shift);
  // Each row's two pixels as one pair of words; where the right one is
  // column 0 of the row, the pair's second word (the next row's first
  // pixel, or the word after the layer) is replaced.
  const int32_t* pixels = reinterpret_cast<const int32_t*>(layer.pixels);
  I a, b, c, d;
  L::GatherPairs(pixels, y0 + x0, a, b);
  L::GatherPairs(pixels, y1 + x0, c, d);
  const auto wraps = L::Eq(x0, columns);
  if (L::Any(wraps)) {
    b = L::Select(wraps, L::Gather(pixels, y0 + x1), b);
    d = L::Select(wraps, L::Gather(pixels, y1 + x1), d);
  }
  const F gx = L::Splat(1.0f) - fx, gy = L::Splat(1.0f) - fy;
  const I byte = L::Splat(255);
  for (int ch = 0; ch < 4; ++ch) {
    auto channel = [&](const I& p) QGEN_ALWAYS_INLINE {
      return L::ToFloat(L::ShiftRightLogical(p, 8 * ch) & byte);
    };
    const F top = channel(a) * gx + channel(b) * fx;
    const F bottom = channel(c) * gx + channel(d) * fx;
    values[ch] = L::Select(finite, L::Truncate(top * gy + bottom * fy), L::Splat(0));
  }
}

// The four channels' values of L::kWidth pixels to out[c][i...], clamped to
// 0..255.
template <class L>
QGEN_ALWAYS_INLINE inline void StoreLanes(uint8_t* const* out, size_t i, const typename L::I (&values)[4]) {
  for (int ch = 0; ch < 4; ++ch) L::StoreClamped(out[ch] + i, values[ch]);
}

}  // namespace qgen
