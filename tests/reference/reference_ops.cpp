/*
 * Plain scalar versions of the layer operations, each writing into the planes of a LayerSet.
 * Generators fill the channels chosen by a mask. Distortions read through SampleWrapped at shifted
 * coordinates into a temporary layer, then copy it back, so every read sees the layer as it was
 * before. Channel, colour and blur operations work per pixel or per window, with a temporary layer
 * where a later read would otherwise see an earlier write. Row and column wrap-around uses & (size
 * - 1) and shifts by widthShift, so these paths need power-of-two widths and heights.
 */
#include "tests/reference/reference_ops.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/rand_generator.h"

namespace qgen::reference {

namespace {

// Distance between a and b on a ring of length n, as the three-way minimum.
int32_t RingDistance(int32_t a, int32_t b, int32_t n) {
  // Example: a = 1, b = 250, n = 256 gives d = 249, wrapped1 = 505 and wrapped2 = 7, so the
  // distance is 7.
  const int32_t d = std::abs(a - b);
  const int32_t wrapped1 = std::abs(b - a + n);
  const int32_t wrapped2 = std::abs(a - b + n);
  const int32_t m = wrapped1 < wrapped2 ? wrapped1 : wrapped2;
  return d < m ? d : m;
}

size_t PlaneSize(const LayerSet& s) {
  return static_cast<size_t>(s.width()) * static_cast<size_t>(s.height());
}

// Copies all four planes at from's size, so to must be at least as large.
void CopyPlanes(Layer& to, const Layer& from) {
  const size_t size = static_cast<size_t>(from.width) * static_cast<size_t>(from.height);
  for (int c = 0; c < 4; ++c) std::memcpy(to.plane(c), from.plane(c), size);
}

// Cubic through four samples, evaluated at t in [0, 1) between p1 and p2.
struct Cubic {
  float p, q, r, s;
  // The coefficients make At(0) = p1 and At(1) = p + q + r + s = p2, so each cubic runs from the
  // second sample to the third.
  static Cubic From(float p0, float p1, float p2, float p3) {
    Cubic k;
    k.p = (p3 - p2) - (p0 - p1);
    k.q = (p0 - p1) - k.p;
    k.r = p2 - p0;
    k.s = p1;
    return k;
  }
  float At(float t) const { return ((p * t + q) * t + r) * t + s; }
};

// The high nibble gives destination channels and the low nibble gives source channels. Each
// destination, in ascending order, takes the next unused source, so with three destinations and
// two sources the third destination gets nothing.
template <typename Pair>
void ForEachPair(uint8_t pairMask, Pair pair) {
  const uint8_t destinations = pairMask >> 4;
  const uint8_t sources = pairMask & 15;
  int s = 0;
  for (int j = 0; j < 4; ++j) {
    if (!HasChannel(destinations, j)) continue;
    while (s < 4 && !HasChannel(sources, s)) ++s;
    if (s == 4) return;
    pair(j, s);
    ++s;
  }
}

}  // namespace

void GenerateSub(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t latticeSize, uint8_t seed) {
  const int n = latticeSize;
  // A lattice size of 0, or one larger than the width or height, leaves the layer untouched.
  if (n == 0) return;
  const int w = s.width(), h = s.height();
  const int cellW = w / n, cellH = h / n;
  if (cellW == 0 || cellH == 0) return;

  std::vector<int> lattice(static_cast<size_t>(n) * n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      lattice[j * n + i] = static_cast<int>((LatticeHash(i, j, seed) + 1.0f) * 128.0f);
  // Indices wrap modulo n, so the cells in the last rows and columns read lattice points from the
  // start and the pattern tiles.
  auto g = [&](int i, int j) { return lattice[(j % n) * n + (i % n)]; };

  Layer& target = s.layer(layer);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      Cubic columns[4];
      for (int k = 0; k < 4; ++k) {
        const int i = c + k;
        // Four vertical cubics through lattice rows r to r+3 are evaluated at t, and a horizontal
        // cubic through those four values gives the pixel. Each cell therefore spans lattice
        // points 1 and 2 of its 4 × 4 block.
        columns[k] = Cubic::From(static_cast<float>(g(i, r)), static_cast<float>(g(i, r + 1)),
                                 static_cast<float>(g(i, r + 2)), static_cast<float>(g(i, r + 3)));
      }
      for (int m = 0; m < cellH; ++m) {
        // t = m·n/h, which is m / cellH when n divides h. For example, with h = 256 and n = 8, t
        // runs 0, 1/32, and so on, up to 31/32.
        const float t = static_cast<float>(m * n) / static_cast<float>(h);
        const Cubic row = Cubic::From(columns[0].At(t), columns[1].At(t), columns[2].At(t),
                                      columns[3].At(t));
        const int y = r * cellH + m;
        for (int a = 0; a < cellW; ++a) {
          const float t2 = static_cast<float>(a * n) / static_cast<float>(w);
          int v = static_cast<int>(row.At(t2));
          v = v < 0 ? 0 : (v > 255 ? 255 : v);
          const int i = y * w + c * cellW + a;
          for (int ch = 0; ch < 4; ++ch)
            if (HasChannel(mask, ch)) target.plane(ch)[i] = static_cast<uint8_t>(v);
        }
      }
    }
  }
}

