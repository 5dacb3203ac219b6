// blurs/median: the rank filter over a square window, pass after pass.
//
// A pass keeps, for every column, the counts of the values in its part of the
// window (the columns' histograms), and slides the window along a row by
// adding the entering column's counts and taking away the leaving column's.
// The window's own counts are kept in 16 blocks of 16 values: the block
// counts always, the single-value counts of a block only when the answer
// falls into that block, brought up to date by replaying the columns that
// entered and left since it was last used, or from scratch when that is
// cheaper.
//
// A window of L = q * size + r samples along an axis covers every row (or
// column) q times and r of them once more, however often it wraps; the counts
// carry that multiplicity, so the answer is the same rank among all
// (2c + 1)^2 samples that a direct count finds.
//
// Windows up to 255 wide (radius 127) count columns in bytes and the window
// in 16 bits; each pixel then finds its block and its value with a few vector
// operations. With AVX2, windows of radius 6 to 63 no narrower than the layer
// follow the window's counts of 31 values around the answer instead, so that
// a pixel needs one comparison. Wider windows count in 16 and 32 bits, and
// follow the answer from pixel to pixel: the number of samples below it
// changes only by what the two columns hold below it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/fatal.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/vector_isa.h"

#if defined(QGEN_VECTOR_FORMS)
#include <immintrin.h>
#define QGEN_MEDIAN_AVX2 1
#endif

namespace qgen {
namespace {

// Memory for the column counts, carved out of spare planes of the temporary
// layer (and a small buffer of the caller's): at 256 x 256 they hold
// everything, so a pass needs nothing beyond the temporary layer. Small
// layers lend too little and get a buffer of their own.
class Scratch {
 public:
  struct Region {
    uint8_t* data;
    size_t size;
  };
  Scratch(std::vector<Region> regions, size_t total) : regions_(std::move(regions)), total_(total) {}

  // 16-byte aligned when bytes is a multiple of 16 and the regions are.
  void* Take(size_t bytes) {
    while (current_ < regions_.size() && used_ + bytes > regions_[current_].size) ++current_, used_ = 0;
    if (current_ < regions_.size()) {
      void* p = regions_[current_].data + used_;
      used_ += bytes;
      return p;
    }
    if (!own_) {
      own_.reset(new (std::nothrow) uint8_t[total_]);
      if (!own_) Fatal("tex_gen memory");
    }
    void* p = own_.get() + ownUsed_;
    ownUsed_ += bytes;
    return p;
  }

 private:
  std::vector<Region> regions_;
  size_t total_;
  size_t current_ = 0, used_ = 0, ownUsed_ = 0;
  std::unique_ptr<uint8_t[]> own_;
};

// Running counts: for a column and a block b of 16 values, entry j counts
// the column's samples from 16b up to 16b + j; for the blocks, entry j counts
// the samples of blocks 0 to j. Summed over the window's columns they give
// the window's running counts directly, so finding the answer needs no
// running sums per pixel.
// Adds delta to the running counts from entry `from` on.
template <typename Count>
inline void Shift(Count* e, int from, int delta) {
  for (int j = from; j < 16; ++j) e[j] = static_cast<Count>(e[j] + delta);
}
// Shift(e, from, -1) and Shift(e, to, 1).
template <typename Count>
inline void Move(Count* e, int from, int to) {
  Shift(e, from, -1);
  Shift(e, to, 1);
}
// Makes 16 plain counts running.
template <typename Count>
inline void Accumulate(Count* e) {
  for (int j = 1; j < 16; ++j) e[j] = static_cast<Count>(e[j] + e[j - 1]);
}
#if defined(__SSE2__)
struct FromMasks {
  alignas(16) uint8_t bytes[17][16];   // 1 in the lanes from n on
  alignas(16) uint16_t words[17][16];
  FromMasks() {
    for (int n = 0; n <= 16; ++n)
      for (int j = 0; j < 16; ++j) bytes[n][j] = words[n][j] = j >= n ? 1 : 0;
  }
};
const FromMasks kFrom;

template <>
inline void Shift<uint8_t>(uint8_t* e, int from, int delta) {
  __m128i* p = reinterpret_cast<__m128i*>(e);
  const __m128i step = _mm_load_si128(reinterpret_cast<const __m128i*>(kFrom.bytes[from]));
  if (delta == 1)
    *p = _mm_add_epi8(*p, step);
  else if (delta == -1)
    *p = _mm_sub_epi8(*p, step);
  else
    for (int j = from; j < 16; ++j) e[j] = static_cast<uint8_t>(e[j] + delta);
}

template <>
inline void Shift<uint16_t>(uint16_t* e, int from, int delta) {
  __m128i* p = reinterpret_cast<__m128i*>(e);
  const __m128i* step = reinterpret_cast<const __m128i*>(kFrom.words[from]);
  const __m128i times = _mm_set1_epi16(static_cast<int16_t>(delta));
  p[0] = _mm_add_epi16(p[0], _mm_mullo_epi16(step[0], times));
  p[1] = _mm_add_epi16(p[1], _mm_mullo_epi16(step[1], times));
}

template <>
inline void Accumulate<uint8_t>(uint8_t* e) {
  __m128i* p = reinterpret_cast<__m128i*>(e);
  __m128i v = *p;
  v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
  v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
  v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
  *p = _mm_add_epi8(v, _mm_slli_si128(v, 8));
}
#endif

// The running counts of every column's part of the window, for a band of
// rows, and the window's running counts at column 0 (in the window's count
// type Kernel), carried down from row to row. The counts of the 16 blocks lie
// block by block (all columns of block 0, then of block 1, ...), or, when
// ByColumn, column by column, so that a column's neighbouring blocks are
// next to each other.
template <typename Count, typename Kernel, bool ByColumn = false>
class ColumnCounts {
 public:
  static size_t ScratchBytes(int w) { return static_cast<size_t>(w) * (256 + 16) * sizeof(Count); }

