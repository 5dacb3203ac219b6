// create/cells: distance to the nearest of a set of random points, on a torus.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/layer_set.h"
#include "engine/rand_generator.h"

namespace qgen {

namespace {

constexpr int32_t kNoPoint = -1;

// For every pixel of a w x h torus, the exact squared distance to the
// nearest point. The classic two-pass squared distance transform: first the
// distance along each column to the nearest point in that column, then along
// each row the lower envelope of the parabolas (x - c)^2 + g(c). Everything
// that decides a value is integer, so the minimum is the one a scan of all
// points finds.
void NearestSquaredDistances(const int32_t* px, const int32_t* py, int count, int w, int h,
                             std::vector<int32_t>& best) {
  // Column pass: g[c * h + y] = squared distance along column c, or kNoPoint.
  std::vector<int32_t> g(static_cast<size_t>(w) * h, kNoPoint);
  std::vector<uint8_t> marked(static_cast<size_t>(w) * h, 0);
  std::vector<uint8_t> columnUsed(w, 0);
  for (int i = 0; i < count; ++i) {
    marked[px[i] * h + py[i]] = 1;
    columnUsed[px[i]] = 1;
  }
  std::vector<int32_t> distance(h);
  for (int c = 0; c < w; ++c) {
    if (!columnUsed[c]) continue;
    const uint8_t* m = &marked[static_cast<size_t>(c) * h];
    // Two laps each way cover the wrap-around.
    std::fill(distance.begin(), distance.end(), h);
    int last = -1;
    for (int i = 0; i < 2 * h; ++i) {
      const int y = i % h;
      if (m[y]) last = i;
      if (last >= 0 && i - last < distance[y]) distance[y] = i - last;
    }
    int next = -1;
    for (int i = 2 * h - 1; i >= 0; --i) {
      const int y = i % h;
      if (m[y]) next = i;
      if (next >= 0 && next - i < distance[y]) distance[y] = next - i;
    }
    for (int y = 0; y < h; ++y) g[static_cast<size_t>(c) * h + y] = distance[y] * distance[y];
  }

  // Row pass. A column's parabola is also placed one width to the left or
  // right where that copy is nearer to some pixel of the row, so that the
  // envelope sees the wrapped distances: positions -w/2 .. 3w/2.
  struct Parabola {
    int32_t position;
    int32_t value;
  };
  // A crossing point as the fraction numerator / denominator (denominator > 0).
  struct Crossing {
    int64_t numerator;
    int64_t denominator;
  };
  std::vector<Parabola> parabolas(2 * w);
  std::vector<int32_t> hull(2 * w);
  std::vector<Crossing> from(2 * w + 1);
  for (int y = 0; y < h; ++y) {
    int n = 0;
    auto add = [&](int position, int c) {
      const int32_t gy = g[static_cast<size_t>(c) * h + y];
      if (gy != kNoPoint) parabolas[n++] = {position, gy};
    };
    for (int c = w / 2; c < w; ++c) add(c - w, c);
    for (int c = 0; c < w; ++c) add(c, c);
    for (int c = 0; c < w / 2; ++c) add(c + w, c);

    // Where parabolas p and q (p left of q) cross, exactly, in integers.
    auto crossing = [&](int p, int q) {
      const Parabola& a = parabolas[p];
      const Parabola& b = parabolas[q];
      return Crossing{b.value + int64_t{b.position} * b.position - a.value -
                          int64_t{a.position} * a.position,
                      2 * int64_t{b.position - a.position}};
    };
    auto notAfter = [](const Crossing& a, const Crossing& b) {
      return a.numerator * b.denominator <= b.numerator * a.denominator;
    };
    int top = 0;
    hull[0] = 0;
    for (int q = 1; q < n; ++q) {
      Crossing s = crossing(hull[top], q);
      while (top > 0 && notAfter(s, from[top])) {
        --top;
        s = crossing(hull[top], q);
      }
      ++top;
      hull[top] = q;
      from[top] = s;
    }
    int k = 0;
    for (int x = 0; x < w; ++x) {
      // Move on while the next parabola starts at or before x.
      while (k < top && from[k + 1].numerator <= x * from[k + 1].denominator) ++k;
      const int32_t d = x - parabolas[hull[k]].position;
      best[static_cast<size_t>(y) * w + x] = d * d + parabolas[hull[k]].value;
    }
  }
}

}  // namespace

void LayerSet::GenerateCells(uint8_t layer, uint8_t mask, uint8_t points, uint8_t strength,
                             uint8_t seed) {
  const int w = width_, h = height_;
  // Reseeded on every call, so a record gives the same points whatever ran before it.
  RandGenerator random;
  random.srand(seed);
  // At most 4 x 255 points.
  constexpr int kMaxPoints = 4 * 255;
  int32_t px[kMaxPoints];
  int32_t py[kMaxPoints];
  const int count = 4 * points;
  for (int i = 0; i < count; ++i) {
    px[i] = random.rand() % w;  // x before y for each point
    py[i] = random.rand() % h;
  }

  // Without points every pixel keeps the starting distance 0xFFFF00.
  std::vector<int32_t> best(static_cast<size_t>(w) * h, 16776960);
  if (count > 0) NearestSquaredDistances(px, py, count, w, h, best);

  const float scale = static_cast<float>(strength) * 0.125f;
  Layer& target = layers_[layer];
  for (int i = 0; i < w * h; ++i) {
    // best < 2^24, so it is exact as a float.
    int value = static_cast<int>(std::sqrt(static_cast<float>(best[i])) * scale);
    if (value > 255) value = 255;
    for (int c = 0; c < 4; ++c)
      if (HasChannel(mask, c)) target.plane(c)[i] = static_cast<uint8_t>(value);
  }
}

}  // namespace qgen
