// layer/mul, layer/add, layer/copy, layer/shade.
#include <cstring>

#include "engine/layer_set.h"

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
  const int size = width_ * height_;
  const uint8_t* factor = plane(source, channel);
  uint8_t* planes[3] = {plane(destination, kRed), plane(destination, kGreen),
                        plane(destination, kBlue)};
  // Block by block: the factors are read before any colour of the block
  // changes (the factor may be a colour plane of the destination itself),
  // then each colour plane is shaded in a loop the compiler vectorises.
  constexpr int kBlock = 256;
  uint8_t e[kBlock];
  for (int start = 0; start < size; start += kBlock) {
    const int n = size - start < kBlock ? size - start : kBlock;
    std::memcpy(e, factor + start, static_cast<size_t>(n));
    for (uint8_t* d : planes) {
      uint8_t* p = d + start;
      for (int i = 0; i < n; ++i) {
        const int v = p[i], f = e[i];
        // 128 is neutral; below it darkens towards 0, above it lightens
        // towards 255. Both are computed and one is kept.
        const int dark = (v * f) >> 7;
        const int light = v + (((255 - v) * (f > 128 ? f - 128 : 0)) >> 7);
        p[i] = static_cast<uint8_t>(f <= 128 ? dark : light);
      }
    }
  }
}

}  // namespace qgen