  ColumnCounts(int w, int h, int c, Scratch& scratch)
      : w_(w), h_(h), c_(c), length_(2 * c + 1), fullRows_(length_ / h), partRows_(length_ % h),
        fullColumns_(length_ / w), partColumns_(length_ % w), rank_(length_ * length_ / 2) {
    if constexpr (ByColumn) {
      Count* const all = static_cast<Count*>(scratch.Take(256 * sizeof(Count) * w));
      for (int b = 0; b < 16; ++b) fine_[b] = all + 16 * b;
    } else {
      for (Count*& p : fine_) p = static_cast<Count*>(scratch.Take(16 * sizeof(Count) * w));
    }
    blocks_ = static_cast<Count*>(scratch.Take(16 * sizeof(Count) * w));
    // Where a value's block starts.
    for (int v = 0; v < 256; ++v) fineOf_[v] = fine_[v >> 4];
  }

 protected:
  int Column(int x) const { return x & (w_ - 1); }
  // Counts between one column's block and the next column's.
  static constexpr size_t kFineColumn = ByColumn ? 256 : 16;
  // A column's running counts of block b, and of the blocks.
  Count* Fine(int column, int b) const { return fine_[b] + kFineColumn * column; }
  Count* Blocks(int column) const { return blocks_ + 16 * column; }
  const uint8_t* Row(int y) const { return from_ + static_cast<size_t>(y & (h_ - 1)) * w_; }
  // The columns that leave and enter as the window moves to column x.
  int Leaving(int x) const { return Column(x - 1 - c_); }
  int Entering(int x) const { return Column(x - 1 - c_ + partColumns_); }

  // Counts for the window of row y, from nothing: plain counts first, then
  // made running.
  void Start(const uint8_t* from, int y) {
    from_ = from;
    const int w = w_, h = h_;
    if constexpr (ByColumn)
      std::memset(fine_[0], 0, 256 * sizeof(Count) * w);
    else
      for (Count* p : fine_) std::memset(p, 0, 16 * sizeof(Count) * w);
    std::memset(blocks_, 0, 16 * sizeof(Count) * w);
    std::memset(rowCounts_, 0, sizeof rowCounts_);
    auto addRow = [&](const uint8_t* p, int times) {
      for (int x = 0; x < w; ++x) {
        const int v = p[x];
        Count& fine = Fine(x, v >> 4)[v & 15];
        fine = static_cast<Count>(fine + times);
        Count& block = Blocks(x)[v >> 4];
        block = static_cast<Count>(block + times);
        rowCounts_[v] += times;
      }
    };
    if (fullRows_ > 0)
      for (int r = 0; r < h; ++r) addRow(Row(r), fullRows_);
    for (int k = 0; k < partRows_; ++k) addRow(Row(y - c_ + k), 1);

    if (keepStart_) {
      int32_t start[256];
      for (int v = 0; v < 256; ++v) start[v] = fullColumns_ * rowCounts_[v];
      for (int k = 0; k < partColumns_; ++k) {
        const int x = Column(-c_ + k);
        for (int v = 0; v < 256; ++v) start[v] += Fine(x, v >> 4)[v & 15];
      }
      for (int b = 0; b < 16; ++b) {
        int32_t sum = 0;
        for (int j = 0; j < 16; ++j)
          startFine_[16 * b + j] = static_cast<Kernel>(sum += start[16 * b + j]);
        startBlocks_[b] = static_cast<Kernel>((b > 0 ? startBlocks_[b - 1] : 0) + sum);
      }
    }
    for (int x = 0; x < w; ++x) {
      for (int b = 0; b < 16; ++b) Accumulate(Fine(x, b));
      Accumulate(Blocks(x));
    }
  }

  // Moves the window from row y - 1 down to row y.
  __attribute__((always_inline)) void Down(int y) {
    const int w = w_;
    const uint8_t* leaving = Row(y - 1 - c_);
    const uint8_t* entering = Row(y - 1 - c_ + partRows_);
#if defined(__SSE2__)
    if constexpr (sizeof(Count) == 1 && ByColumn) {
      // As below, without the tables: laid out by column, a value's block is
      // at 16 times its top four bits in the column's counts.
      uint8_t* column = fine_[0];
      uint8_t* blocks = blocks_;
      // kFrom.bytes[v >> 4], the lanes of v's block, is at from + (v & 0xF0).
      const uint8_t* const from = kFrom.bytes[0];
      for (int x = 0; x < w; ++x, column += 256, blocks += 16) {
        const unsigned a = leaving[x], b = entering[x];
        __m128i* fa = reinterpret_cast<__m128i*>(column + (a & 0xF0));
        *fa = _mm_sub_epi8(*fa,
                           _mm_load_si128(reinterpret_cast<const __m128i*>(kFrom.bytes[a & 15])));
        __m128i* fb = reinterpret_cast<__m128i*>(column + (b & 0xF0));
        *fb = _mm_add_epi8(*fb,
                           _mm_load_si128(reinterpret_cast<const __m128i*>(kFrom.bytes[b & 15])));
        __m128i* counts = reinterpret_cast<__m128i*>(blocks);
        *counts = _mm_sub_epi8(
            _mm_add_epi8(*counts,
                         _mm_load_si128(reinterpret_cast<const __m128i*>(from + (b & 0xF0)))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(from + (a & 0xF0))));
      }
    } else if constexpr (sizeof(Count) == 1) {
      // The two samples of each column through the tables: the leaving one
      // off the running counts of its block, the entering one on, and both
      // on the block counts.
      uint8_t* const columnBlocks = blocks_;
      for (int x = 0; x < w; ++x) {
        const int a = leaving[x], b = entering[x];
        const size_t at = 16 * static_cast<size_t>(x);
        __m128i* fa = reinterpret_cast<__m128i*>(fineOf_[a] + at);
        *fa = _mm_sub_epi8(*fa, _mm_load_si128(reinterpret_cast<const __m128i*>(kFrom.bytes[a & 15])));
        __m128i* fb = reinterpret_cast<__m128i*>(fineOf_[b] + at);
        *fb = _mm_add_epi8(*fb, _mm_load_si128(reinterpret_cast<const __m128i*>(kFrom.bytes[b & 15])));
        __m128i* blocks = reinterpret_cast<__m128i*>(columnBlocks + at);
        *blocks = _mm_sub_epi8(
            _mm_add_epi8(*blocks, _mm_load_si128(reinterpret_cast<const __m128i*>(kFrom.bytes[b >> 4]))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(kFrom.bytes[a >> 4])));
      }
    } else
#endif
    for (int x = 0; x < w; ++x) {
      const int a = leaving[x], b = entering[x];
      Shift(Fine(x, a >> 4), a & 15, -1);
      Shift(Fine(x, b >> 4), b & 15, 1);
      Move(Blocks(x), a >> 4, b >> 4);
    }
    auto move = [&](int a, int b, int times) {
      Shift(startFine_ + 16 * (a >> 4), a & 15, -times);
      Shift(startFine_ + 16 * (b >> 4), b & 15, times);
      Shift(startBlocks_, a >> 4, -times);
      Shift(startBlocks_, b >> 4, times);
    };
    if (!keepStart_) return;
    if (fullColumns_ > 0)
      for (int x = 0; x < w; ++x) {
        const int a = leaving[x], b = entering[x];
        --rowCounts_[a];
        ++rowCounts_[b];
        move(a, b, fullColumns_);
      }
    for (int k = 0; k < partColumns_; ++k) {
      const int x = Column(-c_ + k);
      move(leaving[x], entering[x], 1);
    }
  }

