#pragma once

#include <atomic>

// The window strategies of blurs/median, and what the pass and channel loops
// (median.cpp) need from them.
#include <cstddef>
#include <cstdint>

#include "engine/layer_set.h"
#include "engine/median/scratch.h"
#include "engine/vector_isa.h"

namespace qgen::median {

// One filter call: the layer's size, the radius c and the vector level its
// loops use.
struct Window {
  int w, h, c;
  VectorLevel level;
};

// The channels one thread filters: each in turn gets all its passes, each
// pass's result going to `out` and back over the channel.
struct Channels {
  Layer* target;
  uint8_t* out;
  const int* list;
  int count;
  int iterations;
  const std::atomic<bool>* stop;  // set: no further passes (see LayerSet::setStopFlag)
};

// One pass over a whole plane, from `from` into `to`.
class Pass {
 public:
  virtual void Run(const uint8_t* from, uint8_t* to) = 0;

 protected:
  ~Pass() = default;
};

// Every pass of every channel, with `pass`.
void RunPasses(Pass& pass, const Channels& channels);

// A window strategy: the scratch memory its counts take at width w, and its
// passes over some channels, with counts set up once for all of them.
// `splits`: two sets of its counts fit the temporary layer, so two threads
// can take a channel each.
struct Strategy {
  size_t (*scratchBytes)(int w);
  void (*passes)(const Window& window, Scratch& scratch, const Channels& channels);
  bool splits;
};

#if defined(__SSE2__)
// Comparison networks (network_rows.cpp), 16, 32 or 64 pixels at a time, up
// to radius 3: the largest whose network the tests check on every input of
// 0s and 1s (8^7 of them for 7 sorted columns of 7). A row must hold one
// vector of 16 pixels.
extern const Strategy kNetworkRows;
constexpr int kNetworkRowsMaxRadius = 3;
constexpr int kNetworkRowsMinWidth = 16;
#endif

// Every count in a byte: up to radius 7, a window 15 wide holds at most 225
// samples.
extern const Strategy kTinyRows;
constexpr int kTinyRowsMaxRadius = 7;

// Columns counted in bytes, the window in 16 bits: up to radius 127, a
// column holds at most 255 samples and the window 255^2 = 65025.
extern const Strategy kNarrowRows;
constexpr int kNarrowRowsMaxRadius = 127;

// Columns counted in 16 bits, the window in 32: any radius (at 255, a column
// holds 511 samples and the window 261121).
extern const Strategy kWideRows;

#if defined(QGEN_VECTOR_FORMS)
// With AVX2, radius 6 to 63 on layers at least as wide as the window (see
// pair_rows.cpp for why these limits).
extern const Strategy kPairRows;
bool PairRowsFit(const Window& window);
#endif

}  // namespace qgen::median
