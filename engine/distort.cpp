// distort/sine, distort/offset, distort/twirl, distort/map.
//
// All four map every output pixel back to a source position in the layer as
// it was before the call: offset copies each plane before moving it, and the
// others sample an interleaved copy of the layer and write straight back, so
// no output pixel reads another's result. The copies go to the layer set's
// scratch memory, in place of the temporary layer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/interleave.h"
#include "engine/lanes.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/sampling.h"
#include "engine/vector_isa.h"

namespace qgen {
namespace {


// The layer's four planes interleaved, in place of the temporary layer: the
// distortions sample it and write their results straight to the layer.
PackedLayer Interleaved(const Layer& layer, int widthShift, uint32_t* memory) {
  Interleave(layer, memory);
  return {memory, layer.width, layer.height, widthShift};
}

// Lane k's column: x + k, as a float.
template <class L>
QGEN_ALWAYS_INLINE inline typename L::F Columns(int x) {
  return L::ToFloat(L::Iota() + L::Splat(x));
}

}  // namespace

void LayerSet::DistortSine(uint8_t layer, uint8_t amplitudeX, uint8_t amplitudeY, uint8_t periodX,
                           uint8_t periodY) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  // Amplitudes in pixels: 255 gives the whole width or height.
  const float ax = static_cast<float>(amplitudeX) * kInv255 * static_cast<float>(w);
  const float ay = static_cast<float>(amplitudeY) * kInv255 * static_cast<float>(h);
  const int stepX = 256 / w, stepY = 256 / h;
  const PackedLayer source = Interleaved(target, widthShift_, scratchPixels());
  uint8_t* const out[4] = {target.plane(0), target.plane(1), target.plane(2), target.plane(3)};
  const float* const sine = sine_.data();
  const float* const cosine = cosine_.data();
  const VectorLevel level = ActiveVectorLevel();
  auto rows = [&](int yBegin, int yEnd) {
    lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
      const PackedLayer from = source;
      for (int y = yBegin; y < yEnd; ++y) {
        // The sideways shift depends on the row, the vertical one on the column.
        const int u = (periodX * y * stepX) & 255;
        const float sx0 = ax * sine[u];
        const float fy = static_cast<float>(y);
        lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
          const typename L::I v = (L::Splat(periodY) * (L::Iota() + L::Splat(x)) * L::Splat(stepY)) & L::Splat(255);
          const typename L::F sx = L::Splat(sx0) + Columns<L>(x);
          const typename L::F sy = L::Splat(ay) * L::Gather(cosine, v) + L::Splat(fy);
          typename L::I values[4];
          SampleLanes<L>(from, sx, sy, values);
          StoreLanes<L>(out, static_cast<size_t>(y) * w + x, values);
        });
      }
    });
  };
  RunBands(h, kRowBands, [&](int, int yBegin, int yEnd) { rows(yBegin, yEnd); });
}

void LayerSet::DistortOffset(uint8_t layer, uint8_t offsetX, uint8_t offsetY) {
  const int w = width_, h = height_;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Layer& target = layers_[layer];
  // 255 scales to 256, a full turn that leaves the picture where it was.
  const int dx = static_cast<int>(static_cast<float>(offsetX) * kInv255 * static_cast<float>(w));
  const int dy = static_cast<int>(static_cast<float>(offsetY) * kInv255 * static_cast<float>(h));
  // Plane by plane through one plane's copy in the scratch memory, in place
  // of the temporary layer: row y takes row y - dy of the copy, turned right
  // by dx.
  uint8_t* const copy = scratchPlane(0);
  const size_t turn = static_cast<size_t>(dx & (w - 1)), rest = static_cast<size_t>(w) - turn;
  for (int c = 0; c < 4; ++c) {
    uint8_t* p = target.plane(c);
    std::memcpy(copy, p, size);
    for (int y = 0; y < h; ++y) {
      const uint8_t* from = copy + (static_cast<size_t>((y - dy) & (h - 1)) << widthShift_);
      uint8_t* to = p + static_cast<size_t>(y) * w;
      std::memcpy(to + turn, from, rest);
      std::memcpy(to, from + rest, turn);
    }
  }
}