  // The window's running counts of block b (16 values, or the 16 blocks
  // when b is 16) at column x, brought from column `at`: by replaying the
  // columns that entered and left in between, or from scratch when that is
  // cheaper.
  void Bring(Kernel* k, int b, int at, int x) const {
    const bool blocks = b == 16;
    auto counts = [&](int column) -> const Count* {
      return blocks ? Blocks(column) : Fine(column, b);
    };
    if (2 * (x - at) <= partColumns_ + 1) {
      for (int t = at + 1; t <= x; ++t) {
        const Count* in = counts(Entering(t));
        const Count* out = counts(Leaving(t));
        for (int j = 0; j < 16; ++j) k[j] = static_cast<Kernel>(k[j] + in[j] - out[j]);
      }
    } else {
      WholeRows(k, b);
      for (int i = 0; i < partColumns_; ++i) {
        const Count* p = counts(Column(x - c_ + i));
        for (int j = 0; j < 16; ++j) k[j] = static_cast<Kernel>(k[j] + p[j]);
      }
    }
  }

  // The running counts of block b (or the blocks, at 16) of the columns the
  // window covers whole, on layers narrower than the window.
  void WholeRows(Kernel* k, int b) const {
    int32_t sum = 0;
    for (int j = 0; j < 16; ++j) {
      if (fullColumns_ == 0)
        ;
      else if (b == 16)
        for (int v = 16 * j; v < 16 * j + 16; ++v) sum += rowCounts_[v];
      else
        sum += rowCounts_[16 * b + j];
      k[j] = static_cast<Kernel>(fullColumns_ * sum);
    }
  }

  const int w_, h_, c_, length_;
  const int fullRows_, partRows_, fullColumns_, partColumns_;
  const int rank_;  // the answer is the rank-th smallest sample, counted from 1
  const uint8_t* from_ = nullptr;
  bool keepStart_ = true;  // Down carries the window at column 0 along
  Count* fine_[16];             // per block: 16 running counts of column 0, then of the others
  Count* fineOf_[256];          // fine_ of each value's block
  Count* blocks_;               // 16 running block counts per column, column by column
  int32_t rowCounts_[256];      // all columns together
  alignas(16) Kernel startFine_[256];   // the window at column 0, block by block
  alignas(16) Kernel startBlocks_[16];  // and its running block counts
};

// 16 running counts of 16 bits, held in registers.
#if defined(__SSE2__)
struct Counts16 {
  __m128i lo, hi;
};

inline Counts16 Load16(const uint16_t* k) {
  const __m128i* p = reinterpret_cast<const __m128i*>(k);
  return {_mm_load_si128(p), _mm_load_si128(p + 1)};
}
inline void Store16(uint16_t* k, Counts16 c) {
  __m128i* p = reinterpret_cast<__m128i*>(k);
  _mm_store_si128(p, c.lo);
  _mm_store_si128(p + 1, c.hi);
}
// 16 byte counts widened.
inline Counts16 Widen16(const uint8_t* counts) {
  const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(counts));
  const __m128i zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero)};
}
inline Counts16 operator+(Counts16 a, Counts16 b) {
  return {_mm_add_epi16(a.lo, b.lo), _mm_add_epi16(a.hi, b.hi)};
}
inline Counts16 operator-(Counts16 a, Counts16 b) {
  return {_mm_sub_epi16(a.lo, b.lo), _mm_sub_epi16(a.hi, b.hi)};
}
// How many of the rising running counts are below need. Counts up to 32767
// compare as signed numbers; larger ones with their top bits flipped.
template <bool Large>
inline int Below16(Counts16 k, int need) {
  __m128i lo = k.lo, hi = k.hi, limit = _mm_set1_epi16(static_cast<int16_t>(need));
  if (Large) {
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    lo = _mm_xor_si128(lo, flip);
    hi = _mm_xor_si128(hi, flip);
    limit = _mm_xor_si128(limit, flip);
  }
  const __m128i below = _mm_packs_epi16(_mm_cmplt_epi16(lo, limit), _mm_cmplt_epi16(hi, limit));
  return __builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(below)));
}
#else
struct Counts16 {
  uint16_t v[16];
};

inline Counts16 Load16(const uint16_t* k) {
  Counts16 c;
  std::memcpy(c.v, k, sizeof c.v);
  return c;
}
inline void Store16(uint16_t* k, Counts16 c) { std::memcpy(k, c.v, sizeof c.v); }
inline Counts16 Widen16(const uint8_t* counts) {
  Counts16 c;
  for (int j = 0; j < 16; ++j) c.v[j] = counts[j];
  return c;
}
inline Counts16 operator+(Counts16 a, Counts16 b) {
  for (int j = 0; j < 16; ++j) a.v[j] = static_cast<uint16_t>(a.v[j] + b.v[j]);
  return a;
}
inline Counts16 operator-(Counts16 a, Counts16 b) {
  for (int j = 0; j < 16; ++j) a.v[j] = static_cast<uint16_t>(a.v[j] - b.v[j]);
  return a;
}
template <bool Large>
inline int Below16(Counts16 k, int need) {
  int n = 0;
  while (n < 16 && k.v[n] < need) ++n;
  return n;
}
#endif

