// Windows up to 255 wide. The block of the answer seldom changes from pixel
// to pixel, so it is followed: the samples below the block and up to its end
// change only by what the entering and the leaving column hold there, and
// the block's running counts by those columns' counts of the block. When the
// answer leaves the block, the window's running block counts (brought up to
// date when needed) give the new one.
#include <cstring>
#include <utility>

#include "engine/median/column_counts.h"
#include "engine/median/count_lanes.h"
#include "engine/median/strategy.h"

namespace qgen::median {
namespace {

#if defined(QGEN_VECTOR_FORMS)
QGEN_TARGET_AVX2 inline __m256i Widen(const uint8_t* counts) { return Avx2Lanes16::Widen(counts); }
// How many lanes of k are below `limit` (both flipped for large counts).
QGEN_TARGET_AVX2 inline int Below(__m256i k, __m256i limit) {
  const unsigned lanes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi16(limit, k)));
  return __builtin_ctz(~lanes) >> 1;
}
#endif

class NarrowRows final : public Pass, ColumnCounts<uint8_t, uint16_t> {
 public:
  NarrowRows(const Window& window, Scratch& scratch)
      : ColumnCounts(window.w, window.h, window.c, scratch), level_(window.level) {}

  void Run(const uint8_t* from, uint8_t* to) override {
    Start(from, 0);
    // Signed 16-bit comparisons hold counts up to 32767; windows from 183
    // wide (radius 91) hold more.
    const bool large = length_ * length_ > 32767;
#if defined(QGEN_VECTOR_FORMS)
    if (level_ >= VectorLevel::kAvx2) return large ? RowsAvx2<true>(to) : RowsAvx2<false>(to);
#endif
    if (large)
      Rows<true>(to);
    else
      Rows<false>(to);
  }

 private:
  template <bool Large>
  void Rows(uint8_t* to) {
    const int w = w_, h = h_, rank = rank_, leaving = -1 - c_, entering = -1 - c_ + partColumns_;
    for (int y = 0; y < h; ++y) {
      if (y > 0) Down(y);
      // blocks[8 + b]: the running count of blocks 0 to b; blocks[7] = 0.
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
          k = BringBlock(b, x);
        }
        out[x] = static_cast<uint8_t>(16 * b + Below16<Large>(k, rank - below));
      }
    }
  }

  // The window's running counts of block b at column x, from where they
  // were last kept.
  Counts16 BringBlock(int b, int x) {
    Counts16 k;
    Bring<Lanes16>(k, kernel_ + 16 * b, b, blockAt_[b], x);
    return k;
  }

#if defined(QGEN_VECTOR_FORMS)
  // The loop of Rows with the 16 counts of a block in one AVX2 register. It
  // also keeps the block the answer left last in registers, since an answer
  // near a block's edge goes back and forth, and walks the columns by byte
  // offsets.
  template <bool Large>
  QGEN_TARGET_AVX2 void RowsAvx2(uint8_t* to) {
    const int w = w_, h = h_, rank = rank_, leaving = -1 - c_, entering = -1 - c_ + partColumns_;
    const __m256i flip = _mm256_set1_epi16(Large ? static_cast<int16_t>(0x8000) : 0);
    const __m256i rankLimit = _mm256_xor_si256(_mm256_set1_epi16(static_cast<int16_t>(rank)), flip);
    const uint8_t* const columnBlocks = blocks_;
    for (int y = 0; y < h; ++y) {
      if (y > 0) Down(y);
      alignas(32) uint16_t blocks[32] = {};
      std::memcpy(kernel_, startFine_, sizeof kernel_);
      std::memcpy(blocks + 16, startBlocks_, sizeof startBlocks_);
      for (int& at : blockAt_) at = 0;
      __m256i running = _mm256_load_si256(reinterpret_cast<const __m256i*>(blocks + 16));
      int b = Below(_mm256_xor_si256(running, flip), rankLimit);
      __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(kernel_ + 16 * b));
      const uint8_t* block = fine_[b];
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
          lastK = BringBlockAvx2(now, x);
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

  // BringBlock in AVX2, kept out of the loop above.
  __attribute__((noinline)) QGEN_TARGET_AVX2 __m256i BringBlockAvx2(int b, int x) {
    Avx2Lanes16::Sum k;
    Bring<Avx2Lanes16>(k, kernel_ + 16 * b, b, blockAt_[b], x);
    return k.v;
  }
#endif

  [[maybe_unused]] const VectorLevel level_;  // unused where there are no wider forms
  alignas(32) uint16_t kernel_[256];  // the window's running counts of each block, as last kept
  int blockAt_[16];                   // the column where each block's were kept
};

void Passes(const Window& window, Scratch& scratch, const Channels& channels) {
  NarrowRows rows(window, scratch);
  RunPasses(rows, channels);
}

}  // namespace

const Strategy kNarrowRows = {ColumnCounts<uint8_t, uint16_t>::ScratchBytes, Passes, true};

}  // namespace qgen::median