namespace {

// The turn of distort/twirl at distance d from the centre: q is R / s.
template <class L>
QGEN_ALWAYS_INLINE inline typename L::F TwirlAngle(const typename L::F& d, float rf, float q) {
  const typename L::F r = L::Splat(rf);
  const typename L::F rim = r - d;
  const typename L::F f = L::Select(L::Gt(d, r), L::Splat(0.0f), rim * rim / r);
  return f / L::Splat(q) * L::Splat(6.2831855f);
}

// Lanes lo to hi - 1 of the four channels' values to a run of pixels of one
// row: lane k to column x0 + k, or x0 - k when `backwards`.
template <class L>
QGEN_ALWAYS_INLINE inline void StoreRun(uint8_t* const* out, size_t row, int x0, bool backwards, int lo,
                                        int hi, const typename L::I (&values)[4]) {
  alignas(64) uint8_t bytes[L::kWidth];
  for (int ch = 0; ch < 4; ++ch) {
    uint8_t* p = out[ch] + row;
    if (!backwards && lo == 0 && hi == L::kWidth) {
      L::StoreClamped(p + x0, values[ch]);
    } else if (!backwards) {
      L::StoreClamped(bytes, values[ch]);
      std::memcpy(p + x0 + lo, bytes + lo, static_cast<size_t>(hi - lo));
    } else {
      // Reversed, byte j is lane kWidth - 1 - j.
      L::StoreClamped(bytes, L::Reverse(values[ch]));
      std::memcpy(p + x0 - (hi - 1), bytes + L::kWidth - hi, static_cast<size_t>(hi - lo));
    }
  }
}

}  // namespace

void LayerSet::DistortTwirl(uint8_t layer, uint8_t radius, uint8_t angle) {
  const int w = width_, h = height_;
  const int cx = w / 2, cy = h / 2;
  const int r = static_cast<int>(static_cast<float>(radius) * kInv255 *
                                 static_cast<float>((w < h ? w : h) / 2));
  // With no radius every turn would be 0 / 0; nothing moves.
  if (r == 0) return;
  Layer& target = layers_[layer];
  const float rf = static_cast<float>(r);
  // Turns at the centre: 4 at angle 0, none at 128, nearly -4 at 255. At 128
  // q is +infinity and every angle below comes out 0.
  const float s = 4.0f - static_cast<float>(angle) * 0.03125f;
  const float q = rf / s;
  const PackedLayer source = Interleaved(target, widthShift_, scratchPixels());
  uint8_t* const out[4] = {target.plane(0), target.plane(1), target.plane(2), target.plane(3)};
  const VectorLevel level = ActiveVectorLevel();
  // The turn depends only on the distance from the centre, so it is worked
  // out once for each (a, b) with 0 <= b <= a and used for the eight pixels
  // (+-a, +-b) and (+-b, +-a); where these coincide (on an axis or a
  // diagonal) the same value goes to a pixel twice. Pixels at or beyond the
  // radius turn by 0 and sample their own position, which leaves them as
  // they are, so only a < r matters; a < r <= w / 2, h / 2 keeps every image
  // inside the layer.
  //
  // A tile is a vector's width of a by as many b. Along a row of a tile
  // (a fixed, b in the lanes) the images (+-b, +-a) are runs of a row of the
  // layer; along a column (b fixed, a in the lanes) so are (+-a, +-b).
  auto tile = [&]<class L>(const PackedLayer& from, int a0, int b0) QGEN_ALWAYS_INLINE {
    using F = typename L::F;
    using I = typename L::I;
    constexpr int W = L::kWidth;
    const int aEnd = std::min(a0 + W, r);
    // The cosines and sines of the tile's turns, by row (a) and by column (b).
    alignas(64) float co[W][W], si[W][W], coT[W][W], siT[W][W];
    // Lanes past a = r - 1 keep these: no turn.
    std::fill(&coT[0][0], &coT[0][0] + W * W, 1.0f);
    std::fill(&siT[0][0], &siT[0][0] + W * W, 0.0f);
    bool rowTurns[W] = {}, columnTurns[W] = {};
    bool turns = false;
    const I b = L::Iota() + L::Splat(b0);
    for (int a = a0; a < aEnd; ++a) {
      const F d = L::Sqrt(L::ToFloat(L::Splat(a * a) + b * b));
      alignas(64) float theta[W];
      L::StoreF(theta, TwirlAngle<L>(d, rf, q));
      const int i = a - a0;
      for (int k = 0; k < W; ++k) {
        // A turn of 0 (either sign) samples the pixel itself, as do the
        // lanes past b = a, which are not written.
        float c = 1.0f, t = 0.0f;
        if (theta[k] != 0.0f && b0 + k <= a) {
          c = static_cast<float>(std::cos(static_cast<double>(theta[k])));
          t = static_cast<float>(std::sin(static_cast<double>(theta[k])));
          rowTurns[i] = columnTurns[k] = turns = true;
        }
        co[i][k] = coT[k][i] = c;
        si[i][k] = siT[k][i] = t;
      }
    }
    if (!turns) return;
    const F zero = L::Splat(0.0f);
    const F centreX = L::Splat(static_cast<float>(cx)), centreY = L::Splat(static_cast<float>(cy));
    // The four images of (along, down) in the lanes, with (sign x, sign y):
    // lanes lo to hi - 1 go to row `centre y + sign y * down`, from column
    // `centre x + sign x * first` on, rightwards or leftwards.
    auto images = [&](const F& along, float down, const F& cosines, const F& sines, int first, int lo,
                      int hi) QGEN_ALWAYS_INLINE {
      for (int sy = 1; sy >= -1; sy -= 2)
        for (int sx = 1; sx >= -1; sx -= 2) {
          const F dx = sx > 0 ? along : zero - along;
          const F dy = L::Splat(static_cast<float>(sy) * down);
          const F px = (dx * cosines - dy * sines) + centreX;
          const F py = (dx * sines + dy * cosines) + centreY;
          I values[4];
          SampleLanes<L>(from, px, py, values);
          const size_t row = static_cast<size_t>(cy + sy * static_cast<int>(down)) * w;
          StoreRun<L>(out, row, cx + sx * first, sx < 0, lo, hi, values);
        }
    };
    const F bs = L::ToFloat(b);
    for (int a = a0; a < aEnd; ++a)
      if (rowTurns[a - a0])
        images(bs, static_cast<float>(a), L::LoadF(co[a - a0]), L::LoadF(si[a - a0]), b0, 0,
               std::min(W, a - b0 + 1));
    const F as = L::ToFloat(L::Iota() + L::Splat(a0));
    for (int k = 0; k < W; ++k)
      if (columnTurns[k])
        images(as, static_cast<float>(b0 + k), L::LoadF(coT[k]), L::LoadF(siT[k]), a0,
               std::max(0, b0 + k - a0), aEnd - a0);
  };
  auto part = [&](int tileBegin, int tileEnd) {
    lanes::RunAtLevel(level, [&]<class L>() QGEN_ALWAYS_INLINE {
      const PackedLayer from = source;
      for (int i = tileBegin; i < tileEnd; ++i)
        for (int b0 = 0; b0 <= i * L::kWidth; b0 += L::kWidth) tile.template operator()<L>(from, i * L::kWidth, b0);
    });
  };
  // The rows of tiles in parts of about equal area: tile rows from i to j
  // cover an area of about j^2 - i^2.
  int width = lanes::Scalar::kWidth;
  lanes::RunAtLevel(level, [&]<class L>() QGEN_ALWAYS_INLINE { width = L::kWidth; });
  const int tileRows = (r + width - 1) / width;
  const int parts = std::min(16, tileRows);
  auto edge = [&](int i) {
    if (i == parts) return tileRows;
    return static_cast<int>(static_cast<double>(tileRows) * std::sqrt(static_cast<double>(i) / parts));
  };
  RunBands(parts, parts, [&](int, int first, int last) { part(edge(first), edge(last)); });
}

