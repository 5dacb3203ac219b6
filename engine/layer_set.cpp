/*
 * Allocates the engine's layers, each four zeroed byte planes, plus one shared scratch buffer, and
 * frees them again; it also packs a layer's planes into 32-bit pixels and samples a plane
 * bilinearly with wrapping. initialise must run before any operation touches layers or scratch.
 * release sets lastLayer_ to -1, so isLayer then rejects every index.
 */
#include "engine/layer_set.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/fatal.h"
#include "engine/interleave.h"
#include "engine/lanes.h"
#include "engine/parallel.h"
#include "engine/sampling.h"

namespace qgen {

void AllocateLayer(Layer& layer, int32_t width, int32_t height) {
  layer.width = width;
  layer.height = height;
  // Multiplied in size_t so large sizes do not overflow int.
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (auto& plane : layer.planes) {
    // nothrow makes a failed allocation yield null, which reaches Fatal instead of throwing.
    plane.reset(new (std::nothrow) uint8_t[size]);
    if (!plane) Fatal("tex_gen memory");
    std::memset(plane.get(), 0, size);
  }
}

void Interleave(const Layer& layer, uint32_t* packed) {
  const uint8_t* const planes[4] = {layer.plane(0), layer.plane(1), layer.plane(2), layer.plane(3)};
  const VectorLevel level = ActiveVectorLevel();
  RunPixelBands(layer.width, layer.height, [&](int begin, int end) {
    lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
      const uint8_t *const p0 = planes[0], *const p1 = planes[1], *const p2 = planes[2], *const p3 = planes[3];
      int32_t* const out = reinterpret_cast<int32_t*>(packed);
      lanes::Along<V>(begin, end, [&]<class L>(int i) QGEN_ALWAYS_INLINE {
        // Channel 0 lands in the low byte: planes holding 1, 2, 3, 4 pack to 0x04030201.
        L::Store(out + i, L::LoadBytes(p0 + i) | L::ShiftLeft(L::LoadBytes(p1 + i), 8) |
                              L::ShiftLeft(L::LoadBytes(p2 + i), 16) | L::ShiftLeft(L::LoadBytes(p3 + i), 24));
      });
    });
  });
}

void ReleaseLayer(Layer& layer) {
  for (auto& plane : layer.planes) plane.reset();
}

void LayerSet::initialise(uint8_t lastLayer, int32_t width, int32_t height) {
  // Releasing first frees a previous set before the new one is allocated.
  release();
  width_ = width;
  height_ = height;
  lastLayer_ = lastLayer;
  // The sizes are powers of two; the shift addresses rows.
  widthShift_ = static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(width))) - 1;
  // A lastLayer of 63 gives 64 layers, indices 0 to 63.
  layers_.resize(static_cast<size_t>(lastLayer) + 1);
  for (Layer& layer : layers_) AllocateLayer(layer, width, height);
  // One more word: samplers read pixels in pairs, the last with the word
  // after it.
  const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height) + 1;
  scratch_.reset(new (std::nothrow) uint32_t[words]);
  if (!scratch_) Fatal("tex_gen memory");
  std::memset(scratch_.get(), 0, words * sizeof(uint32_t));
  // The step is 6.28318 / 256, a little short of a full turn; the tables are
  // computed in double and rounded once.
  for (int i = 0; i < 256; ++i) {
    const double angle = static_cast<double>(i) * 0.024543671875;
    sine_[i] = static_cast<float>(std::sin(angle));
    cosine_[i] = static_cast<float>(std::cos(angle));
  }
}

void LayerSet::release() {
  for (Layer& layer : layers_) ReleaseLayer(layer);
  layers_.clear();
  scratch_.reset();
  lastLayer_ = -1;
}

int LayerSet::SampleWrapped(const Layer& layer, int channel, float x, float y) const {
  WrappedPosition at;
  // Returns 0 when WrapPosition reports no usable position.
  if (!WrapPosition(x, y, width_, height_, widthShift_, at)) return 0;
  const uint8_t* p = layer.plane(channel);
  return BlendBilinear(p[at.i00], p[at.i10], p[at.i01], p[at.i11], at.fx, at.fy);
}

}  // namespace qgen