void GeneratePerlin(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t octaves, uint8_t multiplier,
                    uint8_t seed) {
  const int w = s.width(), h = s.height();
  const float p = static_cast<float>(multiplier) * kInv255;
  // octaves 0 or 1 gives no steps, so every pixel is (0 + 1) × 128 = 128; above 32 the count stays
  // at 31.
  const int steps = octaves < 2 ? 0 : (octaves > 32 ? 31 : octaves - 1);
  Layer& target = s.layer(layer);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Coordinates run 0 to 1 across the layer; doubling them at each step while g doubles gives
      // a 2^k by 2^k hash grid whose indices wrap modulo g.
      float fx = static_cast<float>(x) / static_cast<float>(w - 1);
      float fy = static_cast<float>(y) / static_cast<float>(h - 1);
      float a = 1.0f;
      float sum = 0.0f;
      int64_t g = 1;
      for (int k = 0; k < steps; ++k) {
        // Each octave's weight is the previous weight times multiplier/255, so with multiplier 160
        // the first octave weighs about 0.63.
        a = a * p;
        g = 2 * g;
        fx = 2.0f * fx;
        fy = 2.0f * fy;
        const int64_t ix = static_cast<int64_t>(fx);
        const int64_t iy = static_cast<int64_t>(fy);
        const float u = fx - static_cast<float>(ix);
        const float v = fy - static_cast<float>(iy);
        const int32_t x0 = static_cast<int32_t>(ix % g);
        const int32_t x1 = static_cast<int32_t>((ix + 1) % g);
        const int32_t y0 = static_cast<int32_t>(iy % g);
        const int32_t y1 = static_cast<int32_t>((iy + 1) % g);
        const float h00 = LatticeHash(x0, y0, seed);
        const float h10 = LatticeHash(x1, y0, seed);
        const float h01 = LatticeHash(x0, y1, seed);
        const float h11 = LatticeHash(x1, y1, seed);
        // Bilinear blend of the four corner hashes, with u across and v down.
        const float top = h11 * u + (1.0f - u) * h01;
        const float bottom = (1.0f - u) * h00 + h10 * u;
        sum = sum + (top * v + bottom * (1.0f - v)) * a;
      }
      int value = static_cast<int>((sum + 1.0f) * 128.0f);
      value = value < 0 ? 0 : (value > 255 ? 255 : value);
      const int i = y * w + x;
      for (int c = 0; c < 4; ++c)
        if (HasChannel(mask, c)) target.plane(c)[i] = static_cast<uint8_t>(value);
    }
  }
}

