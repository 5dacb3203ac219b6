// Windows up to 15 wide: every count fits a byte. Each pixel finds its block
// from the running block counts, then adds up that block's running counts
// over the window's columns afresh.
#include <cstring>

#include "engine/median/column_counts.h"
#include "engine/median/count_lanes.h"
#include "engine/median/strategy.h"

namespace qgen::median {
namespace {

class TinyRows final : public Pass, ColumnCounts<uint8_t, uint8_t> {
 public:
  TinyRows(const Window& window, Scratch& scratch)
      : ColumnCounts(window.w, window.h, window.c, scratch), level_(window.level) {}

  void Run(const uint8_t* from, uint8_t* to) override {
    Start(from, 0);
#if defined(QGEN_VECTOR_FORMS)
    if (level_ >= VectorLevel::kAvx2) return RowsAvx2(to);
#endif
    Rows(to);
  }

 private:
#if defined(QGEN_VECTOR_FORMS)
  // The same loop in AVX encodings.
  QGEN_TARGET_AVX2 void RowsAvx2(uint8_t* to) { Rows(to); }
#endif

  __attribute__((always_inline)) void Rows(uint8_t* to) {
    const int w = w_, h = h_, c = c_, part = partColumns_, rank = rank_;
    for (int y = 0; y < h; ++y) {
      if (y > 0) Down(y);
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

  [[maybe_unused]] const VectorLevel level_;  // unused where there are no wider forms
};

void Passes(const Window& window, Scratch& scratch, const Channels& channels) {
  TinyRows rows(window, scratch);
  RunPasses(rows, channels);
}

}  // namespace

const Strategy kTinyRows = {ColumnCounts<uint8_t, uint8_t>::ScratchBytes, Passes, true};

}  // namespace qgen::median
