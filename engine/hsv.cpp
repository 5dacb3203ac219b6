// color/hsv and color/map_hsv, with the RGB <-> HSV conversions.
#include "engine/lanes.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/vector_isa.h"

namespace qgen {

// The groupings below are part of the format: written another way (dividing
// by 60, merging constants) some pixels come out one step different.

Hsv RgbToHsv(uint8_t r8, uint8_t g8, uint8_t b8) {
  const float r = static_cast<float>(r8) * kInv255;
  const float g = static_cast<float>(g8) * kInv255;
  const float b = static_cast<float>(b8) * kInv255;
  const float hi = r > g ? r : g;
  const float v = hi > b ? hi : b;
  const float lo = r < g ? r : g;
  const float mn = lo < b ? lo : b;
  const float s = v != 0.0f ? (v - mn) / v : 0.0f;
  if (s == 0.0f) return {-1.0f, s, v};  // a grey has no hue
  const float inv = 1.0f / (v - mn);
  float h;
  if (r == v)
    h = (g - b) * inv;
  else if (g == v)
    h = (b - r) * inv + 2.0f;
  else
    h = (r - g) * inv + 4.0f;
  return {h * 60.0f, s, v};
}

namespace {

inline uint8_t ToByte(float component) {
  const int value = static_cast<int>(component * 255.0f);
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

}  // namespace

Rgb8 HsvToRgb(float h, float s, float v) {
  while (h < 0.0f) h += 360.0f;
  while (h >= 360.0f) h -= 360.0f;
  if (s == 0.0f) return {ToByte(v), ToByte(v), ToByte(v)};
  const float hh = h * 0.016666668f;
  const int sector = static_cast<int>(hh);
  const float f = hh - static_cast<float>(sector);
  const float p = (1.0f - s) * v;
  const float q = (1.0f - f * s) * v;
  const float t = (1.0f - (1.0f - f) * s) * v;
  switch (sector) {
    case 1: return {ToByte(q), ToByte(v), ToByte(p)};
    case 2: return {ToByte(p), ToByte(v), ToByte(t)};
    case 3: return {ToByte(p), ToByte(q), ToByte(v)};
    case 4: return {ToByte(t), ToByte(p), ToByte(v)};
    case 5: return {ToByte(v), ToByte(p), ToByte(q)};
    // Sector 0, and 6: a hue just below 360 rounds hh up to exactly 6.
    default: return {ToByte(v), ToByte(t), ToByte(p)};
  }
}

namespace {

// RgbToHsv, the hue turned, the saturation scaled, and HsvToRgb, for the
// L::kWidth pixels at r, g and b. Every lane computes the floats of the
// scalar functions in the same order; their branches become selections, all
// of whose arms are computed.
template <class L>
QGEN_ALWAYS_INLINE inline void TurnPixels(uint8_t* r, uint8_t* g, uint8_t* b, const typename L::F& turn,
                                   const typename L::F& factor) {
  using F = typename L::F;
  using I = typename L::I;
  const F k = L::Splat(kInv255);
  const F rf = L::ToFloat(L::LoadBytes(r)) * k;
  const F gf = L::ToFloat(L::LoadBytes(g)) * k;
  const F bf = L::ToFloat(L::LoadBytes(b)) * k;
  // The largest and smallest component; equal components are equal values.
  const F v = L::Max(L::Max(rf, gf), bf);
  const F mn = L::Min(L::Min(rf, gf), bf);
  const F zero = L::Splat(0.0f);
  const F range = v - mn;
  const F s = L::Select(L::Ne(v, zero), range / v, zero);
  // (Greys divide by zero here; their lanes are replaced below.)
  const F inv = L::Splat(1.0f) / range;
  const F redHue = (gf - bf) * inv;
  const F greenHue = (bf - rf) * inv + L::Splat(2.0f);
  const F blueHue = (rf - gf) * inv + L::Splat(4.0f);
  F h = L::Select(L::Eq(rf, v), redHue, L::Select(L::Eq(gf, v), greenHue, blueHue));
  h = L::Select(L::Eq(s, zero), L::Splat(-1.0f), h * L::Splat(60.0f));

  // HsvToRgb(h + turn, s * factor, v). The hue lies in -60..660.00003, so
  // the wrapping loops run at most once each.
  h = h + turn;
  const F full = L::Splat(360.0f);
  h = L::Select(L::Lt(h, zero), h + full, h);
  h = L::Select(L::Ge(h, full), h - full, h);
  const F sat = s * factor;
  const F hh = h * L::Splat(0.016666668f);
  const I sector = L::Truncate(hh);
  const F f = hh - L::ToFloat(sector);
  const F one = L::Splat(1.0f);
  // The components times 255, truncated; the stores clamp them to 0..255.
  auto byte = [&](const F& component) QGEN_ALWAYS_INLINE { return L::Truncate(component * L::Splat(255.0f)); };
  const I bv = byte(v);
  const I bp = byte((one - sat) * v);
  const I bq = byte((one - f * sat) * v);
  const I bt = byte((one - (one - f) * sat) * v);
  // Sector 0, and 6 (a hue just below 360 rounds hh up to exactly 6): v t p.
  I R = bv, G = bt, B = bp;
  auto pick = [&](int n, const I& red, const I& green, const I& blue) QGEN_ALWAYS_INLINE {
    const auto m = L::Eq(sector, L::Splat(n));
    R = L::Select(m, red, R);
    G = L::Select(m, green, G);
    B = L::Select(m, blue, B);
  };
  pick(1, bq, bv, bp);
  pick(2, bp, bv, bt);
  pick(3, bp, bq, bv);
  pick(4, bt, bp, bv);
  pick(5, bv, bp, bq);
  // No saturation: the grey of v.
  const auto none = L::Eq(sat, zero);
  L::StoreClamped(r, L::Select(none, bv, R));
  L::StoreClamped(g, L::Select(none, bv, G));
  L::StoreClamped(b, L::Select(none, bv, B));
}

// One pixel with the scalar functions.
inline void TurnPixel(uint8_t& r, uint8_t& g, uint8_t& b, float turn, float factor) {
  const Hsv hsv = RgbToHsv(r, g, b);
  const Rgb8 rgb = HsvToRgb(hsv.h + turn, hsv.s * factor, hsv.v);
  r = rgb.r;
  g = rgb.g;
  b = rgb.b;
}

}  // namespace

void LayerSet::ColorHsv(uint8_t layer, uint8_t hue, uint8_t saturation) {
  const float turn = (static_cast<float>(hue) * 360.0f) * kInv255;
  const float factor = static_cast<float>(saturation) * 0.0078125f;  // S / 128, exact
  uint8_t* r = plane(layer, kRed);
  uint8_t* g = plane(layer, kGreen);
  uint8_t* b = plane(layer, kBlue);
  const VectorLevel level = ActiveVectorLevel();
  RunPixelBands(width_, height_, [&](int begin, int end) {
    int i = begin;
    lanes::RunAtLevel(level, [&]<class L>() QGEN_ALWAYS_INLINE {
      const typename L::F t = L::Splat(turn), f = L::Splat(factor);
      uint8_t *const pr = r, *const pg = g, *const pb = b;
      int at = begin;
      for (; at + L::kWidth <= end; at += L::kWidth) TurnPixels<L>(pr + at, pg + at, pb + at, t, f);
      i = at;
    });
    for (; i < end; ++i) TurnPixel(r[i], g[i], b[i], turn, factor);
  });
}

void LayerSet::ColorMapHsv(uint8_t layer, uint8_t hueLayer, uint8_t hueChannel, uint8_t satLayer,
                           uint8_t satChannel) {
  uint8_t* r = plane(layer, kRed);
  uint8_t* g = plane(layer, kGreen);
  uint8_t* b = plane(layer, kBlue);
  const uint8_t* hueMap = plane(hueLayer, hueChannel);
  const uint8_t* satMap = plane(satLayer, satChannel);
  const VectorLevel level = ActiveVectorLevel();
  // Every read of a pixel comes before its writes, as the maps may be planes
  // of this layer.
  RunPixelBands(width_, height_, [&](int begin, int end) {
    int i = begin;
    lanes::RunAtLevel(level, [&]<class L>() QGEN_ALWAYS_INLINE {
      using F = typename L::F;
      uint8_t *const pr = r, *const pg = g, *const pb = b;
      const uint8_t *const hm = hueMap, *const sm = satMap;
      const F k = L::Splat(kInv255), degrees = L::Splat(360.0f), one = L::Splat(1.0f);
      int at = begin;
      for (; at + L::kWidth <= end; at += L::kWidth) {
        const F turn = (L::ToFloat(L::LoadBytes(hm + at)) * degrees) * k;
        const F factor = one - L::ToFloat(L::LoadBytes(sm + at)) * k;
        TurnPixels<L>(pr + at, pg + at, pb + at, turn, factor);
      }
      i = at;
    });
    for (; i < end; ++i) {
      const float turn = (static_cast<float>(hueMap[i]) * 360.0f) * kInv255;
      const float factor = 1.0f - static_cast<float>(satMap[i]) * kInv255;
      TurnPixel(r[i], g[i], b[i], turn, factor);
    }
  });
}

}  // namespace qgen
