// create/envirotment, create/sub, create/sine and create/clear.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/lanes.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/vector_isa.h"

namespace qgen {
namespace {

// The bytes written to every selected channel, row by row: `row(y, out)`
// fills one row of the first selected plane, which then goes to the others.
template <class Row>
void FillSelected(Layer& target, uint8_t mask, int w, int h, const Row& row) {
  uint8_t* planes[4];
  int count = 0;
  for (int c = 0; c < 4; ++c)
    if (HasChannel(mask, c)) planes[count++] = target.plane(c);
  if (count == 0) return;
  for (int y = 0; y < h; ++y) {
    uint8_t* first = planes[0] + static_cast<size_t>(y) * w;
    row(y, first);
    for (int k = 1; k < count; ++k) std::memcpy(planes[k] + static_cast<size_t>(y) * w, first, static_cast<size_t>(w));
  }
}

}  // namespace

void LayerSet::GenerateEnvirotment(uint8_t layer, uint8_t mask, uint8_t size) {
  const int w = width_, h = height_;
  const float r = (static_cast<float>(size) * kInv255) * static_cast<float>(w) * 0.5f;
  const float cx = static_cast<float>(w) * 0.5f;
  const float cy = static_cast<float>(h) * 0.5f;
  const VectorLevel level = ActiveVectorLevel();
  FillSelected(layers_[layer], mask, w, h, [&](int y, uint8_t* out) {
    // A division, not a multiplication by 1/r: some sizes differ otherwise.
    const float dy = (static_cast<float>(y) - cy) / r;
    lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
      uint8_t* const row = out;
      lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
        using F = typename L::F;
        const F dx = (L::ToFloat(L::Iota() + L::Splat(x)) - L::Splat(cx)) / L::Splat(r);
        const F v = L::Splat(1.0f) - L::Sqrt(dx * dx + L::Splat(dy * dy));
        // Below 0, or not a number (size 0 at the centre): 0.
        const F kept = L::Select(L::Ge(v, L::Splat(0.0f)), v, L::Splat(0.0f));
        L::StoreLowBytes(row + x, L::Truncate(kept * L::Splat(255.0f)));
      });
    });
  });
}

namespace {

// Cubic through four samples, evaluated at t in [0, 1) between p1 and p2.
struct Cubic {
  float p, q, r, s;
  static Cubic From(float p0, float p1, float p2, float p3) {
    Cubic k;
    k.p = (p3 - p2) - (p0 - p1);
    k.q = (p0 - p1) - k.p;
    k.r = p2 - p0;
    k.s = p1;
    return k;
  }
  float At(float t) const { return ((p * t + q) * t + r) * t + s; }
};

}  // namespace

