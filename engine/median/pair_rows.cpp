// Windows 13 to 127 wide on layers at least as wide, with AVX2: the answer
// is followed from pixel to pixel among 31 values, 16b - 1 to 16b + 30,
// through the window's counts of the samples at or below each of them. A
// column's share of those counts is its running count of the blocks below b
// (or up to b) plus its running counts within block b (or b + 1), one place
// later; with the counts laid out column by column, blocks b and b + 1 of a
// column are one load. The counts change by at most a column's length as the
// window moves, so the entering and the leaving column's difference is taken
// in bytes. One comparison of the 31 counts with the rank gives the answer,
// and tells when it has left them; the values are then chosen afresh with
// the answer near their middle, which on most layers is seldom.
#include "engine/median/strategy.h"

#if defined(QGEN_VECTOR_FORMS)
#include <algorithm>
#include <cstring>

#include "engine/median/column_counts.h"
#include "engine/median/count_lanes.h"

namespace qgen::median {

// From radius 6: TinyRows, adding at most 9 columns per pixel, is as fast
// up to radius 4 (at 5 this is faster already, 2.1 against 2.6 ms for four
// channels of 256 x 256). Up to radius 63: the entering and the leaving
// column's counts differ by at most a column's 2c + 1 samples, which a
// signed byte holds up to 127. The window must not wrap onto itself along a
// row: each of its columns counts once, and the entering and the leaving
// column each wrap round once at most.
bool PairRowsFit(const Window& window) {
  const int c = window.c;
  return c >= 6 && c <= 63 && 2 * c + 1 <= window.w && window.level >= VectorLevel::kAvx2;
}

namespace {

class PairRows final : public Pass, ColumnCounts<uint8_t, uint16_t, true> {
 public:
  PairRows(const Window& window, Scratch& scratch)
      : ColumnCounts(window.w, window.h, window.c, scratch) {
    keepStart_ = false;  // each row counts its first window afresh
  }

  void Run(const uint8_t* from, uint8_t* to) override {
    Start(from, 0);
    Rows(to);
  }

 private:
  // The counts for 16b - 1 + j, j = 0 to 15, and 16b + 15 + j, as 16-bit
  // lanes in the order the byte differences widen in: lo holds j = 0 to 7
  // of both, hi j = 8 to 15.
  struct Pair {
    __m256i lo, hi;
    int b, answer;
  };

  // The window's running counts within block b (of the blocks at 16), from
  // column `first` on.
  QGEN_TARGET_AVX2 void CountWindow(int b, int first, uint16_t* to) const {
    Avx2Lanes16::Sum k{_mm256_setzero_si256()};
    AddColumns<Avx2Lanes16>(k, b, first, length_);
    Avx2Lanes16::Store(k, to);
  }