// 16 running counts of 8 bits: the window's counts when they stay below 256.
#if defined(__SSE2__)
using Bytes16 = __m128i;

inline Bytes16 LoadBytes(const uint8_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreBytes(uint8_t* p, Bytes16 b) { _mm_store_si128(reinterpret_cast<__m128i*>(p), b); }
inline Bytes16 AddBytes(Bytes16 a, Bytes16 b) { return _mm_add_epi8(a, b); }
inline Bytes16 SubBytes(Bytes16 a, Bytes16 b) { return _mm_sub_epi8(a, b); }
inline int Below8(Bytes16 k, int need) {
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i limit = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(need)), flip);
  const __m128i below = _mm_cmplt_epi8(_mm_xor_si128(k, flip), limit);
  return __builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(below)));
}
#else
struct Bytes16 {
  uint8_t v[16];
};

inline Bytes16 LoadBytes(const uint8_t* p) {
  Bytes16 b;
  std::memcpy(b.v, p, 16);
  return b;
}
inline void StoreBytes(uint8_t* p, Bytes16 b) { std::memcpy(p, b.v, 16); }
inline Bytes16 AddBytes(Bytes16 a, Bytes16 b) {
  for (int j = 0; j < 16; ++j) a.v[j] = static_cast<uint8_t>(a.v[j] + b.v[j]);
  return a;
}
inline Bytes16 SubBytes(Bytes16 a, Bytes16 b) {
  for (int j = 0; j < 16; ++j) a.v[j] = static_cast<uint8_t>(a.v[j] - b.v[j]);
  return a;
}
inline int Below8(Bytes16 k, int need) {
  int n = 0;
  while (n < 16 && k.v[n] < need) ++n;
  return n;
}
#endif

#if QGEN_MEDIAN_AVX2
// Sixteen counts per column (a column's at counts + stride * column), summed
// over `count` columns from `first` on, round the wrap: added as bytes in
// groups whose sums stay below 256 (a column holds at most `length`
// samples), then widened.
QGEN_TARGET_AVX2 __m256i SumColumns(const uint8_t* counts, int w, int first, int count, int length,
                                    size_t stride = 16) {
  const int group = 255 / length;
  const uint8_t* end = counts + stride * static_cast<size_t>(w);
  const uint8_t* p = counts + stride * static_cast<size_t>(first);
  __m256i total = _mm256_setzero_si256();
  for (int i = 0; i < count;) {
    const int n = std::min(group, count - i);
    __m128i sum = _mm_setzero_si128();
    for (int j = 0; j < n; ++j) {
      sum = _mm_add_epi8(sum, _mm_load_si128(reinterpret_cast<const __m128i*>(p)));
      p = p + stride == end ? counts : p + stride;
    }
    total = _mm256_add_epi16(total, _mm256_cvtepu8_epi16(sum));
    i += n;
  }
  return total;
}
#endif

// Windows up to 15 wide hold at most 225 samples, so every count fits a
// byte. Each pixel finds its block from the running block counts, then adds
// up that block's running counts over the window's columns afresh.
class TinyRows : ColumnCounts<uint8_t, uint8_t> {
 public:
  using ColumnCounts::ColumnCounts;
  using ColumnCounts::ScratchBytes;

  void Run(const uint8_t* from, uint8_t* to, int yBegin, int yEnd) {
    Start(from, yBegin);
#if QGEN_MEDIAN_AVX2
    if (ActiveVectorLevel() >= VectorLevel::kAvx2) return RowsAvx2(to, yBegin, yEnd);
#endif
    Rows(to, yBegin, yEnd);
  }

 private:
#if QGEN_MEDIAN_AVX2
  // The same loop in AVX encodings.
  QGEN_TARGET_AVX2 void RowsAvx2(uint8_t* to, int yBegin, int yEnd) { Rows(to, yBegin, yEnd); }
#endif

  __attribute__((always_inline)) void Rows(uint8_t* to, int yBegin, int yEnd) {
    const int w = w_, c = c_, part = partColumns_, rank = rank_;
    for (int y = yBegin; y < yEnd; ++y) {
      if (y > yBegin) Down(y);
      // blocks[16 + b]: the running count of blocks 0 to b; blocks[15] = 0.
      alignas(16) uint8_t blocks[32] = {};
      std::memcpy(blocks + 16, startBlocks_, 16);
      // Columns covered more than once (on layers narrower than the window)
      // add their running counts of the whole row.
      alignas(16) uint8_t whole[256] = {};
      if (fullColumns_ > 0)
        for (int b = 0; b < 16; ++b) WholeRows(whole + 16 * b, b);
      Bytes16 running = LoadBytes(blocks + 16);
      uint8_t* out = to + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        if (x > 0)
          running = SubBytes(AddBytes(running, LoadBytes(Blocks(Entering(x)))),
                             LoadBytes(Blocks(Leaving(x))));
        const int b = Below8(running, rank);
        StoreBytes(blocks + 16, running);
        const int below = blocks[15 + b];
        // The window's columns, in at most two runs round the wrap.
        const uint8_t* block = fine_[b];
        const int first = (x - c) & (w - 1);
        const int run = first + part <= w ? part : w - first;
        Bytes16 k = LoadBytes(whole + 16 * b);
        for (int i = 0; i < run; ++i) k = AddBytes(k, LoadBytes(block + 16 * (first + i)));
        for (int i = 0; i < part - run; ++i) k = AddBytes(k, LoadBytes(block + 16 * i));
        out[x] = static_cast<uint8_t>(16 * b + Below8(k, rank - below));
      }
    }
  }
};

// Windows up to 255 wide. The block of the answer seldom changes from pixel
// to pixel, so it is followed: the samples below the block and up to its end
// change only by what the entering and the leaving column hold there, and
// the block's running counts by those columns' counts of the block. When the
// answer leaves the block, the window's running block counts (brought up to
// date when needed) give the new one.
class NarrowRows : ColumnCounts<uint8_t, uint16_t> {
 public:
  using ColumnCounts::ColumnCounts;
  using ColumnCounts::ScratchBytes;

