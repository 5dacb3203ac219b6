// create/cells: distance to the nearest of a set of random points, on a torus.
//
// Row by row: first, for every column, the distance along that column to
// its nearest point, then along the row the lower envelope of the parabolas
// (x - c)^2 + g(c) of the columns, a copy of each shifted by the width where
// the way round the edge is shorter. Everything that decides a value is an
// integer, so the minimum is the one a scan of all points finds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/rand_generator.h"

namespace qgen {
namespace {

// Without points every pixel keeps the starting distance 0xFFFF00.
constexpr int32_t kFar = 16776960;

class CellRows {
 public:
  // The points' rows, sorted by column and then by row.
  CellRows(int w, int h, const int32_t* px, const int32_t* py, int count)
      : w_(w), h_(h),
        small_((int64_t{9} * w * w / 4 + int64_t{h} * h / 4 + 1) * 3 * w < (int64_t{1} << 31)),
        start_(w + 1, 0), rows_(count), next_(w), g_(w), position_(2 * w), hull_(2 * w),
        key_(2 * w), best_(w) {
    if (small_) {
      numerator32_.resize(2 * w + 2);
      denominator32_.resize(2 * w + 2);
    } else {
      numerator64_.resize(2 * w + 2);
      denominator64_.resize(2 * w + 2);
    }
    for (int i = 0; i < count; ++i) ++start_[px[i] + 1];
    for (int c = 0; c < w; ++c) start_[c + 1] += start_[c];
    std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
    for (int i = 0; i < count; ++i) rows_[fill[px[i]]++] = py[i];
    for (int c = 0; c < w; ++c) std::sort(rows_.begin() + start_[c], rows_.begin() + start_[c + 1]);
    for (int c = 0; c < w; ++c) next_[c] = start_[c];
  }

  // Squared distances of row y to the nearest points, in best(). Rows come
  // in rising order.
  void Row(int y) {
    const int w = w_, h = h_;
    // Along each column: the nearest point at or above y and at or below y,
    // going round the edge when there is none on this side.
    for (int c = 0; c < w; ++c) {
      const int begin = start_[c], end = start_[c + 1];
      if (begin == end) {
        g_[c] = -1;
        continue;
      }
      int& j = next_[c];  // first point of the column at row y or below
      while (j < end && rows_[j] < y) ++j;
      const int32_t below = j < end ? rows_[j] - y : rows_[begin] + h - y;
      const int32_t above = j > begin ? y - rows_[j - 1] : y - (rows_[end - 1] - h);
      const int32_t d = below < above ? below : above;
      g_[c] = d * d;
    }
    // A bound on every distance of the row: each pixel has a column with a
    // point within half the widest gap between such columns.
    int32_t highest = -1;
    int gap = 0, first = -1, last = -1;
    for (int c = 0; c < w; ++c) {
      if (g_[c] < 0) continue;
      highest = std::max(highest, g_[c]);
      if (last >= 0) gap = std::max(gap, c - last);
      if (first < 0) first = c;
      last = c;
    }
    if (highest < 0) {
      std::fill(best_.begin(), best_.end(), kFar);
      return;
    }
    gap = std::max(gap, first + w - last);
    const int64_t bound = int64_t{gap / 2} * (gap / 2) + highest;
    // The parabolas in order of position, -w/2 .. 3w/2. A copy beyond an
    // edge that stays above the bound over the whole row cannot be the
    // nearest anywhere and is left out.
    int n = 0;
    auto add = [&](int position, int c) {
      if (g_[c] < 0) return;
      const int64_t outside = position < 0 ? -position : (position >= w ? position - (w - 1) : 0);
      if (outside * outside > bound) return;
      position_[n] = position;
      key_[n++] = int64_t{g_[c]} + int64_t{position} * position;
    };
    for (int c = w / 2; c < w; ++c) add(c - w, c);
    for (int c = 0; c < w; ++c) add(c, c);
    for (int c = 0; c < w / 2; ++c) add(c + w, c);
    if (small_)
      Envelope<int32_t>(n);
    else
      Envelope<int64_t>(n);
  }

  const int32_t* best() const { return best_.data(); }

