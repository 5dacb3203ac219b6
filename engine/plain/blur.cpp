// blurs/normal, median and direct. A pass writes the scratch layer and is
// copied back when complete, so every pixel is computed from the unchanged
// plane.
//
// The box and median windows are (2c + 1) x (2c + 1) samples whose columns
// and rows wrap around the layer; a window wider than the layer counts its
// columns or rows more than once. Both filters slide their window along the
// row instead of summing it afresh for every pixel.
#include <cstring>

#include "engine/plain/plain_ops.h"

namespace qgen::plain {
namespace {

// Runs `pass` (plane -> result) `iterations` times over each plane of the
// mask. A pass that changes nothing would change nothing again: the
// plane's passes end there.
template <typename Pass>
void RepeatPasses(PlainLayers& s, int layer, int mask, int iterations, Pass pass) {
  uint8_t* result = s.plane(kScratch, 0);
  for (int c = 0; c < 4; ++c) {
    if (!((mask >> c) & 1)) continue;
    uint8_t* p = s.plane(layer, c);
    for (int t = 0; t < iterations; ++t) {
      pass(p, result);
      if (std::memcmp(p, result, s.planeSize) == 0) break;
      std::memcpy(p, result, s.planeSize);
    }
  }
}

// The window's `count` rows (or columns) from `start` upwards on a ring of
// `size`: min(count, size) distinct ones, the i-th at (start + i) AND
// (size - 1), each counted multiplicity(i) times.
struct Run {
  int first, size, distinct, laps, rest;
  Run(int start, int count, int ring)
      : first(start), size(ring), distinct(count < ring ? count : ring), laps(count / ring),
        rest(count % ring) {}
  int position(int i) const { return (first + i) & (size - 1); }
  int multiplicity(int i) const { return laps + (i < rest ? 1 : 0); }
};

// Adds `times` times the window's samples of one column to the histogram
// (removes them when negative), keeping `below`, the number of samples less
// than `answer`.
void CountColumn(int32_t* histogram, const uint8_t* p, int width, const Run& rows, int column,
                 int times, int answer, int& below) {
  for (int i = 0; i < rows.distinct; ++i) {
    const int v = p[rows.position(i) * width + column];
    const int n = times * rows.multiplicity(i);
    histogram[v] += n;
    below += v < answer ? n : 0;
  }
}

}  // namespace

void BlurNormal(PlainLayers& s, int layer, int mask, int c, int iterations) {
  const int w = s.width, h = s.height;
  const uint32_t area = static_cast<uint32_t>((2 * c + 1) * (2 * c + 1));
  int32_t* columnSums = s.sums;
  RepeatPasses(s, layer, mask, iterations, [&](const uint8_t* p, uint8_t* result) {
    // columnSums[x]: the window's rows around row y in column x.
    for (int x = 0; x < w; ++x) {
      columnSums[x] = 0;
      for (int k = -c; k <= c; ++k) columnSums[x] += p[(k & (h - 1)) * w + x];
    }
    for (int y = 0; y < h; ++y) {
      int32_t sum = 0;
      for (int j = -c; j <= c; ++j) sum += columnSums[j & (w - 1)];
      for (int x = 0; x < w; ++x) {
        result[y * w + x] = static_cast<uint8_t>(static_cast<uint32_t>(sum) / area);
        sum += columnSums[(x + c + 1) & (w - 1)] - columnSums[(x - c) & (w - 1)];
      }
      const uint8_t* leaving = p + ((y - c) & (h - 1)) * w;
      const uint8_t* entering = p + ((y + c + 1) & (h - 1)) * w;
      for (int x = 0; x < w; ++x) columnSums[x] += entering[x] - leaving[x];
    }
  });
}

void BlurMedian(PlainLayers& s, int layer, int mask, int c, int iterations) {
  const int w = s.width, h = s.height, n = 2 * c + 1;
  // The output is the rank-th smallest sample, counted from 1.
  const int rank = n * n / 2;
  int32_t* histogram = s.histogram;
  RepeatPasses(s, layer, mask, iterations, [&](const uint8_t* p, uint8_t* result) {
    if (rank == 0) {
      std::memset(result, 255, s.planeSize);
      return;
    }
    for (int y = 0; y < h; ++y) {
      const Run rows(y - c, n, h), columns(-c, n, w);
      int answer = 0, below = 0;
      std::memset(histogram, 0, 256 * sizeof(int32_t));
      for (int i = 0; i < columns.distinct; ++i)
        CountColumn(histogram, p, w, rows, columns.position(i), columns.multiplicity(i), answer,
                    below);
      for (int x = 0; x < w; ++x) {
        // The smallest value whose count, with those below it, reaches the rank.
        while (below >= rank) below -= histogram[--answer];
        while (below + histogram[answer] < rank) below += histogram[answer++];
        result[y * w + x] = static_cast<uint8_t>(answer);
        CountColumn(histogram, p, w, rows, (x - c) & (w - 1), -1, answer, below);
        CountColumn(histogram, p, w, rows, (x + c + 1) & (w - 1), 1, answer, below);
      }
    }
  });
}

void BlurDirect(PlainLayers& s, int layer, int mask, int source, int distanceAndChannel) {
  const int n = distanceAndChannel >> 2, w = s.width, h = s.height;
  const float f = n > 0 ? 1 / static_cast<float>(n) : 0;
  const uint8_t* direction = s.plane(source, distanceAndChannel & 3);
  // Every plane of the scratch layer goes back, also those of channels
  // outside the mask, which thus become 0; with no distance all become 0.
  std::memset(s.plane(kScratch, 0), 0, 4 * s.planeSize);
  for (int c = 0; c < 4 && n > 0; ++c) {
    if (!((mask >> c) & 1)) continue;
    const uint8_t* p = s.plane(layer, c);
    uint8_t* result = s.plane(kScratch, c);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int v = direction[y * w + x];
        int sum = 0;
        for (int k = 0; k < n; ++k) {
          const int sx = static_cast<int>(static_cast<float>(x) + static_cast<float>(k) * s.sine[v]);
          const int sy = static_cast<int>(static_cast<float>(y) + static_cast<float>(k) * s.cosine[v]);
          sum += p[(sy & (h - 1)) * w + (sx & (w - 1))];
        }
        result[y * w + x] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(sum) * f));
      }
  }
  std::memcpy(s.plane(layer, 0), s.plane(kScratch, 0), 4 * s.planeSize);
}

}  // namespace qgen::plain