  void Run(const uint8_t* from, uint8_t* to, int yBegin, int yEnd) {
    Start(from, yBegin);
    const bool large = length_ * length_ > 32767;
#if QGEN_MEDIAN_AVX2
    if (ActiveVectorLevel() >= VectorLevel::kAvx2) return large ? RowsAvx2<true>(to, yBegin, yEnd) : RowsAvx2<false>(to, yBegin, yEnd);
#endif
    if (large)
      Rows<true>(to, yBegin, yEnd);
    else
      Rows<false>(to, yBegin, yEnd);
  }

 private:
  template <bool Large>
  void Rows(uint8_t* to, int yBegin, int yEnd) {
    const int w = w_, rank = rank_, leaving = -1 - c_, entering = -1 - c_ + partColumns_;
    for (int y = yBegin; y < yEnd; ++y) {
      if (y > yBegin) Down(y);
      // Every count is at most (2c + 1)^2 <= 65025. blocks[8 + b]: the
      // running count of blocks 0 to b; blocks[7] = 0.
      alignas(16) uint16_t blocks[24] = {};
      std::memcpy(kernel_, startFine_, sizeof kernel_);
      std::memcpy(blocks + 8, startBlocks_, sizeof startBlocks_);
      for (int& at : blockAt_) at = 0;
      Counts16 running = Load16(blocks + 8);
      int b = Below16<Large>(running, rank);
      int below = blocks[7 + b];
      Counts16 k = Load16(kernel_ + 16 * b);
      const uint8_t* block = fine_[b];
      uint8_t* out = to + static_cast<size_t>(y) * w;
      out[0] = static_cast<uint8_t>(16 * b + Below16<Large>(k, rank - below));
      for (int x = 1; x < w; ++x) {
        const int in = (x + entering) & (w - 1), gone = (x + leaving) & (w - 1);
        running = running + Widen16(Blocks(in)) - Widen16(Blocks(gone));
        k = k + Widen16(block + 16 * in) - Widen16(block + 16 * gone);
        const int now = Below16<Large>(running, rank);
        Store16(blocks + 8, running);
        below = blocks[7 + now];
        if (now != b) {
          // The answer left block b: keep its counts, bring those of the new one.
          Store16(kernel_ + 16 * b, k);
          blockAt_[b] = x;
          b = now;
          block = fine_[b];
          k = Bring(b, x);
        }
        out[x] = static_cast<uint8_t>(16 * b + Below16<Large>(k, rank - below));
      }
    }
  }

#if QGEN_MEDIAN_AVX2
  // The loop of Rows with the 16 counts of a block in one AVX2 register.
  static QGEN_TARGET_AVX2 inline __m256i Widen(const uint8_t* counts) {
    return _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(counts)));
  }
  // How many lanes of k are below `limit` (both flipped for large counts).
  static QGEN_TARGET_AVX2 inline int Below(__m256i k, __m256i limit) {
    const unsigned lanes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi16(limit, k)));
    return __builtin_ctz(~lanes) >> 1;
  }

  template <bool Large>
  QGEN_TARGET_AVX2 void RowsAvx2(uint8_t* to, int yBegin, int yEnd) {
    const int w = w_, rank = rank_, leaving = -1 - c_, entering = -1 - c_ + partColumns_;
    const __m256i flip = _mm256_set1_epi16(Large ? static_cast<int16_t>(0x8000) : 0);
    const __m256i rankLimit = _mm256_xor_si256(_mm256_set1_epi16(static_cast<int16_t>(rank)), flip);
    const uint8_t* const columnBlocks = blocks_;
    for (int y = yBegin; y < yEnd; ++y) {
      if (y > yBegin) Down(y);
      alignas(32) uint16_t blocks[32] = {};
      std::memcpy(kernel_, startFine_, sizeof kernel_);
      std::memcpy(blocks + 16, startBlocks_, sizeof startBlocks_);
      for (int& at : blockAt_) at = 0;
      __m256i running = _mm256_load_si256(reinterpret_cast<const __m256i*>(blocks + 16));
      int b = Below(_mm256_xor_si256(running, flip), rankLimit);
      __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(kernel_ + 16 * b));
      const uint8_t* block = fine_[b];
      // The block the answer left last stays in registers too: an answer
      // near a block's edge goes back and forth.
      int last = b;
      __m256i lastK = k;
      const uint8_t* lastBlock = block;
      uint8_t* const out = to + static_cast<size_t>(y) * w;
      int below = blocks[15 + b];
      out[0] = static_cast<uint8_t>(
          16 * b + Below(_mm256_xor_si256(k, flip),
                         _mm256_xor_si256(_mm256_set1_epi16(static_cast<int16_t>(rank - below)), flip)));
      // Byte offsets of the entering and the leaving column, wrapping round.
      const size_t end = 16 * static_cast<size_t>(w);
      size_t in = 16 * static_cast<size_t>(entering & (w - 1));
      size_t gone = 16 * static_cast<size_t>(leaving & (w - 1));
      int x = 1;
      for (;;) {
        // While the answer stays in block b.
        int now = b;
        for (; x < w; ++x) {
          in = in + 16 == end ? 0 : in + 16;
          gone = gone + 16 == end ? 0 : gone + 16;
          running = _mm256_add_epi16(running, _mm256_sub_epi16(Widen(columnBlocks + in),
                                                                Widen(columnBlocks + gone)));
          k = _mm256_add_epi16(k, _mm256_sub_epi16(Widen(block + in), Widen(block + gone)));
          lastK = _mm256_add_epi16(lastK, _mm256_sub_epi16(Widen(lastBlock + in), Widen(lastBlock + gone)));
          now = Below(_mm256_xor_si256(running, flip), rankLimit);
          if (now != b) break;
          _mm256_store_si256(reinterpret_cast<__m256i*>(blocks + 16), running);
          below = blocks[15 + b];
          const __m256i need =
              _mm256_xor_si256(_mm256_set1_epi16(static_cast<int16_t>(rank - below)), flip);
          out[x] = static_cast<uint8_t>(16 * b + Below(_mm256_xor_si256(k, flip), need));
        }
        if (x == w) break;
        // The answer left block b: back to the last one, or keep the last
        // one's counts and bring those of the new one.
        if (now != last) {
          _mm256_store_si256(reinterpret_cast<__m256i*>(kernel_ + 16 * last), lastK);
          blockAt_[last] = x;
          lastK = BringAvx2(now, x);
          last = now;
        }
        std::swap(b, last);
        std::swap(k, lastK);
        block = fine_[b];
        lastBlock = fine_[last];
        _mm256_store_si256(reinterpret_cast<__m256i*>(blocks + 16), running);
        below = blocks[15 + b];
        const __m256i need =
            _mm256_xor_si256(_mm256_set1_epi16(static_cast<int16_t>(rank - below)), flip);
        out[x] = static_cast<uint8_t>(16 * b + Below(_mm256_xor_si256(k, flip), need));
        ++x;
      }
    }
  }

  // The window's running counts of block b, brought from where they were
  // last used to column x: by replaying the columns that entered and left in
  // between, or from scratch when that is cheaper.
  __attribute__((noinline)) QGEN_TARGET_AVX2 __m256i BringAvx2(int b, int x) {
    uint16_t* counts = kernel_ + 16 * b;
    const int at = blockAt_[b];
    if (2 * (x - at) <= partColumns_ + 1) {
      __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(counts));
      for (int t = at + 1; t <= x; ++t)
        k = _mm256_add_epi16(k, _mm256_sub_epi16(Widen(Fine(Entering(t), b)), Widen(Fine(Leaving(t), b))));
      return k;
    }
    if (fullColumns_ > 0)
      WholeRows(counts, b);
    else
      std::memset(counts, 0, 16 * sizeof(uint16_t));
    const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(counts));
    return _mm256_add_epi16(k, SumColumns(fine_[b], w_, Column(x - c_), partColumns_, length_));
  }
