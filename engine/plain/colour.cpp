// layer/mul, add, copy, shade and color/sinus, scale, emboss, hsv, map_hsv,
// colorize: pixel by pixel, in place.
#include <cstring>

#include "engine/plain/plain_ops.h"

namespace qgen::plain {
namespace {

int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct Hsv {
  float h, s, v;
};

Hsv RgbToHsv(int red, int green, int blue) {
  const float r = static_cast<float>(red) * kInv255;
  const float g = static_cast<float>(green) * kInv255;
  const float b = static_cast<float>(blue) * kInv255;
  const float rgMax = r > g ? r : g, rgMin = r < g ? r : g;
  const float v = rgMax > b ? rgMax : b, low = rgMin < b ? rgMin : b;
  const float s = v != 0 ? (v - low) / v : 0;
  if (s == 0) return {-1, 0, v};  // a grey has no hue
  const float inv = 1 / (v - low);
  float h;
  if (r == v)
    h = (g - b) * inv;
  else if (g == v)
    h = (b - r) * inv + 2;
  else
    h = (r - g) * inv + 4;
  return {h * 60, s, v};
}

void HsvToRgb(float h, float s, float v, uint8_t* r, uint8_t* g, uint8_t* b) {
  while (h < 0) h += 360;
  while (h >= 360) h -= 360;
  float rgb[3] = {v, v, v};
  if (s != 0) {
    const float hh = h * 0.016666668f;
    int sector = static_cast<int>(hh);
    const float f = hh - static_cast<float>(sector);
    const float p = (1 - s) * v, q = (1 - f * s) * v, t = (1 - (1 - f) * s) * v;
    // A hue just below 360 makes sector 6, which is sector 0 again.
    if (sector == 6) sector = 0;
    const float bySector[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    for (int c = 0; c < 3; ++c) rgb[c] = bySector[sector][c];
  }
  *r = static_cast<uint8_t>(ClampByte(static_cast<int>(rgb[0] * 255)));
  *g = static_cast<uint8_t>(ClampByte(static_cast<int>(rgb[1] * 255)));
  *b = static_cast<uint8_t>(ClampByte(static_cast<int>(rgb[2] * 255)));
}

// Turns the hue of pixel i of the layer and scales its saturation.
void TurnHue(PlainLayers& s, int layer, size_t i, float turn, float factor) {
  uint8_t* r = s.plane(layer, 0) + i;
  uint8_t* g = s.plane(layer, 1) + i;
  uint8_t* b = s.plane(layer, 2) + i;
  const Hsv hsv = RgbToHsv(*r, *g, *b);
  HsvToRgb(hsv.h + turn, hsv.s * factor, hsv.v, r, g, b);
}

}  // namespace

void CombineChannels(PlainLayers& s, Combine how, int destination, int source, int pairMask) {
  // The k-th destination channel of the high nibble takes the k-th source
  // channel of the low nibble, each pair over the whole plane in turn.
  int next = 0;
  for (int j = 0; j < 4; ++j) {
    if (!((pairMask >> (4 + j)) & 1)) continue;
    int i = next;
    while (i < 4 && !((pairMask >> i) & 1)) ++i;
    if (i == 4) return;
    uint8_t* d = s.plane(destination, j);
    const uint8_t* from = s.plane(source, i);
    for (size_t p = 0; p < s.planeSize; ++p) {
      const int v = how == Combine::Mul ? (d[p] * from[p]) >> 8
                    : how == Combine::Add ? d[p] + from[p]
                                          : from[p];
      d[p] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    next = i + 1;
  }
}

void ShadeLayer(PlainLayers& s, int destination, int source, int channel) {
  const uint8_t* shade = s.plane(source, channel);
  for (size_t p = 0; p < s.planeSize; ++p) {
    const int e = shade[p];  // read before the pixel changes: it may be one of its channels
    for (int c = 0; c < 3; ++c) {
      uint8_t& v = s.plane(destination, c)[p];
      v = static_cast<uint8_t>(e <= 128 ? (v * e) >> 7 : v + (((255 - v) * (e - 128)) >> 7));
    }
  }
}

void ColorSinus(PlainLayers& s, int layer, int mask, int period) {
  for (int c = 0; c < 4; ++c) {
    if (!((mask >> c) & 1)) continue;
    uint8_t* p = s.plane(layer, c);
    for (size_t i = 0; i < s.planeSize; ++i)
      p[i] = static_cast<uint8_t>(static_cast<int>(s.cosine[(p[i] * period) & 255] * 127 + 128));
  }
}

void ColorScale(PlainLayers& s, int layer, int mask, int low, int high) {
  for (int c = 0; c < 4; ++c) {
    if (!((mask >> c) & 1)) continue;
    uint8_t* p = s.plane(layer, c);
    for (size_t i = 0; i < s.planeSize; ++i)
      p[i] = static_cast<uint8_t>(ClampByte(((255 - p[i]) * low + p[i] * high) >> 8));
  }
}

void ColorEmboss(PlainLayers& s, int layer, int emboss) {
  const float k = static_cast<float>(emboss - 128) / 64;
  const int w = s.width, h = s.height;
  uint8_t* relief = s.plane(kScratch, 0);
  for (int c = 0; c < 3; ++c) {
    const uint8_t* p = s.plane(layer, c);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The right neighbour column minus the left one, over three rows.
        const int left = (x - 1) & (w - 1), right = (x + 1) & (w - 1);
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          const uint8_t* row = p + ((y + dy) & (h - 1)) * w;
          sum += row[right] - row[left];
        }
        relief[y * w + x] = static_cast<uint8_t>(ClampByte(128 + static_cast<int>(static_cast<float>(sum) * k)));
      }
    std::memcpy(s.plane(layer, c), relief, s.planeSize);
  }
}

void ColorHsv(PlainLayers& s, int layer, int hue, int saturation) {
  const float turn = static_cast<float>(hue * 360) * kInv255;
  const float factor = static_cast<float>(saturation) * 0.0078125f;
  for (size_t i = 0; i < s.planeSize; ++i) TurnHue(s, layer, i, turn, factor);
}

void ColorMapHsv(PlainLayers& s, int layer, int hueLayer, int hueChannel, int satLayer,
                 int satChannel) {
  for (size_t i = 0; i < s.planeSize; ++i) {
    // The maps may be channels of the layer itself: read before the change.
    const int hm = s.plane(hueLayer, hueChannel)[i], sm = s.plane(satLayer, satChannel)[i];
    TurnHue(s, layer, i, static_cast<float>(hm * 360) * kInv255,
            1 - static_cast<float>(sm) * kInv255);
  }
}

void ColorizeLayer(PlainLayers& s, int layer, int channel, const uint8_t colours[6]) {
  const uint8_t* driving = s.plane(layer, channel);
  for (size_t i = 0; i < s.planeSize; ++i) {
    const int v = driving[i];  // read once: it may be R, G or B itself
    for (int c = 0; c < 3; ++c)
      s.plane(layer, c)[i] = static_cast<uint8_t>(((255 - v) * colours[c] + v * colours[c + 3]) >> 8);
  }
}

}  // namespace qgen::plain
