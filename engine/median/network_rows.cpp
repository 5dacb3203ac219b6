// Small windows through comparison networks, a vector of pixels at a time.
// For each row, every column of the window (the 2c + 1 samples above and
// below) is sorted once, by a sorting network; each pixel's answer then comes
// from its window's 2c + 1 sorted columns through a network that leaves the
// rank-th smallest sample in one place (networks.h). Only minima and maxima
// of bytes: a 5 x 5 window takes about 120 of them per vector of pixels,
// where building the answer bit by bit takes 200 comparisons and as many
// additions.
#include "engine/median/strategy.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>
#include <iterator>
#include <utility>

#include "engine/median/networks.h"

#if defined(QGEN_VECTOR_FORMS)
#include <immintrin.h>
#endif

namespace qgen::median {
namespace {

// Pixels side by side in one vector, one byte each. Vectors go by reference:
// see engine/vector_isa.h.
struct Sse2Bytes {
  static constexpr int kWidth = 16;
  using Bytes = __m128i;
  static void Load(Bytes& v, const uint8_t* p) { v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(const Bytes& v, uint8_t* p) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static void Min(Bytes& to, const Bytes& a, const Bytes& b) { to = _mm_min_epu8(a, b); }
  static void Max(Bytes& to, const Bytes& a, const Bytes& b) { to = _mm_max_epu8(a, b); }
};

#if defined(QGEN_VECTOR_FORMS)
struct Avx2Bytes {
  static constexpr int kWidth = 32;
  using Bytes = __m256i;
  static QGEN_TARGET_AVX2 void Load(Bytes& v, const uint8_t* p) {
    v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static QGEN_TARGET_AVX2 void Store(const Bytes& v, uint8_t* p) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static QGEN_TARGET_AVX2 void Min(Bytes& to, const Bytes& a, const Bytes& b) { to = _mm256_min_epu8(a, b); }
  static QGEN_TARGET_AVX2 void Max(Bytes& to, const Bytes& a, const Bytes& b) { to = _mm256_max_epu8(a, b); }
};

struct Avx512Bytes {
  static constexpr int kWidth = 64;
  using Bytes = __m512i;
  static QGEN_TARGET_AVX512 void Load(Bytes& v, const uint8_t* p) { v = _mm512_loadu_si512(p); }
  static QGEN_TARGET_AVX512 void Store(const Bytes& v, uint8_t* p) { _mm512_storeu_si512(p, v); }
  static QGEN_TARGET_AVX512 void Min(Bytes& to, const Bytes& a, const Bytes& b) { to = _mm512_min_epu8(a, b); }
  static QGEN_TARGET_AVX512 void Max(Bytes& to, const Bytes& a, const Bytes& b) { to = _mm512_max_epu8(a, b); }
};
#endif

// The networks' steps, unrolled so that every place can be a register.
template <class P>
__attribute__((always_inline)) inline void Exchange(typename P::Bytes& low, typename P::Bytes& high) {
  typename P::Bytes smaller;
  P::Min(smaller, low, high);
  P::Max(high, low, high);
  low = smaller;
}

template <class P, class N, size_t... I>
__attribute__((always_inline)) inline void SortColumn(typename P::Bytes* v, std::index_sequence<I...>) {
  (Exchange<P>(v[N::kSortColumn[I].low], v[N::kSortColumn[I].high]), ...);
}

template <class P, class N>
__attribute__((always_inline)) inline void Apply(typename P::Bytes* v, const Step& step) {
  if (step.max)
    P::Max(v[step.to], v[step.a], v[step.b]);
  else
    P::Min(v[step.to], v[step.a], v[step.b]);
}

template <class P, class N, size_t First, size_t... I>
__attribute__((always_inline)) inline void SelectSteps(typename P::Bytes* v, std::index_sequence<I...>) {
  (Apply<P, N>(v, N::kSelect[First + I]), ...);
}

// The selection's steps in order, in runs of at most 128: one fold over all
// of them (348 at radius 3) passes clang's limit on nesting.
template <class P, class N, size_t First = 0>
__attribute__((always_inline)) inline void Select(typename P::Bytes* v) {
  constexpr size_t kTotal = std::size(N::kSelect);
  constexpr size_t kRun = kTotal - First < 128 ? kTotal - First : 128;
  SelectSteps<P, N, First>(v, std::make_index_sequence<kRun>{});
  if constexpr (First + kRun < kTotal) Select<P, N, First + kRun>(v);
}

// The window's rows are kept in a ring, each copied with c columns of the
// wrap on either side, so that a pixel's samples in a row are 2c + 1 bytes
// in a line; the sorted columns of a row's window are kept in the same
// layout. Both are padded to whole vectors.
template <int C>
constexpr size_t RowsBytes(int w, int width) {
  return 2 * static_cast<size_t>(2 * C + 1) * static_cast<size_t>((w + 2 * C + width - 1) / width * width);
}

// One pass of radius C, P::kWidth pixels at a time; the layer's width is a
// multiple of that. `buffer` holds RowsBytes<C>(w, P::kWidth) bytes.
template <class P, int C>
__attribute__((always_inline)) inline void NetworkPass(const uint8_t* from, uint8_t* to, int w, int h,
                                                       uint8_t* buffer) {
  using N = Networks<C>;
  constexpr int L = 2 * C + 1, W = P::kWidth;
  const int padded = w + 2 * C;
  const size_t span = static_cast<size_t>((padded + W - 1) / W * W);
  uint8_t* ring = buffer;
  uint8_t* sorted = buffer + L * span;
  // The padding beyond the row is read and sorted, never used.
  std::memset(buffer, 0, 2 * L * span);
  auto slot = [&](int r) { return ring + static_cast<size_t>(((r % L) + L) % L) * span; };
  auto copy = [&](int r) {
    uint8_t* p = slot(r);
    const uint8_t* row = from + static_cast<size_t>(r & (h - 1)) * w;
    std::memcpy(p, row + w - C, C);
    std::memcpy(p + C, row, static_cast<size_t>(w));
    std::memcpy(p + C + w, row, C);
  };
  for (int r = -C; r < C; ++r) copy(r);
  for (int y = 0; y < h; ++y) {
    copy(y + C);
    const uint8_t* rows[L];
    for (int k = 0; k < L; ++k) rows[k] = slot(y - C + k);
    for (size_t j = 0; j < span; j += W) {
      typename P::Bytes v[L];
      for (int k = 0; k < L; ++k) P::Load(v[k], rows[k] + j);
      SortColumn<P, N>(v, std::make_index_sequence<std::size(N::kSortColumn)>{});
      for (int i = 0; i < L; ++i) P::Store(v[i], sorted + i * span + j);
    }
    for (int x = 0; x < w; x += W) {
      typename P::Bytes v[N::kPlaces];
#pragma GCC unroll 8
      for (int t = 0; t < L; ++t)
#pragma GCC unroll 8
        for (int i = 0; i < L; ++i) P::Load(v[t * L + i], sorted + i * span + x + t);
      Select<P, N>(v);
      P::Store(v[N::kResult], to + static_cast<size_t>(y) * w + x);
    }
  }
}

// The pass at each vector level and radius: thin entry points carrying the
// level's target, since the attribute cannot go on the template
// (engine/vector_isa.h).
using PassFunction = void (*)(const uint8_t* from, uint8_t* to, int w, int h, uint8_t* buffer);

template <int C>
void PassSse2(const uint8_t* from, uint8_t* to, int w, int h, uint8_t* buffer) {
  NetworkPass<Sse2Bytes, C>(from, to, w, h, buffer);
}
static_assert(kNetworkRowsMaxRadius == 3, "an entry point per radius");
constexpr PassFunction kPassSse2[] = {PassSse2<1>, PassSse2<2>, PassSse2<3>};

#if defined(QGEN_VECTOR_FORMS)
template <int C>
QGEN_TARGET_AVX2 void PassAvx2(const uint8_t* from, uint8_t* to, int w, int h, uint8_t* buffer) {
  NetworkPass<Avx2Bytes, C>(from, to, w, h, buffer);
}
constexpr PassFunction kPassAvx2[] = {PassAvx2<1>, PassAvx2<2>, PassAvx2<3>};

template <int C>
QGEN_TARGET_AVX512 void PassAvx512(const uint8_t* from, uint8_t* to, int w, int h, uint8_t* buffer) {
  NetworkPass<Avx512Bytes, C>(from, to, w, h, buffer);
}
constexpr PassFunction kPassAvx512[] = {PassAvx512<1>, PassAvx512<2>, PassAvx512<3>};
#endif

// The widest vectors the level has whose pixels fit a row (widths are powers
// of two).
int VectorWidth(const Window& window) {
#if defined(QGEN_VECTOR_FORMS)
  if (window.level >= VectorLevel::kAvx512 && window.w >= Avx512Bytes::kWidth) return Avx512Bytes::kWidth;
  if (window.level >= VectorLevel::kAvx2 && window.w >= Avx2Bytes::kWidth) return Avx2Bytes::kWidth;
#endif
  return Sse2Bytes::kWidth;
}

size_t BufferBytes(const Window& window) {
  const int width = VectorWidth(window);
  return RowsBytes<kNetworkRowsMaxRadius>(window.w, width);
}

class NetworkRows final : public Pass {
 public:
  NetworkRows(const Window& window, Scratch& scratch)
      : window_(window), buffer_(static_cast<uint8_t*>(scratch.Take(BufferBytes(window)))) {}

  void Run(const uint8_t* from, uint8_t* to) override {
    const Window& win = window_;
    const int width = VectorWidth(win);
#if defined(QGEN_VECTOR_FORMS)
    if (width == Avx512Bytes::kWidth) return kPassAvx512[win.c - 1](from, to, win.w, win.h, buffer_);
    if (width == Avx2Bytes::kWidth) return kPassAvx2[win.c - 1](from, to, win.w, win.h, buffer_);
#endif
    kPassSse2[win.c - 1](from, to, win.w, win.h, buffer_);
  }

 private:
  const Window window_;
  uint8_t* const buffer_;
};

// The buffer at the widest vectors, which needs the most.
size_t ScratchBytes(int w) { return RowsBytes<kNetworkRowsMaxRadius>(w, 64); }

void Passes(const Window& window, Scratch& scratch, const Channels& channels) {
  NetworkRows rows(window, scratch);
  RunPasses(rows, channels);
}

}  // namespace

const Strategy kNetworkRows = {ScratchBytes, Passes, true};

}  // namespace qgen::median
#endif
