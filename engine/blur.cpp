// blurs/normal, blurs/median, blurs/direct.
//
// Every pass over a plane writes a temporary plane and copies it back only
// when the pass is complete, so each output pixel comes from unchanged input.
// Neighbours wrap around both edges.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/interleave.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qgen {

namespace {

// Exact unsigned division of sums below 2^27 by a fixed divisor, as a
// multiplication and a shift: with l = ceil(log2 d) and m = ceil(2^(27+l) / d),
// (n * m) >> (27 + l) equals n / d for every n < 2^27 (the rounding error of
// m stays below 1/d).
struct Divider {
  uint32_t multiplier;  // below 2^28 + 1
  int shift;
  explicit Divider(uint32_t d) {
    int l = 0;
    while ((uint64_t{1} << l) < d) ++l;
    shift = 27 + l;
    multiplier = static_cast<uint32_t>(((uint64_t{1} << shift) + d - 1) / d);
  }
  uint32_t operator()(uint32_t n) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * multiplier) >> shift);
  }
};

// One pass of the box filter over a w x h plane: every output byte is the
// sum of the (2c + 1)^2 wrapped neighbours divided by their count. The sum is
// taken as running column sums down the rows, then as differences of prefix
// sums along each row. A window of L = q * size + r samples along an axis
// covers the whole axis q times plus r more, so the sums are integers that
// equal the direct ones exactly, however often the window wraps.
class BoxPass {
 public:
  BoxPass(int w, int h, int c)
      : w_(w), h_(h), length_(2 * c + 1), divide_(static_cast<uint32_t>(length_ * length_)),
        columns_(static_cast<size_t>(w)), totals_(static_cast<size_t>(w)),
        sums_(static_cast<size_t>(w)), prefix_(2 * static_cast<size_t>(w) + 1) {}

  void Run(const uint8_t* from, uint8_t* to) {
    const int w = w_, h = h_, c = (length_ - 1) / 2;
    const uint32_t fullRows = static_cast<uint32_t>(length_ / h), partRows = length_ % h;
    const uint32_t fullColumns = static_cast<uint32_t>(length_ / w), partColumns = length_ % w;
    uint32_t* columns = columns_.data();
    uint32_t* totals = totals_.data();
    uint32_t* sums = sums_.data();
    uint32_t* prefix = prefix_.data();
    auto row = [&](int y) { return from + static_cast<size_t>(y & (h - 1)) * w; };

    // Column sums over the whole height, for windows taller than the layer.
    std::fill(totals, totals + w, 0u);
    if (fullRows > 0)
      for (int y = 0; y < h; ++y) {
        const uint8_t* p = row(y);
        for (int x = 0; x < w; ++x) totals[x] += p[x];
      }
    // The partial rows of the window of row 0: -c .. -c + partRows - 1.
    std::fill(columns, columns + w, 0u);
    for (uint32_t k = 0; k < partRows; ++k) {
      const uint8_t* p = row(-c + static_cast<int>(k));
      for (int x = 0; x < w; ++x) columns[x] += p[x];
    }
    for (int y = 0; y < h; ++y) {
      if (y > 0) {
        // Slide the partial rows down by one.
        const uint8_t* leaving = row(y - 1 - c);
        const uint8_t* entering = row(y - c + static_cast<int>(partRows) - 1);
        for (int x = 0; x < w; ++x) columns[x] = columns[x] - leaving[x] + entering[x];
      }
      // The column sums of the whole window, then prefix[i] = the sum of
      // columns 0 .. i - 1, running twice round the row. The window sums are
      // below 2^32; the prefix itself may wrap, which the difference undoes.
      for (int x = 0; x < w; ++x) sums[x] = fullRows * totals[x] + columns[x];
      prefix[0] = 0;
      for (int i = 0; i < w; ++i) prefix[i + 1] = prefix[i] + sums[i];
      const uint32_t total = prefix[w];
      for (int i = 1; i <= w; ++i) prefix[w + i] = prefix[i] + total;
      const uint32_t full = fullColumns * total;
      uint8_t* out = to + static_cast<size_t>(y) * w;
      // The window of column x starts at (x - c) mod w: at offset + x up to
      // the wrap, at offset + x - w after it.
      const int offset = (-c) & (w - 1);
      auto emit = [&](int begin, int end, int shift) {
        const uint32_t* first = prefix + shift;
        const uint32_t* last = prefix + shift + partColumns;
        for (int x = begin; x < end; ++x)
          out[x] = static_cast<uint8_t>(divide_(full + (last[x] - first[x])));
      };
      emit(0, w - offset, offset);
      emit(w - offset, w, offset - w);
    }
  }

 private:
  int w_, h_, length_;
  Divider divide_;
  std::vector<uint32_t> columns_, totals_, sums_, prefix_;
};

}  // namespace

void LayerSet::BlurNormal(uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations) {
  const int w = width_, h = height_;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Layer& target = layers_[layer];
  Layer temp;
  AllocateLayer(temp, w, h);
  // Radius 0 divides every pixel by 1. Channels do not mix, so each one runs
  // all its passes in turn; a pass that changes nothing makes every later
  // pass a copy, so the channel is done.
  if (radius > 0) {
    BoxPass pass(w, h, radius);
    for (int ch = 0; ch < 4; ++ch) {
      if (!HasChannel(mask, ch)) continue;
      for (int t = 0; t < iterations && !stopRequested(); ++t) {
        pass.Run(target.plane(ch), temp.plane(ch));
        if (std::memcmp(target.plane(ch), temp.plane(ch), size) == 0) break;
        std::memcpy(target.plane(ch), temp.plane(ch), size);
      }
    }
  }
  ReleaseLayer(temp);
}

