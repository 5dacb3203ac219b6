// color/hsv and color/map_hsv, with the RGB <-> HSV conversions.
#include "engine/layer_set.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128 Floats(const uint8_t* p) {
  return _mm_cvtepi32_ps(_mm_setr_epi32(p[0], p[1], p[2], p[3]));
}
// ToByte of four components.
inline __m128i Bytes(__m128 component) {
  const __m128i v = _mm_cvttps_epi32(_mm_mul_ps(component, _mm_set1_ps(255.0f)));
  const __m128i zero = _mm_setzero_si128(), most = _mm_set1_epi32(255);
  const __m128i low = Select(_mm_cmplt_epi32(v, zero), zero, v);
  return Select(_mm_cmpgt_epi32(low, most), most, low);
}
inline void Store(__m128i bytes, uint8_t* p) {
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bytes);
  for (int j = 0; j < 4; ++j) p[j] = static_cast<uint8_t>(lanes[j]);
}

// RgbToHsv, the hue turned, the saturation scaled, and HsvToRgb, for four
// pixels side by side. Every lane computes the floats of the scalar
// functions in the same order; their branches become selections, all of
// whose arms are computed.
void TurnFour(uint8_t* r, uint8_t* g, uint8_t* b, __m128 turn, __m128 factor) {
  const __m128 k = _mm_set1_ps(kInv255);
  const __m128 rf = _mm_mul_ps(Floats(r), k);
  const __m128 gf = _mm_mul_ps(Floats(g), k);
  const __m128 bf = _mm_mul_ps(Floats(b), k);
  // The largest and smallest component; equal components are equal values.
  const __m128 v = _mm_max_ps(_mm_max_ps(rf, gf), bf);
  const __m128 mn = _mm_min_ps(_mm_min_ps(rf, gf), bf);
  const __m128 zero = _mm_setzero_ps();
  const __m128 range = _mm_sub_ps(v, mn);
  const __m128 s = Select(_mm_cmpneq_ps(v, zero), _mm_div_ps(range, v), zero);
  const __m128 grey = _mm_cmpeq_ps(s, zero);
  // (Greys divide by zero here; their lanes are replaced below.)
  const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), range);
  const __m128 redHue = _mm_mul_ps(_mm_sub_ps(gf, bf), inv);
  const __m128 greenHue = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(bf, rf), inv), _mm_set1_ps(2.0f));
  const __m128 blueHue = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(rf, gf), inv), _mm_set1_ps(4.0f));
  __m128 h = Select(_mm_cmpeq_ps(rf, v), redHue, Select(_mm_cmpeq_ps(gf, v), greenHue, blueHue));
  h = Select(grey, _mm_set1_ps(-1.0f), _mm_mul_ps(h, _mm_set1_ps(60.0f)));

  // HsvToRgb(h + turn, s * factor, v). The hue lies in -60..660.0001, so the
  // wrapping loops run at most once each.
  h = _mm_add_ps(h, turn);
  const __m128 full = _mm_set1_ps(360.0f);
  h = Select(_mm_cmplt_ps(h, zero), _mm_add_ps(h, full), h);
  h = Select(_mm_cmpge_ps(h, full), _mm_sub_ps(h, full), h);
  const __m128 sat = _mm_mul_ps(s, factor);
  const __m128 hh = _mm_mul_ps(h, _mm_set1_ps(0.016666668f));
  const __m128i sector = _mm_cvttps_epi32(hh);
  const __m128 f = _mm_sub_ps(hh, _mm_cvtepi32_ps(sector));
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128i bv = Bytes(v);
  const __m128i bp = Bytes(_mm_mul_ps(_mm_sub_ps(one, sat), v));
  const __m128i bq = Bytes(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(f, sat)), v));
  const __m128i bt = Bytes(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, f), sat)), v));
  // Sector 0, and 6 (a hue just below 360 rounds hh up to exactly 6): v t p.
  __m128i R = bv, G = bt, B = bp;
  auto sectorIs = [&](int n) { return _mm_cmpeq_epi32(sector, _mm_set1_epi32(n)); };
  __m128i m = sectorIs(1);
  R = Select(m, bq, R), G = Select(m, bv, G), B = Select(m, bp, B);
  m = sectorIs(2);
  R = Select(m, bp, R), G = Select(m, bv, G), B = Select(m, bt, B);
  m = sectorIs(3);
  R = Select(m, bp, R), G = Select(m, bq, G), B = Select(m, bv, B);
  m = sectorIs(4);
  R = Select(m, bt, R), G = Select(m, bp, G), B = Select(m, bv, B);
  m = sectorIs(5);
  R = Select(m, bv, R), G = Select(m, bp, G), B = Select(m, bq, B);
  // No saturation: the grey of v.
  const __m128i none = _mm_castps_si128(_mm_cmpeq_ps(sat, zero));
  Store(Select(none, bv, R), r);
  Store(Select(none, bv, G), g);
  Store(Select(none, bv, B), b);
}
#endif

}  // namespace

void LayerSet::ColorHsv(uint8_t layer, uint8_t hue, uint8_t saturation) {
  const int size = width_ * height_;
  const float turn = (static_cast<float>(hue) * 360.0f) * kInv255;
  const float factor = static_cast<float>(saturation) * 0.0078125f;  // S / 128, exact
  uint8_t* r = plane(layer, kRed);
  uint8_t* g = plane(layer, kGreen);
  uint8_t* b = plane(layer, kBlue);
  int i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= size; i += 4) TurnFour(r + i, g + i, b + i, _mm_set1_ps(turn), _mm_set1_ps(factor));
#endif
  for (; i < size; ++i) {
    const Hsv hsv = RgbToHsv(r[i], g[i], b[i]);
    const Rgb8 rgb = HsvToRgb(hsv.h + turn, hsv.s * factor, hsv.v);
    r[i] = rgb.r;
    g[i] = rgb.g;
    b[i] = rgb.b;
  }
}

void LayerSet::ColorMapHsv(uint8_t layer, uint8_t hueLayer, uint8_t hueChannel, uint8_t satLayer,
                           uint8_t satChannel) {
  const int size = width_ * height_;
  uint8_t* r = plane(layer, kRed);
  uint8_t* g = plane(layer, kGreen);
  uint8_t* b = plane(layer, kBlue);
  const uint8_t* hueMap = plane(hueLayer, hueChannel);
  const uint8_t* satMap = plane(satLayer, satChannel);
  int i = 0;
#if defined(__SSE2__)
  // Four pixels at a time; every read of a pixel comes before its writes, as
  // the maps may be planes of this layer.
  const __m128 k = _mm_set1_ps(kInv255);
  for (; i + 4 <= size; i += 4) {
    const __m128 turn = _mm_mul_ps(_mm_mul_ps(Floats(hueMap + i), _mm_set1_ps(360.0f)), k);
    const __m128 factor = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(Floats(satMap + i), k));
    TurnFour(r + i, g + i, b + i, turn, factor);
  }
#endif
  for (; i < size; ++i) {
    // Every read of the pixel comes first: the maps may be planes of this layer.
    const uint8_t r8 = r[i], g8 = g[i], b8 = b[i];
    const float hm = hueMap[i];
    const float sm = satMap[i];
    const float turn = (hm * 360.0f) * kInv255;
    const float factor = 1.0f - sm * kInv255;
    const Hsv hsv = RgbToHsv(r8, g8, b8);
    const Rgb8 rgb = HsvToRgb(hsv.h + turn, hsv.s * factor, hsv.v);
    r[i] = rgb.r;
    g[i] = rgb.g;
    b[i] = rgb.b;
  }
}

}  // namespace qgen