 private:
  // The lower envelope of the n parabolas (x - position)^2 + value, where
  // key = value + position^2, evaluated at every column. Where parabolas p and
  // q (p left of q) cross is the fraction (key q - key p) / (2 (q - p)),
  // compared exactly by cross products; Integer holds them.
  template <typename Integer>
  void Envelope(int n) {
    const int w = w_;
    const int32_t* position = position_.data();
    const int64_t* key = key_.data();
    int32_t* hull = hull_.data();
    Integer* numerator = numerator_<Integer>();
    Integer* denominator = denominator_<Integer>();
    // The first parabola of the hull starts far left of every crossing, and
    // one past the last far right of every column.
    const Integer far = Integer{1} << (sizeof(Integer) == 4 ? 20 : 40);
    int top = 0;
    hull[0] = 0;
    numerator[0] = -far;
    denominator[0] = 1;
    for (int q = 1; q < n; ++q) {
      const int64_t kq = key[q];
      const int32_t pq = position[q];
      Integer num, den;
      for (;;) {
        const int p = hull[top];
        num = static_cast<Integer>(kq - key[p]);
        den = static_cast<Integer>(2 * (pq - position[p]));
        if (num * denominator[top] > numerator[top] * den) break;
        --top;
      }
      hull[++top] = q;
      numerator[top] = num;
      denominator[top] = den;
    }
    numerator[top + 1] = far;
    denominator[top + 1] = 1;
    int k = 0;
    for (int x = 0; x < w; ++x) {
      // Move on while the next parabola starts at or before x.
      while (numerator[k + 1] <= x * denominator[k + 1]) ++k;
      const int32_t d = x - position[hull[k]];
      best_[x] = static_cast<int32_t>(d * d + key[hull[k]] - int64_t{position[hull[k]]} * position[hull[k]]);
    }
  }

  template <typename Integer>
  Integer* numerator_();
  template <typename Integer>
  Integer* denominator_();

  const int w_, h_;
  // With positions within 3w/2 and values within (h/2)^2 the cross products
  // stay below 2^31 up to 256 x 256.
  const bool small_;
  std::vector<int32_t> start_, rows_, next_, g_, position_, hull_;
  std::vector<int64_t> key_;
  std::vector<int32_t> numerator32_, denominator32_;
  std::vector<int64_t> numerator64_, denominator64_;
  std::vector<int32_t> best_;
};

template <>
int32_t* CellRows::numerator_<int32_t>() { return numerator32_.data(); }
template <>
int32_t* CellRows::denominator_<int32_t>() { return denominator32_.data(); }
template <>
int64_t* CellRows::numerator_<int64_t>() { return numerator64_.data(); }
template <>
int64_t* CellRows::denominator_<int64_t>() { return denominator64_.data(); }

// ⌊√best × scale⌋, at most 255, for a row.
void Values(const int32_t* best, float scale, uint8_t* out, int w) {
  int x = 0;
#if defined(__SSE2__)
  // The same single-precision square root, product and truncation, four
  // pixels at a time. best is below 2^24, so it is exact as a float.
  const __m128 s = _mm_set1_ps(scale);
  const __m128i most = _mm_set1_epi32(255);
  for (; x + 4 <= w; x += 4) {
    const __m128 d = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(best + x)));
    __m128i v = _mm_cvttps_epi32(_mm_mul_ps(_mm_sqrt_ps(d), s));
    // Values above 255 (and the integer indefinite of an overflow) become 255.
    const __m128i over = _mm_or_si128(_mm_cmpgt_epi32(v, most), _mm_cmplt_epi32(v, _mm_setzero_si128()));
    v = _mm_or_si128(_mm_and_si128(over, most), _mm_andnot_si128(over, v));
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    for (int j = 0; j < 4; ++j) out[x + j] = static_cast<uint8_t>(lanes[j]);
  }
#endif
  for (; x < w; ++x) {
    int value = static_cast<int>(std::sqrt(static_cast<float>(best[x])) * scale);
    if (value > 255) value = 255;
    out[x] = static_cast<uint8_t>(value);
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

  const float scale = static_cast<float>(strength) * 0.125f;
  Layer& target = layers_[layer];
  int first = -1;
  for (int c = 0; c < 4; ++c)
    if (HasChannel(mask, c)) {
      first = c;
      break;
    }
  if (first < 0) return;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (count == 0) {
    // No points: every pixel has the starting distance.
    uint8_t value;
    Values(&kFar, scale, &value, 1);
    for (int c = 0; c < 4; ++c)
      if (HasChannel(mask, c)) std::memset(target.plane(c), value, size);
    return;
  }
  // Rows are independent: bands shared between the cores, each core with
  // tables of its own (made before the work is split), walking its bands in
  // rising order.
  std::optional<CellRows> tables[kTeamThreads];
  for (auto& t : tables) t.emplace(w, h, px, py, count);
  RunBands(h, kRowBands, [&](int thread, int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
      tables[thread]->Row(y);
      Values(tables[thread]->best(), scale, target.plane(first) + static_cast<size_t>(y) * w, w);
    }
  });
  for (int c = first + 1; c < 4; ++c)
    if (HasChannel(mask, c)) std::memcpy(target.plane(c), target.plane(first), size);
}

}  // namespace qgen