void LayerSet::BlurDirect(uint8_t layer, uint8_t mask, uint8_t source, uint8_t distanceAndChannel) {
  const int w = width_, h = height_, shift = widthShift_;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Layer& target = layers_[layer];
  const int n = distanceAndChannel >> 2;
  // All four planes go back, so channels outside the mask (and every channel
  // at distance 0) become 0; stored programs rely on that.
  if (n == 0 || (mask & 15) == 0) {
    for (int ch = 0; ch < 4; ++ch) std::memset(target.plane(ch), 0, size);
    return;
  }
  // In place of the temporary layer: the layer's four planes interleaved,
  // so that one load brings a sample's four channels. Every sample is read
  // from here, so the results go straight to the layer. A pixel's direction
  // (which may come from the layer itself) is read before its own result is
  // written, and no other pixel reads it.
  const std::unique_ptr<uint32_t[]> packed = Interleave(target);
  const uint32_t* samples = packed.get();
  const uint8_t* directions = layers_[source].plane(distanceAndChannel & 3);
  // A product with the float reciprocal, not a division by n: the two differ
  // for some n, and stored programs hold the product's results.
  const float f = 1.0f / static_cast<float>(n);
  uint8_t* to[4] = {target.plane(0), target.plane(1), target.plane(2), target.plane(3)};
  // The four channels' sums of pixel p (16 bits each: at most 63 x 255) go
  // out as bytes, 0 outside the mask.
  auto put = [&](int p, const uint16_t* sums) {
    for (int c = 0; c < 4; ++c)
      to[c][p] = HasChannel(mask, c)
                     ? static_cast<uint8_t>(static_cast<int>(static_cast<float>(sums[c]) * f))
                     : 0;
  };
  auto rows = [&](int yBegin, int yEnd) {
    for (int y = yBegin; y < yEnd; ++y) {
      const float fy = static_cast<float>(y);
      int x = 0;
#if defined(__SSE2__)
      // Four pixels at a time: their sample positions side by side, with the
      // float operations of one pixel in every lane, and their four channels'
      // sums in 16-bit lanes.
      const __m128i columnMask = _mm_set1_epi32(w - 1), rowMask = _mm_set1_epi32(h - 1);
      const __m128i zero = _mm_setzero_si128();
      for (; x + 4 <= w; x += 4) {
        const int p = y * w + x;
        const __m128 sx = _mm_setr_ps(sine_[directions[p]], sine_[directions[p + 1]],
                                      sine_[directions[p + 2]], sine_[directions[p + 3]]);
        const __m128 sy = _mm_setr_ps(cosine_[directions[p]], cosine_[directions[p + 1]],
                                      cosine_[directions[p + 2]], cosine_[directions[p + 3]]);
        const __m128 xs = _mm_setr_ps(static_cast<float>(x), static_cast<float>(x + 1),
                                      static_cast<float>(x + 2), static_cast<float>(x + 3));
        const __m128 ys = _mm_set1_ps(fy);
        __m128i sums01 = zero, sums23 = zero;
        for (int s = 0; s < n; ++s) {
          const __m128 step = _mm_set1_ps(static_cast<float>(s));
          // Truncated toward zero before the wrap: -0.5 is column 0, -1.5 is -1.
          const __m128i col = _mm_cvttps_epi32(_mm_add_ps(xs, _mm_mul_ps(step, sx)));
          const __m128i row = _mm_cvttps_epi32(_mm_add_ps(ys, _mm_mul_ps(step, sy)));
          const __m128i at = _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(row, rowMask), shift),
                                           _mm_and_si128(col, columnMask));
          alignas(16) int32_t index[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(index), at);
          const __m128i v = _mm_setr_epi32(static_cast<int>(samples[index[0]]), static_cast<int>(samples[index[1]]),
                                           static_cast<int>(samples[index[2]]), static_cast<int>(samples[index[3]]));
          sums01 = _mm_add_epi16(sums01, _mm_unpacklo_epi8(v, zero));
          sums23 = _mm_add_epi16(sums23, _mm_unpackhi_epi8(v, zero));
        }
        alignas(16) uint16_t sums[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), sums01);
        _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), sums23);
        for (int j = 0; j < 4; ++j) put(p + j, sums + 4 * j);
      }
#endif
      for (; x < w; ++x) {
        const int p = y * w + x;
        const float sx = sine_[directions[p]];
        const float sy = cosine_[directions[p]];
        uint16_t sums[4] = {};
        for (int s = 0; s < n; ++s) {
          // Truncated toward zero before the wrap: -0.5 is column 0, -1.5 is -1.
          const int col = static_cast<int>(static_cast<float>(x) + static_cast<float>(s) * sx);
          const int row = static_cast<int>(fy + static_cast<float>(s) * sy);
          const uint32_t v = samples[((row & (h - 1)) << shift) + (col & (w - 1))];
          for (int c = 0; c < 4; ++c) sums[c] = static_cast<uint16_t>(sums[c] + ((v >> (8 * c)) & 255));
        }
        put(p, sums);
      }
    }
  };
  RunBands(h, 16, [&](int, int yBegin, int yEnd) { rows(yBegin, yEnd); });
}

}  // namespace qgen