  // The window at column x counted afresh, with the values chosen so that
  // the answer is near their middle.
  QGEN_TARGET_AVX2 Pair Centre(int x) const {
    const int first = Column(x - c_);
    alignas(32) uint16_t blocks[16], low[16], high[16];
    CountWindow(16, first, blocks);
    int nb = 0;
    while (blocks[nb] < rank_) ++nb;
    CountWindow(nb, first, low);
    const int need = rank_ - (nb > 0 ? blocks[nb - 1] : 0);
    int j = 0;
    while (low[j] < need) ++j;
    Pair p;
    p.answer = 16 * nb + j;
    // An answer in the lower half of its block starts the values one block
    // lower; block b + 1 must exist.
    const int b = p.b = std::clamp(j < 8 ? nb - 1 : nb, 0, 14);
    if (b == nb) {
      CountWindow(b + 1, first, high);
    } else {
      std::memcpy(high, low, sizeof high);
      CountWindow(b, first, low);
    }
    alignas(32) uint16_t lanes[2][16];
    for (int i = 0; i < 16; ++i) {
      const int lane = i & 7, half = i >> 3;
      lanes[half][lane] =
          static_cast<uint16_t>((b > 0 ? blocks[b - 1] : 0) + (i > 0 ? low[i - 1] : 0));
      lanes[half][lane + 8] = static_cast<uint16_t>(blocks[b] + (i > 0 ? high[i - 1] : 0));
    }
    p.lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[0]));
    p.hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[1]));
    return p;
  }

  // The window at column 0 counted afresh for the values around block b,
  // the ones the row above started from: false when the answer is not among
  // them or is within four values of their ends, where Centre chooses
  // better ones.
  QGEN_TARGET_AVX2 bool Recount(int b, Pair& p) const {
    const __m256i below = BlocksBelow(b), zero = _mm256_setzero_si256();
    const uint8_t* const fine = fine_[0] + 16 * b;
    __m256i lo = zero, hi = zero;
    // Byte sums of up to 255 / length columns, which stay below 256.
    const int group = 255 / length_;
    int column = Column(-c_);
    for (int i = 0; i < length_;) {
      const int n = std::min(group, length_ - i);
      __m256i sum = zero;
      for (int k = 0; k < n; ++k, column = Column(column + 1)) {
        const __m256i blocks = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(blocks_ + 16 * column)));
        const __m256i counts =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fine + 256 * column));
        sum = _mm256_add_epi8(
            sum, _mm256_add_epi8(_mm256_slli_si256(counts, 1), _mm256_shuffle_epi8(blocks, below)));
      }
      lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(sum, zero));
      hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(sum, zero));
      i += n;
    }
    const __m256i rank = _mm256_set1_epi16(static_cast<int16_t>(rank_));
    const unsigned lanes = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_packs_epi16(_mm256_cmpgt_epi16(rank, lo), _mm256_cmpgt_epi16(rank, hi))));
    const int count = __builtin_popcount(lanes);
    if ((lanes & 0x80000001u) != 1u || count < 5 || count > 27) return false;
    p = {lo, hi, b, 16 * b - 1 + count};
    return true;
  }

  // Byte shuffle taking each column's running count of the blocks below b
  // to every byte of the low half, and up to b to the high half (none below
  // block 0).
  static QGEN_TARGET_AVX2 __m256i BlocksBelow(int b) {
    return _mm256_setr_m128i(_mm_set1_epi8(static_cast<char>(b > 0 ? b - 1 : 0x80)),
                             _mm_set1_epi8(static_cast<char>(b)));
  }

  QGEN_TARGET_AVX2 void Rows(uint8_t* to) {
    const int w = w_, h = h_;
    const __m256i rank = _mm256_set1_epi16(static_cast<int16_t>(rank_));
    const __m256i zero = _mm256_setzero_si256();
    const uint8_t* const fine = fine_[0];
    const uint8_t* const coarse = blocks_;
    int first = -1;  // the blocks of the row above's first pixel
    for (int y = 0; y < h; ++y) {
      if (y > 0) Down(y);
      uint8_t* const out = to + static_cast<size_t>(y) * w;
      Pair p;
      if (first < 0 || !Recount(first, p)) p = Centre(0);
      first = p.b;
      out[0] = static_cast<uint8_t>(p.answer);
      __m256i lo = p.lo, hi = p.hi, below = BlocksBelow(p.b);
      ptrdiff_t pair = 16 * static_cast<ptrdiff_t>(p.b);
      int base = 16 * p.b - 1;
      // The entering and the leaving column wrap round at most once each:
      // runs of columns where the leaving one is a fixed step from the
      // entering one.
      int x = 1;
      for (const int stop : {c_ + 1, w - c_, w}) {
        const int in = Column(x + c_);
        const ptrdiff_t step = Column(x - 1 - c_) - in;
        const uint8_t* fineIn = fine + 256 * static_cast<ptrdiff_t>(in) + pair;
        const uint8_t* coarseIn = coarse + 16 * static_cast<ptrdiff_t>(in);
        const ptrdiff_t fineStep = 256 * step, coarseStep = 16 * step;
        for (; x < stop; ++x, fineIn += 256, coarseIn += 16) {
          const __m256i blocks = _mm256_sub_epi8(
              _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(coarseIn))),
              _mm256_broadcastsi128_si256(
                  _mm_load_si128(reinterpret_cast<const __m128i*>(coarseIn + coarseStep))));
          const __m256i counts = _mm256_sub_epi8(
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fineIn)),
              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fineIn + fineStep)));
          const __m256i d =
              _mm256_add_epi8(_mm256_slli_si256(counts, 1), _mm256_shuffle_epi8(blocks, below));
          const __m256i sign = _mm256_cmpgt_epi8(zero, d);
          lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(d, sign));
          hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(d, sign));
          // Bit i: the count for 16b - 1 + i is below the rank. The answer
          // is among the values while bit 0 is set and bit 31 is not.
          const unsigned lanes = static_cast<unsigned>(_mm256_movemask_epi8(
              _mm256_packs_epi16(_mm256_cmpgt_epi16(rank, lo), _mm256_cmpgt_epi16(rank, hi))));
          if ((lanes & 0x80000001u) == 1u) {
            out[x] = static_cast<uint8_t>(base + __builtin_popcount(lanes));
            continue;
          }
          p = Centre(x);
          out[x] = static_cast<uint8_t>(p.answer);
          lo = p.lo;
          hi = p.hi;
          below = BlocksBelow(p.b);
          fineIn += 16 * static_cast<ptrdiff_t>(p.b) - pair;
          pair = 16 * static_cast<ptrdiff_t>(p.b);
          base = 16 * p.b - 1;
        }
      }
    }
  }
};

void Passes(const Window& window, Scratch& scratch, const Channels& channels) {
  PairRows rows(window, scratch);
  RunPasses(rows, channels);
}

}  // namespace

const Strategy kPairRows = {ColumnCounts<uint8_t, uint16_t, true>::ScratchBytes, Passes, true};

}  // namespace qgen::median
#endif