void LayerSet::DistortMap(uint8_t layer, uint8_t mapX, uint8_t strengthX, uint8_t mapY,
                          uint8_t strengthY, uint8_t mapChannels) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  const float kx = static_cast<float>(strengthX) * kInv255;
  const float ky = static_cast<float>(strengthY) * kInv255;
  // The maps may be the target itself: a pixel's map values are read before
  // its own result is written, and no other pixel reads them.
  const uint8_t* xs = layers_[mapX].plane(mapChannels & 15);
  const uint8_t* ys = layers_[mapY].plane(mapChannels >> 4);
  const PackedLayer source = Interleaved(target, widthShift_, scratchPixels());
  uint8_t* const out[4] = {target.plane(0), target.plane(1), target.plane(2), target.plane(3)};
  const VectorLevel level = ActiveVectorLevel();
  auto rows = [&](int yBegin, int yEnd) {
    lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
      const PackedLayer from = source;
      const uint8_t *const mapXs = xs, *const mapYs = ys;
      for (int y = yBegin; y < yEnd; ++y) {
        const float fy = static_cast<float>(y);
        lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
          const size_t i = static_cast<size_t>(y) * w + x;
          // 128 is no displacement.
          const typename L::I middle = L::Splat(128);
          const typename L::F sx = L::ToFloat(L::LoadBytes(mapXs + i) - middle) * L::Splat(kx) + Columns<L>(x);
          const typename L::F sy = L::ToFloat(L::LoadBytes(mapYs + i) - middle) * L::Splat(ky) + L::Splat(fy);
          typename L::I values[4];
          SampleLanes<L>(from, sx, sy, values);
          StoreLanes<L>(out, i, values);
        });
      }
    });
  };
  RunBands(h, kRowBands, [&](int, int yBegin, int yEnd) { rows(yBegin, yEnd); });
}

}  // namespace qgen
