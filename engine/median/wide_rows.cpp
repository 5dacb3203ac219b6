// Windows wider than 255: the answer moves little from pixel to pixel, so it
// is followed: the samples below it and up to it change only by what the
// entering and the leaving column hold there. When it leaves that range it
// is found afresh from the window's running counts.
#include <cstring>

#include "engine/median/column_counts.h"
#include "engine/median/count_lanes.h"
#include "engine/median/strategy.h"

namespace qgen::median {
namespace {

class WideRows final : public Pass, ColumnCounts<uint16_t, int32_t> {
 public:
  WideRows(const Window& window, Scratch& scratch)
      : ColumnCounts(window.w, window.h, window.c, scratch) {}

  void Run(const uint8_t* from, uint8_t* to) override {
    Start(from, 0);
    for (int y = 0; y < h_; ++y) {
      if (y > 0) Down(y);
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
  using Lanes = PlainLanes<uint16_t, int32_t>;

  // Samples of a column below value v (v up to 256).
  int ColumnBelow(int column, int v) const {
    const int b = v >> 4, j = v & 15;
    return (b > 0 ? Blocks(column)[b - 1] : 0) + (j > 0 ? Fine(column, b)[j - 1] : 0);
  }

  // Brings the window's running counts of block b (of the blocks at 16) to
  // column x.
  void Sync(int b, int x) {
    if (blockAt_[b] == x) return;
    Lanes::Sum k;
    Bring<Lanes>(k, b == 16 ? windowBlocks_ : kernel_ + 16 * b, b, blockAt_[b], x);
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

void Passes(const Window& window, Scratch& scratch, const Channels& channels) {
  WideRows rows(window, scratch);
  RunPasses(rows, channels);
}

}  // namespace

// Its 16-bit counts take twice what a thread's share of the temporary layer
// holds, so one thread takes every channel.
const Strategy kWideRows = {ColumnCounts<uint16_t, int32_t>::ScratchBytes, Passes, false};

}  // namespace qgen::median