void GenerateCells(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t points, uint8_t strength,
                   uint8_t seed) {
  const int w = s.width(), h = s.height();
  RandGenerator random;
  random.srand(seed);
  // Four points per unit of the points operand, drawn x then y from the seeded generator; changing
  // that order changes the pattern.
  const int count = 4 * points;
  std::vector<int32_t> px(count), py(count);
  for (int i = 0; i < count; ++i) {
    px[i] = random.rand() % w;
    py[i] = random.rand() % h;
  }
  const float scale = static_cast<float>(strength) * 0.125f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // With no points this start value stays, and its square root, about 4096, clamps to 255
      // unless strength is 0.
      int32_t best = 16776960;
      for (int i = 0; i < count; ++i) {
        // Squared distance on a torus, so points near one edge also count as near to pixels at the
        // opposite edge.
        const int32_t dx = RingDistance(x, px[i], w);
        const int32_t dy = RingDistance(y, py[i], h);
        const int32_t d2 = dx * dx + dy * dy;
        if (d2 < best) best = d2;
      }
      // The scale is strength / 8, so strength 8 makes a pixel's value its distance to the nearest
      // point, in pixels.
      int value = static_cast<int>(std::sqrt(static_cast<float>(best)) * scale);
      if (value > 255) value = 255;
      for (int c = 0; c < 4; ++c)
        if (HasChannel(mask, c)) s.plane(layer, c)[y * w + x] = static_cast<uint8_t>(value);
    }
  }
}

void DistortSine(LayerSet& s, uint8_t layer, uint8_t amplitudeX, uint8_t amplitudeY,
                 uint8_t okresX, uint8_t okresY) {
  const int w = s.width(), h = s.height();
  Layer& target = s.layer(layer);
  Layer temp;
  AllocateLayer(temp, w, h);
  const float ax = static_cast<float>(amplitudeX) * kInv255 * static_cast<float>(w);
  const float ay = static_cast<float>(amplitudeY) * kInv255 * static_cast<float>(h);
  // stepX = 256 / w spreads one table period across the layer; with w = 256 and okresX = 1, the
  // index u equals y.
  const int stepX = 256 / w, stepY = 256 / h;
  for (int y = 0; y < h; ++y) {
    // The horizontal shift depends only on the row, through the sine table, and the vertical shift
    // depends only on the column, through the cosine table. The amplitudes are scaled to
    // amplitude/255 of the layer's size.
    const int u = (okresX * y * stepX) & 255;
    const float sx0 = ax * s.sine()[u];
    for (int x = 0; x < w; ++x) {
      const int v = (okresY * x * stepY) & 255;
      const float sx = sx0 + static_cast<float>(x);
      const float sy = ay * s.cosine()[v] + static_cast<float>(y);
      const int i = y * w + x;
      for (int c = 0; c < 4; ++c)
        temp.plane(c)[i] = static_cast<uint8_t>(s.SampleWrapped(target, c, sx, sy));
    }
  }
  CopyPlanes(target, temp);
  ReleaseLayer(temp);
}

void DistortTwirl(LayerSet& s, uint8_t layer, uint8_t radius, uint8_t angle) {
  const int w = s.width(), h = s.height();
  const int cx = w / 2, cy = h / 2;
  const int r = static_cast<int>(static_cast<float>(radius) * kInv255 *
                                 static_cast<float>((w < h ? w : h) / 2));
  if (r == 0) return;
  Layer& target = s.layer(layer);
  Layer source;
  AllocateLayer(source, w, h);
  // The target is overwritten pixel by pixel while still being sampled, so reads come from this
  // copy.
  CopyPlanes(source, target);
  const float rf = static_cast<float>(r);
  // sc = 4 − angle/32: angle 128 gives sc = 0, q becomes infinite and theta is 0, so nothing
  // turns; angles above 128 turn the other way. At angle 0, the centre turns by r / (r/4) × 2π =
  // 8π.
  const float sc = 4.0f - static_cast<float>(angle) * 0.03125f;
  const float q = rf / sc;
  for (int y = 0; y < h; ++y) {
    const int dy = y - cy;
    for (int x = 0; x < w; ++x) {
      const int dx = x - cx;
      const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
      float f = 0.0f;
      // Inside the radius the turn falls off as (r − d)² / r, and outside it f stays 0, so the
      // pixel samples itself.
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
        target.plane(c)[i] = static_cast<uint8_t>(s.SampleWrapped(source, c, sx, sy));
    }
  }
  ReleaseLayer(source);
}

