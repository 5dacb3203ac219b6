// Small windows: each pixel's answer is built bit by bit from the top, as
// the largest v with fewer than rank samples below v. A vector of pixels goes
// together: for each bit, every sample of the window is compared once with
// each pixel's candidate. This costs (2c + 1)^2 comparisons per bit, which
// beats keeping counts while the window is small.
#include "engine/median/strategy.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>
#include <vector>

#if defined(QGEN_VECTOR_FORMS)
#include <immintrin.h>
#endif

namespace qgen::median {
namespace {

// The window's rows, kept in a ring of rows copied with c columns of the
// wrap on either side, so a pixel's samples in a row are 2c + 1 bytes in a
// line.
class RowRing {
 public:
  RowRing(const uint8_t* from, int w, int h, int c)
      : from_(from), w_(w), h_(h), c_(c), length_(2 * c + 1), stride_(w + 2 * c),
        rows_(static_cast<size_t>(length_) * stride_) {}

  // Makes rows y - c to y + c available; rows come in rising order.
  void Window(int y) {
    for (int r = y == 0 ? -c_ : y + c_; r <= y + c_; ++r) {
      uint8_t* p = Slot(r);
      const uint8_t* row = from_ + static_cast<size_t>(r & (h_ - 1)) * w_;
      // The last c columns, the row, its first c columns (c < w here).
      std::memcpy(p, row + w_ - c_, static_cast<size_t>(c_));
      std::memcpy(p + c_, row, static_cast<size_t>(w_));
      std::memcpy(p + c_ + w_, row, static_cast<size_t>(c_));
    }
  }
  // Rows y - c to y + c of the window, each from its c columns left of
  // column 0 on. Walked slot by slot: with a division each, GCC vectorises
  // this loop, and its constants take the registers the SSE2 pass needs
  // (which then runs four times slower).
  void Rows(int y, const uint8_t** rows) const {
    for (int k = 0, s = SlotOf(y - c_); k < length_; ++k, s = s + 1 == length_ ? 0 : s + 1)
      rows[k] = rows_.data() + static_cast<size_t>(s) * stride_;
  }

 private:
  int SlotOf(int r) const { return ((r % length_) + length_) % length_; }
  uint8_t* Slot(int r) { return rows_.data() + static_cast<size_t>(SlotOf(r)) * stride_; }
  const uint8_t* from_;
  const int w_, h_, c_, length_, stride_;
  std::vector<uint8_t> rows_;
};

// Pixels side by side in one vector, for the pass below: the answers so
// far, the candidates and how many samples are at or above each, all in
// bytes (a window of radius 3 holds 49 samples). Vectors go by reference:
// see engine/vector_isa.h.
struct Sse2Pixels {
  static constexpr int kWidth = 16;
  using Bytes = __m128i;
  static void Fill(Bytes& v, int byte) { v = _mm_set1_epi8(static_cast<char>(byte)); }
  // candidate: answer with `bit` set.
  static void Candidate(Bytes& candidate, const Bytes& answer, int bit) {
    candidate = _mm_or_si128(answer, _mm_set1_epi8(static_cast<char>(bit)));
  }
  // One more in the lanes where the sample is at or above the candidate.
  static void Count(Bytes& atOrAbove, const Bytes& candidate, const uint8_t* samples) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
    atOrAbove = _mm_sub_epi8(atOrAbove, _mm_cmpeq_epi8(_mm_max_epu8(s, candidate), s));
  }
  // Sets `bit` in the answers where at least `enough` samples were counted.
  static void Decide(Bytes& answer, const Bytes& atOrAbove, const Bytes& enough, int bit) {
    const __m128i take = _mm_cmpeq_epi8(_mm_max_epu8(atOrAbove, enough), atOrAbove);
    answer = _mm_or_si128(answer, _mm_and_si128(take, _mm_set1_epi8(static_cast<char>(bit))));
  }
  static void Store(const Bytes& answer, uint8_t* to) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), answer);
  }
  static void Add(Bytes& count, const Bytes& more) { count = _mm_add_epi8(count, more); }
};

