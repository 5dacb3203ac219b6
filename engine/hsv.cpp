// color/hsv and color/map_hsv, with the RGB <-> HSV conversions.
#include "engine/layer_set.h"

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

void LayerSet::ColorHsv(uint8_t layer, uint8_t hue, uint8_t saturation) {
  const int size = width_ * height_;
  const float turn = (static_cast<float>(hue) * 360.0f) * kInv255;
  const float factor = static_cast<float>(saturation) * 0.0078125f;  // S / 128, exact
  uint8_t* r = plane(layer, kRed);
  uint8_t* g = plane(layer, kGreen);
  uint8_t* b = plane(layer, kBlue);
  for (int i = 0; i < size; ++i) {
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
  for (int i = 0; i < size; ++i) {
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