void DistortMap(LayerSet& s, uint8_t layer, uint8_t mapX, uint8_t strengthX, uint8_t mapY,
                uint8_t strengthY, uint8_t mapChannels) {
  const int w = s.width(), h = s.height();
  Layer& target = s.layer(layer);
  Layer temp;
  AllocateLayer(temp, w, h);
  const float kx = static_cast<float>(strengthX) * kInv255;
  const float ky = static_cast<float>(strengthY) * kInv255;
  // The low nibble of mapChannels picks the X map's channel and the high nibble picks the Y map's.
  // The maps may be the target layer, because the target is only overwritten after every read.
  const uint8_t* xs = s.plane(mapX, mapChannels & 15);
  const uint8_t* ys = s.plane(mapY, mapChannels >> 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      // A map value of 128 leaves the pixel in place; 255 with strength 255 shifts it by 127
      // pixels.
      const float sx = static_cast<float>(xs[i] - 128) * kx + static_cast<float>(x);
      const float sy = static_cast<float>(ys[i] - 128) * ky + static_cast<float>(y);
      for (int c = 0; c < 4; ++c)
        temp.plane(c)[i] = static_cast<uint8_t>(s.SampleWrapped(target, c, sx, sy));
    }
  }
  CopyPlanes(target, temp);
  ReleaseLayer(temp);
}

void MulChannels(LayerSet& s, uint8_t destination, uint8_t source, uint8_t pairMask) {
  const int size = static_cast<int>(PlaneSize(s));
  ForEachPair(pairMask, [&](int j, int i) {
    uint8_t* d = s.plane(destination, j);
    const uint8_t* src = s.plane(source, i);
    // The product is divided by 256, so 255 × 255 gives 254, not 255.
    for (int p = 0; p < size; ++p) d[p] = static_cast<uint8_t>((d[p] * src[p]) >> 8);
  });
}

void AddChannels(LayerSet& s, uint8_t destination, uint8_t source, uint8_t pairMask) {
  const int size = static_cast<int>(PlaneSize(s));
  ForEachPair(pairMask, [&](int j, int i) {
    uint8_t* d = s.plane(destination, j);
    const uint8_t* src = s.plane(source, i);
    for (int p = 0; p < size; ++p) {
      // The sum saturates at 255 rather than wrapping.
      const int sum = d[p] + src[p];
      d[p] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    }
  });
}

void ShadeLayer(LayerSet& s, uint8_t destination, uint8_t source, uint8_t channel) {
  const int size = static_cast<int>(PlaneSize(s));
  const uint8_t* factor = s.plane(source, channel);
  uint8_t* planes[3] = {s.plane(destination, kRed), s.plane(destination, kGreen),
                        s.plane(destination, kBlue)};
  for (int p = 0; p < size; ++p) {
    const int e = factor[p];
    for (uint8_t* d : planes) {
      const int v = d[p];
      // A factor of 128 or less darkens, with 128 leaving the pixel as is; above 128 the pixel
      // moves toward 255, so v = 0 with e = 255 gives 253. Alpha is not touched.
      d[p] = static_cast<uint8_t>(e <= 128 ? (v * e) >> 7 : v + (((255 - v) * (e - 128)) >> 7));
    }
  }
}

void ColorSinus(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t okres) {
  const int size = static_cast<int>(PlaneSize(s));
  for (int c = 0; c < 4; ++c) {
    if (!HasChannel(mask, c)) continue;
    uint8_t* p = s.plane(layer, c);
    for (int i = 0; i < size; ++i) {
      // The cosine table is indexed by the pixel times okres, wrapped to 0–255.
      const float value = s.cosine()[(p[i] * okres) & 255] * 127.0f + 128.0f;
      p[i] = static_cast<uint8_t>(static_cast<int>(value));
    }
  }
}

void ColorScale(LayerSet& s, uint8_t layer, uint8_t mask, int16_t low, int16_t high) {
  const int size = static_cast<int>(PlaneSize(s));
  for (int c = 0; c < 4; ++c) {
    if (!HasChannel(mask, c)) continue;
    uint8_t* p = s.plane(layer, c);
    for (int i = 0; i < size; ++i) {
      const int32_t v = p[i];
      // A linear map from low at v = 0 to high at v = 255, scaled by 1/256. With low = −5000 and
      // high = 5000, v = 128 gives 5000 >> 8 = 19, and v = 0 gives −4981, which clamps to 0.
      int32_t t = ((255 - v) * low + v * high) >> 8;
      t = t < 0 ? 0 : (t > 255 ? 255 : t);
      p[i] = static_cast<uint8_t>(t);
    }
  }
}