#endif

  // Brings the window's running counts of block b from where they were
  // last used to column x: by replaying the columns that entered and left in
  // between, or from scratch when that is cheaper.
  Counts16 Bring(int b, int x) {
    uint16_t* counts = kernel_ + 16 * b;
    const int at = blockAt_[b];
    Counts16 k;
    if (2 * (x - at) <= partColumns_ + 1) {
      k = Load16(counts);
      for (int t = at + 1; t <= x; ++t)
        k = k + Widen16(Fine(Entering(t), b)) - Widen16(Fine(Leaving(t), b));
    } else {
      if (fullColumns_ > 0)
        WholeRows(counts, b);
      else
        std::memset(counts, 0, 16 * sizeof(uint16_t));
      k = Load16(counts);
      for (int i = 0; i < partColumns_; ++i) k = k + Widen16(Fine(Column(x - c_ + i), b));
    }
    return k;
  }

  alignas(32) uint16_t kernel_[256];
  int blockAt_[16];
};

#if QGEN_MEDIAN_AVX2
// Windows 13 to 127 wide on layers at least as wide: the answer is followed
// from pixel to pixel among 31 values, 16b - 1 to 16b + 30, through the
// window's counts of the samples at or below each of them. A column's share
// of those counts is its running count of the blocks below b (or up to b)
// plus its running counts within block b (or b + 1), one place later; with
// the counts laid out column by column, blocks b and b + 1 of a column are
// one load. The counts change by at most a column's length as the window
// moves, so the entering and the leaving column's difference is taken in
// bytes. One comparison of the 31 counts with the rank gives the answer, and
// tells when it has left them; the values are then chosen afresh with the
// answer near their middle, which on most layers is seldom.
class PairRows : ColumnCounts<uint8_t, uint16_t, true> {
 public:
  using ColumnCounts::ScratchBytes;
  static bool Fits(int w, int c) { return c >= 6 && c <= 63 && 2 * c + 1 <= w && ActiveVectorLevel() >= VectorLevel::kAvx2; }

  PairRows(int w, int h, int c, Scratch& scratch) : ColumnCounts(w, h, c, scratch) {
    keepStart_ = false;  // each row counts its first window afresh
  }

  void Run(const uint8_t* from, uint8_t* to, int yBegin, int yEnd) {
    Start(from, yBegin);
    Rows(to, yBegin, yEnd);
  }

 private:
  // The counts for 16b - 1 + j, j = 0 to 15, and 16b + 15 + j, as 16-bit
  // lanes in the order the byte differences widen in: lo holds j = 0 to 7
  // of both, hi j = 8 to 15.
  struct Pair {
    __m256i lo, hi;
    int b, answer;
  };

  // The window's running counts within block b, from column `first` on.
  QGEN_TARGET_AVX2 void FineOfWindow(int b, int first, uint16_t* to) const {
    _mm256_store_si256(reinterpret_cast<__m256i*>(to),
                       SumColumns(fine_[b], w_, first, length_, length_, kFineColumn));
  }

