// create/envirotment, sub, sine, clear, perlin and cells.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/plain/plain_ops.h"

namespace qgen::plain {
namespace {

// Writes v to pixel i of each channel of the mask.
void Put(PlainLayers& s, int layer, int mask, size_t i, int v) {
  for (int c = 0; c < 4; ++c)
    if ((mask >> c) & 1) s.plane(layer, c)[i] = static_cast<uint8_t>(v);
}

int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The cubic through p0..p3 that runs from p1 at 0 to p2 at 1.
void CubicCoefficients(const float p[4], float k[4]) {
  k[0] = (p[3] - p[2]) - (p[0] - p[1]);
  k[1] = (p[0] - p[1]) - k[0];
  k[2] = p[2] - p[0];
  k[3] = p[1];
}

float Cubic(const float k[4], float t) { return ((k[0] * t + k[1]) * t + k[2]) * t + k[3]; }

}  // namespace

void GenerateEnvirotment(PlainLayers& s, int layer, int mask, int size) {
  const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
  const float r = static_cast<float>(size) * kInv255 * w * 0.5f;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const float dx = (static_cast<float>(x) - w * 0.5f) / r;
      const float dy = (static_cast<float>(y) - h * 0.5f) / r;
      float v = 1 - std::sqrt(dx * dx + dy * dy);
      if (!(v >= 0)) v = 0;  // also when r is 0 and v is not a number
      Put(s, layer, mask, static_cast<size_t>(y) * s.width + x, static_cast<int>(v * 255));
    }
}

void GenerateSub(PlainLayers& s, int layer, int mask, int n, int seed) {
  if (n == 0) return;
  const int cellWidth = s.width / n, cellHeight = s.height / n;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // Vertical cubics through four lattice columns, from lattice row r + 1
      // to r + 2; the cell's pixel rows blend them horizontally.
      float columns[4][4];
      for (int k = 0; k < 4; ++k) {
        float p[4];
        for (int m = 0; m < 4; ++m)
          p[m] = static_cast<float>(static_cast<int>(
              (LatticeHash((c + k) % n, (r + m) % n, seed) + 1) * 128));
        CubicCoefficients(p, columns[k]);
      }
      for (int m = 0; m < cellHeight; ++m) {
        const float t = static_cast<float>(m * n) / static_cast<float>(s.height);
        float v[4], row[4];
        for (int k = 0; k < 4; ++k) v[k] = Cubic(columns[k], t);
        CubicCoefficients(v, row);
        for (int a = 0; a < cellWidth; ++a) {
          const float u = static_cast<float>(a * n) / static_cast<float>(s.width);
          const size_t i = static_cast<size_t>(r * cellHeight + m) * s.width + c * cellWidth + a;
          Put(s, layer, mask, i, ClampByte(static_cast<int>(Cubic(row, u))));
        }
      }
    }
}

void GenerateSine(PlainLayers& s, int layer, int mask, int periodsX, int periodsY) {
  const int stepX = 256 / s.width, stepY = 256 / s.height;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const float v = s.sine[(periodsY * y * stepY) & 255] + s.sine[(periodsX * x * stepX) & 255];
      Put(s, layer, mask, static_cast<size_t>(y) * s.width + x, static_cast<int>(v * 63.5f + 127));
    }
}

void ClearLayer(PlainLayers& s, int layer) { std::memset(s.plane(layer, 0), 0, 4 * s.planeSize); }

void GeneratePerlin(PlainLayers& s, int layer, int mask, int octaves, int multiplier, int seed) {
  const float p = static_cast<float>(multiplier) * kInv255;
  // From 32 octaves on the lattice would pass 2^31 columns: 31 doublings at
  // most, in 64-bit lattice coordinates.
  const int steps = octaves < 2 ? 0 : (octaves > 32 ? 31 : octaves - 1);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      float fx = static_cast<float>(x) / static_cast<float>(s.width - 1);
      float fy = static_cast<float>(y) / static_cast<float>(s.height - 1);
      float a = 1, sum = 0;
      int64_t g = 1;
      for (int step = 0; step < steps; ++step) {
        a = a * p;
        g = 2 * g;
        fx = 2 * fx;
        fy = 2 * fy;
        const int64_t ix = static_cast<int64_t>(fx), iy = static_cast<int64_t>(fy);
        const float u = fx - static_cast<float>(ix), v = fy - static_cast<float>(iy);
        const int32_t x0 = static_cast<int32_t>(ix % g), x1 = static_cast<int32_t>((ix + 1) % g);
        const int32_t y0 = static_cast<int32_t>(iy % g), y1 = static_cast<int32_t>((iy + 1) % g);
        const float top = LatticeHash(x1, y1, seed) * u + (1 - u) * LatticeHash(x0, y1, seed);
        const float bottom = (1 - u) * LatticeHash(x0, y0, seed) + LatticeHash(x1, y0, seed) * u;
        sum = sum + (top * v + bottom * (1 - v)) * a;
      }
      Put(s, layer, mask, static_cast<size_t>(y) * s.width + x,
          ClampByte(static_cast<int>((sum + 1) * 128)));
    }
}

void GenerateCells(PlainLayers& s, int layer, int mask, int points, int strength, int seed) {
  // The points come from the runtime library's rand(), seeded afresh.
  uint32_t state = static_cast<uint32_t>(seed);
  auto rand = [&state] {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  };
  const int count = 4 * points;
  for (int i = 0; i < count; ++i) {
    s.pointX[i] = rand() % s.width;
    s.pointY[i] = rand() % s.height;
  }
  const float scale = static_cast<float>(strength) * 0.125f;
  // Row by row: the nearest squared distance of each pixel of the row, in
  // the column sums' buffer.
  int32_t* best = s.sums;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) best[x] = 0xFFFF00;
    for (int i = 0; i < count; ++i) {
      // Distances around the ring: the shorter way, directly or across an edge.
      int dy = std::abs(y - s.pointY[i]);
      dy = std::min(dy, s.height - dy);
      for (int x = 0; x < s.width; ++x) {
        int dx = std::abs(x - s.pointX[i]);
        dx = std::min(dx, s.width - dx);
        best[x] = std::min(best[x], dx * dx + dy * dy);
      }
    }
    for (int x = 0; x < s.width; ++x) {
      const int v = static_cast<int>(std::sqrt(static_cast<float>(best[x])) * scale);
      Put(s, layer, mask, static_cast<size_t>(y) * s.width + x, v > 255 ? 255 : v);
    }
  }
}

}  // namespace qgen::plain