void ColorEmboss(LayerSet& s, uint8_t layer, uint8_t emboss) {
  const int w = s.width(), h = s.height();
  // emboss 128 makes k = 0, so red, green and blue all become a flat 128; alpha is not touched.
  const float k = static_cast<float>(emboss - 128) / 64.0f;
  Layer temporary;
  AllocateLayer(temporary, w, h);
  uint8_t* out = temporary.plane(0);
  for (int c = 0; c < 3; ++c) {
    const uint8_t* p = s.plane(layer, c);
    for (int y = 0; y < h; ++y) {
      const uint8_t* up = p + ((y - 1) & (h - 1)) * w;
      const uint8_t* mid = p + y * w;
      const uint8_t* down = p + ((y + 1) & (h - 1)) * w;
      for (int x = 0; x < w; ++x) {
        const int xl = (x - 1) & (w - 1);
        const int xr = (x + 1) & (w - 1);
        // Right column minus left column of the 3 × 3 neighbourhood, a horizontal gradient.
        const int sum = (up[xr] + mid[xr] + down[xr]) - (up[xl] + mid[xl] + down[xl]);
        int value = 128 + static_cast<int>(static_cast<float>(sum) * k);
        value = value < 0 ? 0 : (value > 255 ? 255 : value);
        out[y * w + x] = static_cast<uint8_t>(value);
      }
    }
    // The single temporary plane is copied back per channel before it is reused for the next one.
    std::memcpy(s.plane(layer, c), out, static_cast<size_t>(w) * static_cast<size_t>(h));
  }
  ReleaseLayer(temporary);
}

void ColorizeLayer(LayerSet& s, uint8_t layer, uint8_t channel, uint8_t r1, uint8_t g1,
                   uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2) {
  const int size = static_cast<int>(PlaneSize(s));
  // The driver may be one of the red, green or blue planes, since each pixel's driver value is
  // read before that pixel is written.
  const uint8_t* driver = s.plane(layer, channel);
  uint8_t* r = s.plane(layer, kRed);
  uint8_t* g = s.plane(layer, kGreen);
  uint8_t* b = s.plane(layer, kBlue);
  for (int i = 0; i < size; ++i) {
    const int v = driver[i];
    const int u = 255 - v;
    // Blends colour 1 at v = 0 toward colour 2 at v = 255, with a shift by 8, so a component of
    // 255 comes out as 254 at the ends.
    r[i] = static_cast<uint8_t>((u * r1 + v * r2) >> 8);
    g[i] = static_cast<uint8_t>((u * g1 + v * g2) >> 8);
    b[i] = static_cast<uint8_t>((u * b1 + v * b2) >> 8);
  }
}

void ColorHsv(LayerSet& s, uint8_t layer, uint8_t hue, uint8_t saturation) {
  const int size = static_cast<int>(PlaneSize(s));
  // hue maps 0–255 onto 0–360 degrees of turn; saturation is divided by 128, so 128 keeps the
  // saturation and 255 nearly doubles it.
  const float turn = (static_cast<float>(hue) * 360.0f) * kInv255;
  const float factor = static_cast<float>(saturation) * 0.0078125f;
  uint8_t* r = s.plane(layer, kRed);
  uint8_t* g = s.plane(layer, kGreen);
  uint8_t* b = s.plane(layer, kBlue);
  for (int i = 0; i < size; ++i) {
    const Hsv hsv = RgbToHsv(r[i], g[i], b[i]);
    const Rgb8 rgb = HsvToRgb(hsv.h + turn, hsv.s * factor, hsv.v);
    r[i] = rgb.r;
    g[i] = rgb.g;
    b[i] = rgb.b;
  }
}

void ColorMapHsv(LayerSet& s, uint8_t layer, uint8_t hueLayer, uint8_t hueChannel,
                 uint8_t satLayer, uint8_t satChannel) {
  const int size = static_cast<int>(PlaneSize(s));
  uint8_t* r = s.plane(layer, kRed);
  uint8_t* g = s.plane(layer, kGreen);
  uint8_t* b = s.plane(layer, kBlue);
  const uint8_t* hueMap = s.plane(hueLayer, hueChannel);
  const uint8_t* satMap = s.plane(satLayer, satChannel);
  for (int i = 0; i < size; ++i) {
    const uint8_t r8 = r[i], g8 = g[i], b8 = b[i];
    const float hm = hueMap[i];
    const float sm = satMap[i];
    const float turn = (hm * 360.0f) * kInv255;
    // A saturation map value of 0 keeps the saturation and 255 removes it; the hue map turns the
    // hue by up to 360 degrees.
    const float factor = 1.0f - sm * kInv255;
    const Hsv hsv = RgbToHsv(r8, g8, b8);
    const Rgb8 rgb = HsvToRgb(hsv.h + turn, hsv.s * factor, hsv.v);
    r[i] = rgb.r;
    g[i] = rgb.g;
    b[i] = rgb.b;
  }
}