#if defined(QGEN_VECTOR_FORMS)
struct Avx2Pixels {
  static constexpr int kWidth = 32;
  using Bytes = __m256i;
  static QGEN_TARGET_AVX2 void Fill(Bytes& v, int byte) {
    v = _mm256_set1_epi8(static_cast<char>(byte));
  }
  static QGEN_TARGET_AVX2 void Candidate(Bytes& candidate, const Bytes& answer, int bit) {
    candidate = _mm256_or_si256(answer, _mm256_set1_epi8(static_cast<char>(bit)));
  }
  static QGEN_TARGET_AVX2 void Count(Bytes& atOrAbove, const Bytes& candidate,
                                     const uint8_t* samples) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples));
    atOrAbove = _mm256_sub_epi8(atOrAbove, _mm256_cmpeq_epi8(_mm256_max_epu8(s, candidate), s));
  }
  static QGEN_TARGET_AVX2 void Decide(Bytes& answer, const Bytes& atOrAbove, const Bytes& enough,
                                      int bit) {
    const __m256i take = _mm256_cmpeq_epi8(_mm256_max_epu8(atOrAbove, enough), atOrAbove);
    answer =
        _mm256_or_si256(answer, _mm256_and_si256(take, _mm256_set1_epi8(static_cast<char>(bit))));
  }
  static QGEN_TARGET_AVX2 void Store(const Bytes& answer, uint8_t* to) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), answer);
  }
  static QGEN_TARGET_AVX2 void Add(Bytes& count, const Bytes& more) {
    count = _mm256_add_epi8(count, more);
  }
};

// 64 pixels at a time; a comparison gives a mask of lanes rather than a
// vector, and the counts go up by one in the masked lanes.
struct Avx512Pixels {
  static constexpr int kWidth = 64;
  using Bytes = __m512i;
  static QGEN_TARGET_AVX512 void Fill(Bytes& v, int byte) {
    v = _mm512_set1_epi8(static_cast<char>(byte));
  }
  static QGEN_TARGET_AVX512 void Candidate(Bytes& candidate, const Bytes& answer, int bit) {
    candidate = _mm512_or_si512(answer, _mm512_set1_epi8(static_cast<char>(bit)));
  }
  static QGEN_TARGET_AVX512 void Count(Bytes& atOrAbove, const Bytes& candidate,
                                       const uint8_t* samples) {
    const __m512i s = _mm512_loadu_si512(samples);
    const __mmask64 at = _mm512_cmpge_epu8_mask(s, candidate);
    atOrAbove = _mm512_mask_add_epi8(atOrAbove, at, atOrAbove, _mm512_set1_epi8(1));
  }
  static QGEN_TARGET_AVX512 void Decide(Bytes& answer, const Bytes& atOrAbove, const Bytes& enough,
                                        int bit) {
    const __mmask64 take = _mm512_cmpge_epu8_mask(atOrAbove, enough);
    answer = _mm512_mask_mov_epi8(answer, take, _mm512_or_si512(answer, _mm512_set1_epi8(static_cast<char>(bit))));
  }
  static QGEN_TARGET_AVX512 void Store(const Bytes& answer, uint8_t* to) {
    _mm512_storeu_si512(to, answer);
  }
  static QGEN_TARGET_AVX512 void Add(Bytes& count, const Bytes& more) {
    count = _mm512_add_epi8(count, more);
  }
};
#endif

