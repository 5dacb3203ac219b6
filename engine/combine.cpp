// layer/mul, layer/add, layer/copy, layer/shade.
#include <cstring>

#include "engine/lanes.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/vector_isa.h"

namespace qgen {

namespace {

// Calls pair(destination channel, source channel) for the pairs of a
// ChannelPairMask: the k-th destination channel of the high nibble with the
// k-th source channel of the low nibble, counted from R, in destination order.
// Destination channels left over once the sources run out are not called.
template <typename Pair>
void ForEachPair(uint8_t pairMask, Pair pair) {
  const uint8_t destinations = pairMask >> 4;
  const uint8_t sources = pairMask & 15;
  int s = 0;
  for (int j = 0; j < 4; ++j) {
    if (!HasChannel(destinations, j)) continue;
    while (s < 4 && !HasChannel(sources, s)) ++s;
    if (s == 4) return;
    pair(j, s);
    ++s;
  }
}

}  // namespace

void LayerSet::MulChannels(uint8_t destination, uint8_t source, uint8_t pairMask) {
  const int size = width_ * height_;
  ForEachPair(pairMask, [&](int j, int i) {
    uint8_t* d = plane(destination, j);
    const uint8_t* s = plane(source, i);
    // Divides by 256, not 255: 255 x 255 gives 254.
    for (int p = 0; p < size; ++p) d[p] = static_cast<uint8_t>((d[p] * s[p]) >> 8);
  });
}

void LayerSet::AddChannels(uint8_t destination, uint8_t source, uint8_t pairMask) {
  const int size = width_ * height_;
  ForEachPair(pairMask, [&](int j, int i) {
    uint8_t* d = plane(destination, j);
    const uint8_t* s = plane(source, i);
    for (int p = 0; p < size; ++p) {
      const int sum = d[p] + s[p];
      d[p] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    }
  });
}

void LayerSet::CopyChannels(uint8_t destination, uint8_t source, uint8_t pairMask) {
  const size_t size = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  ForEachPair(pairMask, [&](int j, int i) {
    uint8_t* d = plane(destination, j);
    const uint8_t* s = plane(source, i);
    if (d != s) std::memcpy(d, s, size);  // a plane copied onto itself stays as it is
  });
}

void LayerSet::ShadeLayer(uint8_t destination, uint8_t source, uint8_t channel) {
  const uint8_t* factor = plane(source, channel);
  uint8_t* planes[3] = {plane(destination, kRed), plane(destination, kGreen),
                        plane(destination, kBlue)};
  const VectorLevel level = ActiveVectorLevel();
  RunPixelBands(width_, height_, [&](int begin, int end) {
    lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
      const uint8_t* const factors = factor;
      uint8_t* const colours[3] = {planes[0], planes[1], planes[2]};
      lanes::Along<V>(begin, end, [&]<class L>(int i) QGEN_ALWAYS_INLINE {
        using I = typename L::I;
        // The factors come first: they may be a colour plane of the
        // destination itself.
        const I e = L::LoadBytes(factors + i);
        // 128 is neutral; below it darkens towards 0, above it lightens
        // towards 255. Both are computed and one is kept.
        const I above = L::Max(e - L::Splat(128), L::Splat(0));
        const auto lighten = L::Gt(e, L::Splat(128));
        for (uint8_t* d : colours) {
          const I v = L::LoadBytes(d + i);
          const I dark = L::ShiftRight(v * e, 7);
          const I light = v + L::ShiftRight((L::Splat(255) - v) * above, 7);
          L::StoreLowBytes(d + i, L::Select(lighten, light, dark));
        }
      });
    });
  });
}

}  // namespace qgen
