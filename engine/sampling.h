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