void LayerSet::GenerateSub(uint8_t layer, uint8_t mask, uint8_t latticeSize, uint8_t seed) {
  const int n = latticeSize;
  if (n == 0) return;
  const int w = width_, h = height_;
  const int cellW = w / n, cellH = h / n;
  if (cellW == 0 || cellH == 0) return;
  uint8_t* planes[4];
  int count = 0;
  for (int ch = 0; ch < 4; ++ch)
    if (HasChannel(mask, ch)) planes[count++] = layers_[layer].plane(ch);
  if (count == 0) return;

  // The horizontal positions within a cell are the same in every cell.
  std::vector<float> across(static_cast<size_t>(cellW));
  for (int a = 0; a < cellW; ++a)
    across[a] = static_cast<float>(a * n) / static_cast<float>(w);
  const VectorLevel level = ActiveVectorLevel();

  // The rows of cells are shared between the threads; each band works out
  // the lattice rows it reads itself.
  RunBands(n, kRowBands, [&](int, int rBegin, int rEnd) {
    // A row of cells reads four lattice rows, r to r + 3 (mod n); the next
    // row of cells needs one new one. Four rows of at most 255 values.
    int lattice[4][256];
    auto fillRow = [&](int j) {
      int* row = lattice[j & 3];
      for (int i = 0; i < n; ++i)
        row[i] = static_cast<int>((LatticeHash(static_cast<uint32_t>(i), static_cast<uint32_t>(j % n), seed) + 1.0f) *
                                  128.0f);
    };
    for (int j = rBegin; j < rBegin + 3; ++j) fillRow(j);
    auto g = [&](int i, int j) { return lattice[j & 3][i]; };  // i already below n

    // The vertical cubic of a lattice column, and its value at a pixel row,
    // serve the four cells whose horizontal cubic reads that column.
    Cubic down[256];
    float at[256];
    for (int r = rBegin; r < rEnd; ++r) {
      fillRow(r + 3);
      for (int i = 0; i < n; ++i)
        down[i] = Cubic::From(static_cast<float>(g(i, r)), static_cast<float>(g(i, r + 1)),
                              static_cast<float>(g(i, r + 2)), static_cast<float>(g(i, r + 3)));
      for (int m = 0; m < cellH; ++m) {
        const float t = static_cast<float>(m * n) / static_cast<float>(h);
        for (int i = 0; i < n; ++i) at[i] = down[i].At(t);
        // The row's cells to the first selected plane, then to the others.
        const size_t rowStart = static_cast<size_t>(r * cellH + m) * w;
        uint8_t* const cells = planes[0] + rowStart;
        lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
          const float* const positions = across.data();
          const float* const heights = at;
          for (int c = 0; c < n; ++c) {
            const Cubic k = Cubic::From(heights[c], heights[(c + 1) % n], heights[(c + 2) % n], heights[(c + 3) % n]);
            uint8_t* const out = cells + static_cast<size_t>(c) * cellW;
            lanes::Along<V>(0, cellW, [&]<class L>(int a) QGEN_ALWAYS_INLINE {
              const typename L::F x = L::LoadF(positions + a);
              const typename L::F v = ((L::Splat(k.p) * x + L::Splat(k.q)) * x + L::Splat(k.r)) * x + L::Splat(k.s);
              L::StoreClamped(out + a, L::Truncate(v));
            });
          }
        });
        for (int p = 1; p < count; ++p) std::memcpy(planes[p] + rowStart, cells, static_cast<size_t>(n) * cellW);
      }
    }
  });
}

void LayerSet::GenerateSine(uint8_t layer, uint8_t mask, uint8_t periodsX, uint8_t periodsY) {
  const int w = width_, h = height_;
  const int sx = 256 / w, sy = 256 / h;
  const float* const sine = sine_.data();
  const VectorLevel level = ActiveVectorLevel();
  FillSelected(layers_[layer], mask, w, h, [&](int y, uint8_t* out) {
    const float across = sine[(periodsY * y * sy) & 255];
    lanes::RunAtLevel(level, [&]<class V>() QGEN_ALWAYS_INLINE {
      uint8_t* const row = out;
      const float* const table = sine;
      lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
        const typename L::I ix = (L::Splat(periodsX) * (L::Iota() + L::Splat(x)) * L::Splat(sx)) & L::Splat(255);
        const typename L::F sum = L::Splat(across) + L::Gather(table, ix);
        L::StoreLowBytes(row + x, L::Truncate(sum * L::Splat(63.5f) + L::Splat(127.0f)));
      });
    });
  });
}

void LayerSet::ClearLayer(uint8_t layer, uint8_t /*mask: recorded, never used*/) {
  const size_t size = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  for (int c = 0; c < 4; ++c) std::memset(layers_[layer].plane(c), 0, size);
}

void LayerSet::ClearAllLayers() {
  const size_t size = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  RunBands(layerCount() * 4, kRowBands, [&](int, int begin, int end) {
    for (int i = begin; i < end; ++i) std::memset(plane(i / 4, i % 4), 0, size);
  });
}

}  // namespace qgen
