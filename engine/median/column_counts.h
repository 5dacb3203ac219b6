#pragma once

// The column counts the counting strategies of blurs/median share.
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
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/median/scratch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qgen::median {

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
  alignas(16) uint8_t bytes[17][16];  // 1 in the lanes from n on
  alignas(16) uint16_t words[17][16];
  constexpr FromMasks() : bytes(), words() {
    for (int n = 0; n <= 16; ++n)
      for (int j = 0; j < 16; ++j) bytes[n][j] = words[n][j] = j >= n ? 1 : 0;
  }
};
inline constexpr FromMasks kFrom;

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
// type Kernel), carried down from row to row. Count must hold a column's
// 2c + 1 samples and Kernel the window's (2c + 1)^2. The counts of the 16
// blocks lie block by block (all columns of block 0, then of block 1, ...),
// or, when ByColumn, column by column, so that a column's neighbouring
// blocks are next to each other.
template <typename Count, typename Kernel, bool ByColumn = false>
class ColumnCounts {
 public:
  // 256 value counts and 16 block counts per column.
  static size_t ScratchBytes(int w) { return static_cast<size_t>(w) * (256 + 16) * sizeof(Count); }

  ColumnCounts(int w, int h, int c, Scratch& scratch)
      : w_(w), h_(h), c_(c), length_(2 * c + 1), fullRows_(length_ / h), partRows_(length_ % h),
        fullColumns_(length_ / w), partColumns_(length_ % w), rank_(length_ * length_ / 2),
        columnGroup_(std::numeric_limits<Count>::max() / length_) {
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
  // Layer widths are powers of two.
  int Column(int x) const { return x & (w_ - 1); }
  // Counts between one column's block and the next column's.
  static constexpr size_t kFineColumn = ByColumn ? 256 : 16;
  // A column's running counts of block b, and of the blocks.
  Count* Fine(int column, int b) const { return fine_[b] + kFineColumn * column; }
  Count* Blocks(int column) const { return blocks_ + 16 * column; }
  // Block b's counts, or the blocks' when b is 16.
  Count* Counts(int column, int b) const { return b == 16 ? Blocks(column) : Fine(column, b); }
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

  // The window's running counts of block b (of the blocks when b is 16) at
  // column x, into k and `saved`, from those saved at column `at`: by
  // replaying the columns that entered and left in between, or by counting
  // the window's columns afresh. A replay step reads two columns; a recount
  // reads the partColumns_ columns and the whole rows' counts, so it is
  // taken once the replay would read more.
  template <typename Lanes>
  __attribute__((always_inline)) void Bring(typename Lanes::Sum& k, Kernel* saved, int b, int at,
                                            int x) const {
    if (2 * (x - at) <= partColumns_ + 1) {
      Lanes::Load(k, saved);
      for (int t = at + 1; t <= x; ++t) Lanes::Step(k, Counts(Entering(t), b), Counts(Leaving(t), b));
    } else {
      WholeRows(saved, b);
      Lanes::Load(k, saved);
      AddColumns<Lanes>(k, b, Column(x - c_), partColumns_);
    }
    Lanes::Store(k, saved);
  }

  // Adds to k the running counts of block b (of the blocks when b is 16) of
  // `count` columns from `first` on, round the wrap: added in groups of
  // columnGroup_ in Count, then widened.
  template <typename Lanes>
  __attribute__((always_inline)) void AddColumns(typename Lanes::Sum& k, int b, int first,
                                                 int count) const {
    const Count* const counts = Counts(0, b);
    const size_t stride = b == 16 ? 16 : kFineColumn;
    const Count* const end = counts + stride * static_cast<size_t>(w_);
    const Count* p = counts + stride * static_cast<size_t>(first);
    auto next = [&] { p = p + stride == end ? counts : p + stride; };
    if (columnGroup_ == 1) {
      for (int i = 0; i < count; ++i, next()) Lanes::AddColumn(k, p);
      return;
    }
    for (int i = 0; i < count; i += columnGroup_) {
      const int n = std::min(columnGroup_, count - i);
      typename Lanes::Part sum;
      Lanes::Clear(sum);
      for (int j = 0; j < n; ++j, next()) Lanes::Add(sum, p);
      Lanes::AddWidened(k, sum);
    }
  }

  // The running counts of block b (or the blocks, at 16) of the columns the
  // window covers whole, on layers narrower than the window; none on wider
  // ones.
  void WholeRows(Kernel* k, int b) const {
    if (fullColumns_ == 0) {
      std::memset(k, 0, 16 * sizeof(Kernel));
      return;
    }
    int32_t sum = 0;
    for (int j = 0; j < 16; ++j) {
      if (b == 16)
        for (int v = 16 * j; v < 16 * j + 16; ++v) sum += rowCounts_[v];
      else
        sum += rowCounts_[16 * b + j];
      k[j] = static_cast<Kernel>(fullColumns_ * sum);
    }
  }

  const int w_, h_, c_, length_;
  const int fullRows_, partRows_, fullColumns_, partColumns_;
  const int rank_;  // the answer is the rank-th smallest sample, counted from 1
  // Columns whose counts add up within Count: a column holds at most
  // length_ samples.
  const int columnGroup_;
  const uint8_t* from_ = nullptr;
  bool keepStart_ = true;  // Down carries the window at column 0 along
  Count* fine_[16];             // per block: 16 running counts of column 0, then of the others
  Count* fineOf_[256];          // fine_ of each value's block
  Count* blocks_;               // 16 running block counts per column, column by column
  int32_t rowCounts_[256];      // all columns together
  alignas(16) Kernel startFine_[256];   // the window at column 0, block by block
  alignas(16) Kernel startBlocks_[16];  // and its running block counts
};

}  // namespace qgen::median
