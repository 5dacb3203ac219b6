// blurs/normal, blurs/median, blurs/direct.
//
// Every pass over a plane reads one plane and writes another (the layer's and
// one of the layer set's scratch memory, in place of the temporary layer), so
// each output pixel comes from unchanged input. Neighbours wrap around both
// edges.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/interleave.h"
#include "engine/lanes.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/vector_isa.h"


namespace qgen {

namespace {

// Exact unsigned division of sums below 2^27 by a fixed divisor, as a
// multiplication and a shift: with l = ceil(log2 d) and m = ceil(2^(27+l) / d),
// (n * m) >> (27 + l) equals n / d for every n < 2^27 (the rounding error of
// m stays below 1/d).
struct Divider {
  uint32_t multiplier;  // below 2^28 + 1
  int shift;
  explicit Divider(uint32_t d) {
    int l = 0;
    while ((uint64_t{1} << l) < d) ++l;
    shift = 27 + l;
    multiplier = static_cast<uint32_t>(((uint64_t{1} << shift) + d - 1) / d);
  }
  uint32_t operator()(uint32_t n) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * multiplier) >> shift);
  }
};

// The box filter's window over a w x h plane: L = 2c + 1 samples along each
// axis. A window of L = q * size + r samples along an axis covers the whole
// axis q times plus r more, so the sums below are integers that equal the
// direct ones exactly, however often the window wraps.
struct BoxWindow {
  int w, h, c;
  int fullRows, partRows, fullColumns, partColumns;
  // Where a row's window starts, c places left of its column: (-c) mod w
  // is w - firstColumn. A row's prefix sums are extended firstColumn places
  // before the row and extendedPast places after it (see BoxRows); each
  // row's buffer is prefixStride sums, rounded up to 16 sums (64 bytes) so
  // that the two buffers lie alike across cache lines (measured faster by a
  // third at some radii).
  int firstColumn, extendedPast, prefixStride;
  Divider divide;
  BoxWindow(int width, int height, int radius)
      : w(width), h(height), c(radius), fullRows((2 * radius + 1) / height), partRows((2 * radius + 1) % height),
        fullColumns((2 * radius + 1) / width), partColumns((2 * radius + 1) % width),
        firstColumn(radius % width), extendedPast(std::max(0, partColumns - 1 - firstColumn)),
        prefixStride((firstColumn + width + 1 + extendedPast + 15) / 16 * 16),
        divide(static_cast<uint32_t>((2 * radius + 1) * (2 * radius + 1))) {}
};

// Bands of rows per plane in a pass of the box filter.
constexpr int kBoxParts = 4;

