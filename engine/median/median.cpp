// blurs/median: the rank filter over a square window, pass after pass.
//
// The output is the rank-th smallest sample, counted from 1: one below the
// middle of the window. A window strategy runs each pass (strategy.h):
// small windows go through comparison networks (network_rows.cpp); larger
// ones keep column
// histograms as running counts (column_counts.h), in bytes up to radius 7
// (tiny_rows.cpp) and 127 (narrow_rows.cpp), in 16 bits beyond
// (wide_rows.cpp). With AVX2, windows of radius 6 to 63 no wider than the
// layer follow the window's counts of 31 values around the answer instead,
// so that a pixel needs one comparison (pair_rows.cpp).
#include <cstring>
#include <utility>

#include "engine/layer_set.h"
#include "engine/median/scratch.h"
#include "engine/median/strategy.h"
#include "engine/parallel.h"
#include "engine/vector_isa.h"

namespace qgen {
namespace median {

void RunPasses(Pass& pass, const Channels& channels) {
  Layer& target = *channels.target;
  const size_t size = static_cast<size_t>(target.width) * static_cast<size_t>(target.height);
  for (int i = 0; i < channels.count; ++i) {
    uint8_t* plane = target.plane(channels.list[i]);
    // The passes go back and forth between the plane and `out`; the last
    // result goes to the plane.
    uint8_t* from = plane;
    uint8_t* to = channels.out;
    bool stopped = false;
    for (int t = 0; t < channels.iterations; ++t) {
      if (channels.stop && channels.stop->load(std::memory_order_relaxed)) {
        stopped = true;
        break;
      }
      pass.Run(from, to);
      // A pass that changes nothing makes every later pass a copy.
      if (std::memcmp(from, to, size) == 0) break;
      std::swap(from, to);
    }
    if (from != plane) std::memcpy(plane, from, size);
    if (stopped) return;
  }
}

namespace {

const Strategy& Choose(const Window& window) {
#if defined(__SSE2__)
  if (window.c <= kNetworkRowsMaxRadius && window.w >= kNetworkRowsMinWidth) return kNetworkRows;
#endif
#if defined(QGEN_VECTOR_FORMS)
  if (PairRowsFit(window)) return kPairRows;
#endif
  if (window.c <= kTinyRowsMaxRadius) return kTinyRows;
  if (window.c <= kNarrowRowsMaxRadius) return kNarrowRows;
  return kWideRows;
}

// The selected channels, split between the machine's cores when there are
// two or more and two sets of the strategy's counts fit: each core takes the
// next channel, with a result plane and a plane of counts of the temporary
// layer, and 16 bytes per column of its own.
void FilterChannels(const Strategy& strategy, const Window& window, Layer& target, uint8_t* const* temp,
                    uint8_t mask, int iterations, const std::atomic<bool>* stop) {
  const size_t size = static_cast<size_t>(window.w) * static_cast<size_t>(window.h);
  int list[4], count = 0;
  for (int ch = 0; ch < 4; ++ch)
    if (HasChannel(mask, ch)) list[count++] = ch;
  if (strategy.splits && count >= 2 && ParallelWorkers() >= 2) {
    static_assert(kTeamThreads == 2, "each thread takes two of the temporary layer's four planes");
    // A plane holds the value counts of a 256 x 256 layer's byte columns
    // (256 a column), the spare their block counts (16 a column).
    constexpr int kSpare = 16 * 256;
    RunBands(count, count, [&](int thread, int begin, int end) {
      alignas(16) uint8_t spare[kSpare];
      Scratch scratch({{temp[2 * thread + 1], size}, {spare, kSpare}},
                      strategy.scratchBytes(window.w));
      strategy.passes(window, scratch,
                      {&target, temp[2 * thread], list + begin, end - begin, iterations, stop});
    });
    return;
  }
  // Temporary plane 0 takes each pass's result; planes 1 to 3 hold the counts.
  Scratch scratch({{temp[1], size}, {temp[2], size}, {temp[3], size}},
                  strategy.scratchBytes(window.w));
  strategy.passes(window, scratch, {&target, temp[0], list, count, iterations, stop});
}

}  // namespace
}  // namespace median

void LayerSet::BlurMedian(uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  // Channels do not mix, so each runs all its passes in turn. A 1 x 1 window
  // has rank 0 and always gives 255.
  if (iterations > 0 && radius == 0) {
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (int ch = 0; ch < 4; ++ch)
      if (HasChannel(mask, ch)) std::memset(target.plane(ch), 255, size);
  } else if (iterations > 0) {
    const median::Window window = {w, h, radius, ActiveVectorLevel()};
    // The scratch memory's planes in place of the temporary layer's.
    uint8_t* const temp[4] = {scratchPlane(0), scratchPlane(1), scratchPlane(2), scratchPlane(3)};
    median::FilterChannels(median::Choose(window), window, target, temp, mask, iterations, stop_);
  }
}

}  // namespace qgen