// One pass of radius C, Pixels::kWidth pixels at a time; the layer's width
// is a multiple of that.
template <typename Pixels, int C>
__attribute__((always_inline)) inline void BitPass(const uint8_t* from, uint8_t* to, int w, int h) {
  constexpr int L = 2 * C + 1;
  const int rank = L * L / 2;
  RowRing ring(from, w, h, C);
  // A candidate is taken while fewer than rank samples are below it, that
  // is while at least L^2 - rank + 1 samples are at or above it.
  typename Pixels::Bytes enough;
  Pixels::Fill(enough, L * L - rank + 1);
  for (int y = 0; y < h; ++y) {
    ring.Window(y);
    const uint8_t* rows[L];
    ring.Rows(y, rows);
    for (int x = 0; x < w; x += Pixels::kWidth) {
      typename Pixels::Bytes answer;
      Pixels::Fill(answer, 0);
      for (int bit = 128; bit > 0; bit >>= 1) {
        // Two running counts, rows taken in turn, so that the additions of
        // one sample need not wait for those of the one before.
        typename Pixels::Bytes candidate, atOrAbove, more;
        Pixels::Candidate(candidate, answer, bit);
        Pixels::Fill(atOrAbove, 0);
        Pixels::Fill(more, 0);
#pragma GCC unroll 8
        for (int k = 0; k < L; ++k)
#pragma GCC unroll 8
          for (int j = 0; j < L; ++j) Pixels::Count(k % 2 == 0 ? atOrAbove : more, candidate, rows[k] + x + j);
        Pixels::Add(atOrAbove, more);
        Pixels::Decide(answer, atOrAbove, enough, bit);
      }
      Pixels::Store(answer, to + static_cast<size_t>(y) * w + x);
    }
  }
}

// The pass at each vector level: thin entry points carrying the level's
// target, since the attribute cannot go on the template (engine/vector_isa.h).
using BitPassFunction = void (*)(const uint8_t* from, uint8_t* to, int w, int h);

template <int C>
void BitPassSse2(const uint8_t* from, uint8_t* to, int w, int h) {
  BitPass<Sse2Pixels, C>(from, to, w, h);
}
static_assert(kBitRowsMaxRadius == 3, "an entry point per radius");
constexpr BitPassFunction kBitPassSse2[] = {BitPassSse2<1>, BitPassSse2<2>, BitPassSse2<3>};

#if defined(QGEN_VECTOR_FORMS)
template <int C>
QGEN_TARGET_AVX2 void BitPassAvx2(const uint8_t* from, uint8_t* to, int w, int h) {
  BitPass<Avx2Pixels, C>(from, to, w, h);
}
constexpr BitPassFunction kBitPassAvx2[] = {BitPassAvx2<1>, BitPassAvx2<2>, BitPassAvx2<3>};

template <int C>
QGEN_TARGET_AVX512 void BitPassAvx512(const uint8_t* from, uint8_t* to, int w, int h) {
  BitPass<Avx512Pixels, C>(from, to, w, h);
}
constexpr BitPassFunction kBitPassAvx512[] = {BitPassAvx512<1>, BitPassAvx512<2>, BitPassAvx512<3>};
#endif

class BitRows final : public Pass {
 public:
  explicit BitRows(const Window& window) : window_(window) {}

  void Run(const uint8_t* from, uint8_t* to) override {
    const Window& win = window_;
#if defined(QGEN_VECTOR_FORMS)
    // 64 or 32 pixels at a time need rows of 64 or 32 (widths are powers
    // of two).
    if (win.level >= VectorLevel::kAvx512 && win.w >= Avx512Pixels::kWidth)
      return kBitPassAvx512[win.c - 1](from, to, win.w, win.h);
    if (win.level >= VectorLevel::kAvx2 && win.w >= Avx2Pixels::kWidth)
      return kBitPassAvx2[win.c - 1](from, to, win.w, win.h);
#endif
    kBitPassSse2[win.c - 1](from, to, win.w, win.h);
  }

 private:
  const Window window_;
};

// The bit-by-bit passes need no counts.
size_t NoScratch(int) { return 0; }

void Passes(const Window& window, Scratch&, const Channels& channels) {
  BitRows rows(window);
  RunPasses(rows, channels);
}

}  // namespace

const Strategy kBitRows = {NoScratch, Passes, true};

}  // namespace qgen::median
#endif