// Rows yBegin to yEnd - 1 of one pass of the box filter, from `from` to
// `to`: every output byte is the sum of the (2c + 1)^2 wrapped neighbours
// divided by their count. The sum is taken as running column sums down the
// rows (`columns`, w of them), then as differences of prefix sums along each
// row. A row's prefix sums go to one of two buffers (`prefix`), and
// its window sums are taken while the next row's prefix sums go to the
// other, so that they are read well after they were written. Sums stay below
// 2^27; the prefix may wrap around 2^32, which the differences undo. Returns
// whether any output byte differs from its input.
template <class L>
QGEN_ALWAYS_INLINE inline bool BoxRows(const BoxWindow& win, const uint8_t* from, uint8_t* to, int yBegin,
                                       int yEnd, int32_t* columns, int32_t* prefix) {
  using I = typename L::I;
  using lanes::Scalar;
  const int w = win.w, h = win.h, c = win.c;
  auto row = [&](int y) QGEN_ALWAYS_INLINE { return from + static_cast<size_t>(y & (h - 1)) * w; };
  auto addRow = [&](const uint8_t* p) QGEN_ALWAYS_INLINE {
    lanes::Along<L>(0, w, [&]<class V>(int x) QGEN_ALWAYS_INLINE {
      V::Store(columns + x, V::Load(columns + x) + V::LoadBytes(p + x));
    });
  };
  // The column sums of the window of row yBegin: the whole height fullRows
  // times, then the partial rows yBegin - c .. yBegin - c + partRows - 1.
  std::fill(columns, columns + w, 0);
  if (win.fullRows > 0) {
    for (int y = 0; y < h; ++y) addRow(row(y));
    lanes::Along<L>(0, w, [&]<class V>(int x) QGEN_ALWAYS_INLINE {
      V::Store(columns + x, V::Load(columns + x) * V::Splat(win.fullRows));
    });
  }
  for (int k = 0; k < win.partRows; ++k) addRow(row(yBegin - c + k));

  // prefix[i] = the sum of columns 0 .. i - 1; returns the row's total.
  auto scan = [&](int32_t* sums) QGEN_ALWAYS_INLINE {
    sums[0] = 0;
    int x = 0;
    I carry = L::Splat(0);
    for (; x + L::kWidth <= w; x += L::kWidth) {
      const I running = L::PrefixSum(L::Load(columns + x)) + carry;
      L::Store(sums + 1 + x, running);
      carry = L::SplatLast(running);
    }
    // The total from the register: read back from the stores, it would wait
    // for them.
    Scalar::I total{x > 0 ? L::First(carry) : 0};
    for (; x < w; ++x) {
      total = total + Scalar::I{columns[x]};
      sums[x + 1] = total.v;
    }
    return total.v;
  };
  const uint32_t multiplier = win.divide.multiplier;
  const int divideShift = win.divide.shift;
  // The window of column x covers the whole row fullColumns times plus
  // partColumns columns from x - c on, wrapped. The prefix sums are extended
  // as if the row repeated (one row's total less before it, one more after
  // it) from x - c (mod w) = x - lead on, so that those columns are the
  // difference of two extended sums, wherever they wrap.
  const int lead = win.firstColumn, part = win.partColumns, trail = win.extendedPast;
  auto emit = [&](int32_t* sums, int32_t total, uint8_t* out) QGEN_ALWAYS_INLINE {
    int32_t* const ext = sums - lead;
    lanes::Along<L>(0, lead, [&]<class V>(int k) QGEN_ALWAYS_INLINE {
      V::Store(ext + k, V::Load(sums + w - lead + k) - V::Splat(total));
    });
    lanes::Along<L>(1, trail + 1, [&]<class V>(int j) QGEN_ALWAYS_INLINE {
      V::Store(sums + w + j, V::Load(sums + j) + V::Splat(total));
    });
    const int32_t full = (Scalar::I{win.fullColumns} * Scalar::I{total}).v;
    lanes::Along<L>(0, w, [&]<class V>(int x) QGEN_ALWAYS_INLINE {
      const typename V::I sum = V::Splat(full) + (V::Load(ext + x + part) - V::Load(ext + x));
      V::StoreLowBytes(out + x, V::MulShift(sum, multiplier, divideShift));
    });
  };
  int32_t* buffers[2] = {prefix + lead, prefix + win.prefixStride + lead};
  int32_t totals[2] = {0, 0};
  bool changed = false;
  auto finish = [&](int y) QGEN_ALWAYS_INLINE {
    uint8_t* out = to + static_cast<size_t>(y) * w;
    emit(buffers[y & 1], totals[y & 1], out);
    changed = changed || std::memcmp(out, from + static_cast<size_t>(y) * w, static_cast<size_t>(w)) != 0;
  };
  for (int y = yBegin; y < yEnd; ++y) {
    if (y > yBegin) {
      // Slide the partial rows down by one.
      const uint8_t* leaving = row(y - 1 - c);
      const uint8_t* entering = row(y - c + win.partRows - 1);
      lanes::Along<L>(0, w, [&]<class V>(int x) QGEN_ALWAYS_INLINE {
        V::Store(columns + x, V::Load(columns + x) + V::LoadBytes(entering + x) - V::LoadBytes(leaving + x));
      });
    }
    totals[y & 1] = scan(buffers[y & 1]);
    if (y > yBegin) finish(y - 1);
  }
  finish(yEnd - 1);
  return changed;
}

}  // namespace