  // The window at column x counted afresh, with the values chosen so that
  // the answer is near their middle.
  QGEN_TARGET_AVX2 Pair Centre(int x) const {
    const int first = Column(x - c_);
    alignas(32) uint16_t blocks[16], low[16], high[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(blocks),
                       SumColumns(blocks_, w_, first, length_, length_));
    int nb = 0;
    while (blocks[nb] < rank_) ++nb;
    FineOfWindow(nb, first, low);
    const int need = rank_ - (nb > 0 ? blocks[nb - 1] : 0);
    int j = 0;
    while (low[j] < need) ++j;
    Pair p;
    p.answer = 16 * nb + j;
    const int b = p.b = std::clamp(j < 8 ? nb - 1 : nb, 0, 14);
    if (b == nb) {
      FineOfWindow(b + 1, first, high);
    } else {
      std::memcpy(high, low, sizeof high);
      FineOfWindow(b, first, low);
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
  // them or is close to their ends, where Centre chooses better ones.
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

  QGEN_TARGET_AVX2 void Rows(uint8_t* to, int yBegin, int yEnd) {
    const int w = w_;
    const __m256i rank = _mm256_set1_epi16(static_cast<int16_t>(rank_));
    const __m256i zero = _mm256_setzero_si256();
    const uint8_t* const fine = fine_[0];
    const uint8_t* const coarse = blocks_;
    int first = -1;  // the blocks of the row above's first pixel
    for (int y = yBegin; y < yEnd; ++y) {
      if (y > yBegin) Down(y);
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
          // Bit i: the count for 16b - 1 + i is below the rank.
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
#endif

// Windows wider than 255: the answer moves little from pixel to pixel, so
// it is followed: the samples below it and up to it change only by what the
// entering and the leaving column hold there. When it leaves that range it
// is found afresh from the window's running counts.
class WideRows : ColumnCounts<uint16_t, int32_t> {
 public:
  using ColumnCounts::ColumnCounts;
  using ColumnCounts::ScratchBytes;

  void Run(const uint8_t* from, uint8_t* to, int yBegin, int yEnd) {
    Start(from, yBegin);
    for (int y = yBegin; y < yEnd; ++y) {
      if (y > yBegin) Down(y);
      std::memcpy(kernel_, startFine_, sizeof kernel_);
      std::memcpy(windowBlocks_, startBlocks_, sizeof windowBlocks_);
      for (int& at : blockAt_) at = 0;
      int m = Find(0), below = BelowIn(m), upTo = BelowIn(m + 1);
      uint8_t* out = to + static_cast<size_t>(y) * w_;
      out[0] = static_cast<uint8_t>(m);
      for (int x = 1; x < w_; ++x) {
        const int in = Entering(x), gone = Leaving(x);
        below += ColumnBelow(in, m) - ColumnBelow(gone, m);
        upTo += ColumnBelow(in, m + 1) - ColumnBelow(gone, m + 1);
        if (below >= rank_ || upTo < rank_) {
          m = Find(x);
          below = BelowIn(m);
          upTo = BelowIn(m + 1);
        }
        out[x] = static_cast<uint8_t>(m);
      }
    }
  }

 private:
  // Samples of a column below value v (v up to 256).
  int ColumnBelow(int column, int v) const {
    const int b = v >> 4, j = v & 15;
    return (b > 0 ? Blocks(column)[b - 1] : 0) + (j > 0 ? Fine(column, b)[j - 1] : 0);
  }

  void Sync(int b, int x) {
    if (blockAt_[b] == x) return;
    Bring(b == 16 ? windowBlocks_ : kernel_ + 16 * b, b, blockAt_[b], x);
    blockAt_[b] = x;
  }

  // The answer at column x: the block whose running count first reaches the
  // rank, then the value within it.
  int Find(int x) {
    Sync(16, x);
    int b = 0;
    while (windowBlocks_[b] < rank_) ++b;
    Sync(b, x);
    const int need = rank_ - (b > 0 ? windowBlocks_[b - 1] : 0);
    int j = 0;
    while (kernel_[16 * b + j] < need) ++j;
    at_ = x;
    return 16 * b + j;
  }

  // Window samples below v (v up to 256), from the running counts brought
  // to the column of the last Find.
  int BelowIn(int v) {
    const int b = v >> 4, j = v & 15;
    if (j == 0) return b > 0 ? windowBlocks_[b - 1] : 0;
    Sync(b, at_);
    return (b > 0 ? windowBlocks_[b - 1] : 0) + kernel_[16 * b + j - 1];
  }

  int32_t kernel_[256];
  int32_t windowBlocks_[16];
  int blockAt_[17];  // 16: the block counts
  int at_ = 0;
};

// Every pass of every selected channel, on the given column counts; each
// pass's result goes to `out` and back over the channel.
template <typename Rows>
void MedianPasses(Layer& target, Rows& rows, uint8_t* out, const int* channels, int count,
                  int iterations) {
  const size_t size = static_cast<size_t>(target.width) * static_cast<size_t>(target.height);
  for (int i = 0; i < count; ++i) {
    uint8_t* plane = target.plane(channels[i]);
    for (int t = 0; t < iterations; ++t) {
      rows.Run(plane, out, 0, target.height);
      if (std::memcmp(plane, out, size) == 0) break;
      std::memcpy(plane, out, size);
    }
  }
}

// The selected channels, split between the machine's cores when there are
// two or more and their counts fit: each core takes the next channel,
// with a result plane and a plane of counts of the temporary layer, and
// 16 bytes per column of its own.
template <typename Rows>
void MedianChannels(Layer& target, Layer& temp, uint8_t mask, int c, int iterations,
                    bool split) {
  const int w = target.width, h = target.height;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  int channels[4], count = 0;
  for (int ch = 0; ch < 4; ++ch)
    if (HasChannel(mask, ch)) channels[count++] = ch;
  if (split && count >= 2) {
    // Each core takes the next channel until none is left.
    static_assert(kTeamThreads == 2, "each thread takes two of the temporary layer's four planes");
    constexpr int kSpare = 16 * 256;
    RunBands(count, count, [&](int thread, int begin, int end) {
      alignas(16) uint8_t spare[kSpare];
      Scratch scratch({{temp.plane(2 * thread + 1), size}, {spare, kSpare}}, Rows::ScratchBytes(w));
      Rows rows(w, h, c, scratch);
      MedianPasses(target, rows, temp.plane(2 * thread), channels + begin, end - begin, iterations);
    });
    return;
  }
  // Temporary plane 0 takes each pass's result; planes 1 to 3 hold the counts.
  Scratch scratch({{temp.plane(1), size}, {temp.plane(2), size}, {temp.plane(3), size}},
                  Rows::ScratchBytes(w));
  Rows rows(w, h, c, scratch);
  MedianPasses(target, rows, temp.plane(0), channels, count, iterations);
}

#if defined(__SSE2__)
// Small windows: each pixel's answer is built bit by bit from the top, as
// the largest v with fewer than rank samples below v. A vector of pixels goes
// together: for each bit, every sample of the window is compared once with
// each pixel's candidate. This costs (2c + 1)^2 comparisons per bit, which
// beats keeping counts while the window is small.
//
// The window's rows are kept in a ring of rows copied with c columns of the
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
      for (int i = 0; i < stride_; ++i) p[i] = row[(i - c_) & (w_ - 1)];
    }
  }
  // Row y + k - c of the window, from its c columns left of column 0 on.
  const uint8_t* Row(int y, int k) const { return Slot(y + k - c_); }

 private:
  uint8_t* Slot(int r) const {
    const int s = ((r % length_) + length_) % length_;
    return const_cast<uint8_t*>(rows_.data()) + static_cast<size_t>(s) * stride_;
  }
  const uint8_t* from_;
  const int w_, h_, c_, length_, stride_;
  std::vector<uint8_t> rows_;
};

template <int C>
void BitPassSse2(const uint8_t* from, uint8_t* to, int w, int h, int rank) {
  constexpr int L = 2 * C + 1;
  RowRing ring(from, w, h, C);
  // A candidate is taken while fewer than rank samples are below it, that
  // is while at least L^2 - rank + 1 samples are at or above it.
  const __m128i enough = _mm_set1_epi8(static_cast<char>(L * L - rank + 1));
  for (int y = 0; y < h; ++y) {
    ring.Window(y);
    const uint8_t* rows[L];
    for (int k = 0; k < L; ++k) rows[k] = ring.Row(y, k);
    for (int x = 0; x < w; x += 16) {
      __m128i answer = _mm_setzero_si128();
      for (int bit = 128; bit > 0; bit >>= 1) {
        const __m128i candidate = _mm_or_si128(answer, _mm_set1_epi8(static_cast<char>(bit)));
        __m128i atOrAbove = _mm_setzero_si128();
        for (int k = 0; k < L; ++k)
          for (int j = 0; j < L; ++j) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x + j));
            atOrAbove = _mm_sub_epi8(atOrAbove, _mm_cmpeq_epi8(_mm_max_epu8(s, candidate), s));
          }
        const __m128i take = _mm_cmpeq_epi8(_mm_max_epu8(atOrAbove, enough), atOrAbove);
        answer = _mm_or_si128(answer, _mm_and_si128(take, _mm_set1_epi8(static_cast<char>(bit))));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + static_cast<size_t>(y) * w + x), answer);
    }
  }
}