void BlurNormal(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations) {
  const int w = s.width(), h = s.height();
  const size_t size = PlaneSize(s);
  Layer& target = s.layer(layer);
  Layer temp;
  AllocateLayer(temp, w, h);
  const int c = radius;
  // A box of (2c + 1)² samples; radius 0 gives a count of 1 and copies the plane unchanged. The
  // integer division truncates.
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
            // Row offsets shift by widthShift, so the width must be 1 << widthShift.
            const uint8_t* row = from + (((y + k) & (h - 1)) << s.widthShift());
            for (int j = -c; j <= c; ++j) sum += row[(x + j) & (w - 1)];
          }
          to[y * w + x] = static_cast<uint8_t>(sum / count);
        }
      }
      // Each channel is written back before the next iteration, so repeated iterations blur what
      // the last one left.
      std::memcpy(target.plane(ch), to, size);
    }
  }
  ReleaseLayer(temp);
}

void BlurMedian(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations) {
  const int w = s.width(), h = s.height();
  const size_t size = PlaneSize(s);
  Layer& target = s.layer(layer);
  Layer temp;
  AllocateLayer(temp, w, h);
  const int c = radius;
  // rank is half the window, rounded down; for radius 1 that is 4 of 9, so the result is the 4th
  // smallest value.
  const int rank = (2 * c + 1) * (2 * c + 1) / 2;
  for (int t = 0; t < iterations; ++t) {
    for (int ch = 0; ch < 4; ++ch) {
      if (!HasChannel(mask, ch)) continue;
      const uint8_t* from = target.plane(ch);
      uint8_t* to = temp.plane(ch);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          int value = 255;
          // With radius 0, rank is 0 and every pixel in the selected channels becomes 255.
          if (rank > 0) {
            int histogram[256] = {};
            for (int k = -c; k <= c; ++k) {
              const uint8_t* row = from + (((y + k) & (h - 1)) << s.widthShift());
              for (int j = -c; j <= c; ++j) ++histogram[row[(x + j) & (w - 1)]];
            }
            int below = 0;
            // Finds the smallest value whose running count reaches rank, stopping at 255.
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

void BlurDirect(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t source,
                uint8_t distanceAndChannel) {
  const int w = s.width(), h = s.height();
  const size_t size = PlaneSize(s);
  Layer& target = s.layer(layer);
  Layer temp;
  AllocateLayer(temp, w, h);
  // The top six bits give the sample count and the low two bits pick the source layer's channel,
  // which holds each pixel's direction as an index into the sine and cosine tables.
  const int n = distanceAndChannel >> 2;
  const uint8_t* directions = s.plane(source, distanceAndChannel & 3);
  const float f = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  for (int ch = 0; ch < 4 && n > 0; ++ch) {
    if (!HasChannel(mask, ch)) continue;
    const uint8_t* from = target.plane(ch);
    uint8_t* to = temp.plane(ch);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int p = y * w + x;
        const float sx = s.sine()[directions[p]];
        const float sy = s.cosine()[directions[p]];
        int sum = 0;
        // Averages n samples along the direction, starting at the pixel itself; the casts truncate
        // coordinates toward zero before they wrap.
        for (int k = 0; k < n; ++k) {
          const int col = static_cast<int>(static_cast<float>(x) + static_cast<float>(k) * sx);
          const int row = static_cast<int>(static_cast<float>(y) + static_cast<float>(k) * sy);
          sum += from[((row & (h - 1)) << s.widthShift()) + (col & (w - 1))];
        }
        to[p] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(sum) * f));
      }
    }
  }
  for (int ch = 0; ch < 4; ++ch) std::memcpy(target.plane(ch), temp.plane(ch), size);
  ReleaseLayer(temp);
}

}  // namespace qgen::reference