void LayerSet::BlurNormal(uint8_t layer, uint8_t mask, uint8_t radius, uint8_t iterations) {
  const int w = width_, h = height_;
  Layer& target = layers_[layer];
  // Radius 0 divides every pixel by 1.
  if (radius > 0 && iterations > 0) {
    const BoxWindow window(w, h, radius);
    // Channels do not mix, so each runs its passes on its own: a pass reads
    // one of the channel's two planes (the layer's and the temporary one)
    // and writes the other. A pass that changes nothing makes every later
    // pass a copy, so the channel is done.
    struct Channel {
      uint8_t* from;
      uint8_t* to;
      uint8_t* plane;
      bool changed[kBoxParts];
    };
    Channel channels[4];
    int count = 0;
    for (int ch = 0; ch < 4; ++ch)
      if (HasChannel(mask, ch)) channels[count++] = {target.plane(ch), scratchPlane(ch), target.plane(ch), {}};
    // Each pass is cut into bands of rows, so that the threads share the
    // work evenly whatever the number of channels: a lone channel, or a
    // third, always in two, and into more while the rows each band adds up
    // before its first (the window's) stay few beside its own.
    const int firstRows = (window.fullRows > 0 ? h : 0) + window.partRows;
    int parts = count % 2 == 1 ? 2 : 1;
    while (parts < kBoxParts && 2 * parts * firstRows * 16 <= h) parts *= 2;
    parts = std::min(parts, h);
    Channel done[4];
    int finished = 0;
    const size_t perThread = static_cast<size_t>(w) + 2 * static_cast<size_t>(window.prefixStride);
    std::vector<int32_t> scratch(kTeamThreads * perThread);
    const VectorLevel level = ActiveVectorLevel();
    Team team;
    auto firstRow = [&](int part) { return h * part / parts; };
    for (int t = 0; t < iterations && count > 0 && !stopRequested(); ++t) {
      auto band = [&](int thread, int begin, int end) {
        int32_t* columns = scratch.data() + static_cast<size_t>(thread) * perThread;
        int32_t* prefix = columns + w;
        for (int item = begin; item < end; ++item) {
          Channel& channel = channels[item / parts];
          const int part = item % parts;
          const int yBegin = firstRow(part), yEnd = firstRow(part + 1);
          lanes::RunAtLevel(level, [&]<class L>() QGEN_ALWAYS_INLINE {
            channel.changed[part] = BoxRows<L>(window, channel.from, channel.to, yBegin, yEnd, columns, prefix);
          });
        }
      };
      team.Run(count * parts, count * parts, band);
      // Channels whose pass changed something go on from their new plane;
      // the others are done, their result in the plane the pass read.
      int going = 0;
      for (int i = 0; i < count; ++i) {
        Channel channel = channels[i];
        if (std::any_of(channel.changed, channel.changed + parts, [](bool c) { return c; })) {
          std::swap(channel.from, channel.to);
          channels[going++] = channel;
        } else {
          done[finished++] = channel;
        }
      }
      count = going;
    }
    // The channels stopped by the last pass or by a stop request, too.
    for (int i = 0; i < count; ++i) done[finished++] = channels[i];
    // Results left in the temporary planes go back to the layer.
    auto copyBack = [&](int, int begin, int end) {
      for (int item = begin; item < end; ++item) {
        const Channel& channel = done[item / parts];
        if (channel.from == channel.plane) continue;
        const int part = item % parts, yBegin = firstRow(part), yEnd = firstRow(part + 1);
        const size_t at = static_cast<size_t>(yBegin) * w;
        std::memcpy(channel.plane + at, channel.from + at, static_cast<size_t>(yEnd - yBegin) * w);
      }
    };
    team.Run(finished * parts, finished * parts, copyBack);
  }
}