#if QGEN_MEDIAN_AVX2
// The same with 32 pixels at a time.
template <int C>
QGEN_TARGET_AVX2 void BitPassAvx2(const uint8_t* from, uint8_t* to, int w, int h, int rank) {
  constexpr int L = 2 * C + 1;
  RowRing ring(from, w, h, C);
  const __m256i enough = _mm256_set1_epi8(static_cast<char>(L * L - rank + 1));
  for (int y = 0; y < h; ++y) {
    ring.Window(y);
    const uint8_t* rows[L];
    for (int k = 0; k < L; ++k) rows[k] = ring.Row(y, k);
    for (int x = 0; x < w; x += 32) {
      __m256i answer = _mm256_setzero_si256();
      for (int bit = 128; bit > 0; bit >>= 1) {
        const __m256i candidate = _mm256_or_si256(answer, _mm256_set1_epi8(static_cast<char>(bit)));
        __m256i atOrAbove = _mm256_setzero_si256();
        for (int k = 0; k < L; ++k)
          for (int j = 0; j < L; ++j) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x + j));
            atOrAbove = _mm256_sub_epi8(atOrAbove, _mm256_cmpeq_epi8(_mm256_max_epu8(s, candidate), s));
          }
        const __m256i take = _mm256_cmpeq_epi8(_mm256_max_epu8(atOrAbove, enough), atOrAbove);
        answer = _mm256_or_si256(answer, _mm256_and_si256(take, _mm256_set1_epi8(static_cast<char>(bit))));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + static_cast<size_t>(y) * w + x), answer);
    }
  }
}
#endif

// The largest radius that goes bit by bit.
constexpr int kBitRadius = 3;

// One pass of radius c (1 to kBitRadius) on a layer at least 16 wide.
void BitPass(const uint8_t* from, uint8_t* to, int w, int h, int c) {
  const int rank = (2 * c + 1) * (2 * c + 1) / 2;
#if QGEN_MEDIAN_AVX2
  if (ActiveVectorLevel() >= VectorLevel::kAvx2 && w >= 32) {
    switch (c) {
      case 1: return BitPassAvx2<1>(from, to, w, h, rank);
      case 2: return BitPassAvx2<2>(from, to, w, h, rank);
      default: return BitPassAvx2<3>(from, to, w, h, rank);
    }
  }
#endif
  switch (c) {
    case 1: return BitPassSse2<1>(from, to, w, h, rank);
    case 2: return BitPassSse2<2>(from, to, w, h, rank);
    default: return BitPassSse2<3>(from, to, w, h, rank);
  }
}

// The bit-by-bit passes in the shape the pass and channel loops take; they
// need no counts.
class BitRows {
 public:
  BitRows(int w, int h, int c, Scratch&) : w_(w), h_(h), c_(c) {}
  static size_t ScratchBytes(int) { return 0; }
  void Run(const uint8_t* from, uint8_t* to, int, int) { BitPass(from, to, w_, h_, c_); }

 private:
  const int w_, h_, c_;
};
#endif

}  // namespace

void LayerSet::BlurMedian(uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations) {
  const int w = width_, h = height_;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Layer& target = layers_[layer];
  Layer temp;
  AllocateLayer(temp, w, h);
  // The output is the rank-th smallest sample, counted from 1: one below the
  // middle of the window. A 1 x 1 window has rank 0 and always gives 255.
  // Channels do not mix, so each runs all its passes in turn; a pass that
  // changes nothing makes every later pass a copy.
  if (iterations > 0 && radius == 0) {
    for (int ch = 0; ch < 4; ++ch)
      if (HasChannel(mask, ch)) std::memset(target.plane(ch), 255, size);
  } else if (iterations > 0) {
    // Two sets of counts fit the temporary layer when they are bytes.
    const bool split = ParallelWorkers() >= 2;
#if defined(__SSE2__)
    if (radius <= kBitRadius && w >= 16)
      MedianChannels<BitRows>(target, temp, mask, radius, iterations, split);
    else
#endif
#if QGEN_MEDIAN_AVX2
    if (PairRows::Fits(w, radius))
      MedianChannels<PairRows>(target, temp, mask, radius, iterations, split);
    else
#endif
    if (radius <= 7)
      MedianChannels<TinyRows>(target, temp, mask, radius, iterations, split);
    else if (radius <= 127)
      MedianChannels<NarrowRows>(target, temp, mask, radius, iterations, split);
    else
      MedianChannels<WideRows>(target, temp, mask, radius, iterations, false);
  }
  ReleaseLayer(temp);
}

}  // namespace qgen