void LayerSet::BlurDirect(uint8_t layer, uint8_t mask, uint8_t source, uint8_t distanceAndChannel) {
  const int w = width_, h = height_, shift = widthShift_;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  Layer& target = layers_[layer];
  const int n = distanceAndChannel >> 2;
  // All four planes go back, so channels outside the mask (and every channel
  // at distance 0) become 0; stored programs rely on that.
  if (n == 0 || (mask & 15) == 0) {
    for (int ch = 0; ch < 4; ++ch) std::memset(target.plane(ch), 0, size);
    return;
  }
  // In place of the temporary layer: the layer's four planes interleaved,
  // so that one load brings a sample's four channels. Every sample is read
  // from here, so the results go straight to the layer. A pixel's direction
  // (which may come from the layer itself) is read before its own result is
  // written, and no other pixel reads it.
  Interleave(target, scratchPixels());
  const int32_t* samples = reinterpret_cast<const int32_t*>(scratchPixels());
  const uint8_t* directions = layers_[source].plane(distanceAndChannel & 3);
  // A product with the float reciprocal, not a division by n: the two differ
  // for some n, and stored programs hold the product's results.
  const float f = 1.0f / static_cast<float>(n);
  uint8_t* const to[4] = {target.plane(0), target.plane(1), target.plane(2), target.plane(3)};
  const float* const sine = sine_.data();
  const float* const cosine = cosine_.data();
  const VectorLevel level = ActiveVectorLevel();
  // A vector of pixels of one row at a time: their sample positions side by
  // side, with the float operations of one pixel in every lane. The four
  // channels' sums go in pairs, R and B in the low and high 16 bits of one
  // lane, G and A in another (at most 63 x 255 each).
  auto rows = [&](int yBegin, int yEnd) {
    lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
      for (int y = yBegin; y < yEnd; ++y) {
        const float fy = static_cast<float>(y);
        lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
          using I = typename L::I;
          const size_t p = static_cast<size_t>(y) * w + x;
          const I direction = L::LoadBytes(directions + p);
          const typename L::F sx = L::Gather(sine, direction), sy = L::Gather(cosine, direction);
          const typename L::F xs = L::ToFloat(L::Iota() + L::Splat(x)), ys = L::Splat(fy);
          const I columns = L::Splat(w - 1), rowsMask = L::Splat(h - 1), pairs = L::Splat(0x00FF00FF);
          I redBlue = L::Splat(0), greenAlpha = L::Splat(0);
          for (int s = 0; s < n; ++s) {
            const typename L::F step = L::Splat(static_cast<float>(s));
            // Truncated toward zero before the wrap: -0.5 is column 0, -1.5 is -1.
            const I col = L::Truncate(xs + step * sx);
            const I row = L::Truncate(ys + step * sy);
            const I v = L::Gather(samples, L::ShiftLeft(row & rowsMask, shift) + (col & columns));
            redBlue = redBlue + (v & pairs);
            greenAlpha = greenAlpha + (L::ShiftRightLogical(v, 8) & pairs);
          }
          const I sums[4] = {redBlue & L::Splat(0xFFFF), greenAlpha & L::Splat(0xFFFF),
                             L::ShiftRightLogical(redBlue, 16), L::ShiftRightLogical(greenAlpha, 16)};
          for (int c = 0; c < 4; ++c) {
            const I value = HasChannel(mask, c) ? L::Truncate(L::ToFloat(sums[c]) * L::Splat(f)) : L::Splat(0);
            L::StoreLowBytes(to[c] + p, value);
          }
        });
      }
    });
  };
  RunBands(h, kRowBands, [&](int, int yBegin, int yEnd) { rows(yBegin, yEnd); });
}

}  // namespace qgen
