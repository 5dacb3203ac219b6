// create/perlin: fractal value noise.
//
// Per octave, the noise along one lattice row is the same for every pixel
// row that falls between the same two lattice rows, so each octave keeps the
// horizontal blends of the last two lattice rows it used and computes a
// blend only for a lattice row it has not got. A pixel then costs one
// vertical blend and one weighted add per octave. Every float expression is
// the one a pixel-by-pixel evaluation computes, in the same order; two
// blends of the same lattice row taken in either order of their two
// products are the same float, as float addition and multiplication are
// commutative.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/lanes.h"
#include "engine/layer_set.h"
#include "engine/parallel.h"
#include "engine/vector_isa.h"

namespace qgen {
namespace {

// LatticeHash of lane k's x with y and seed, in vector lanes: the same 32-bit
// integer steps (wrapping) and float steps.
template <class L>
QGEN_ALWAYS_INLINE inline typename L::F LatticeHashLanes(const typename L::I& x, uint32_t y, uint32_t seed) {
  using I = typename L::I;
  I n = x + L::Splat(static_cast<int32_t>(57u * y + 58u * (seed & 0xFFu)));
  n = n ^ L::ShiftLeft(n, 13);
  const I m = (n * (n * n * L::Splat(15731) + L::Splat(789221)) - L::Splat(771171059)) & L::Splat(0x7FFFFFFF);
  return L::Splat(1.0f) - L::ToFloat(m) * L::Splat(9.313225746154785e-10f);
}

class PerlinRows {
 public:
  PerlinRows(int w, int h, int steps, float p, uint8_t seed, VectorLevel level)
      : w_(w), h_(h), steps_(steps), p_(p), seed_(seed & 0xFF), level_(level) {
    // Octaves whose lattice rows are at most two pixel rows apart keep their
    // last two blends; the others blend afresh on every row.
    for (int k = 0; k < steps; ++k)
      if ((int64_t{2} << k) <= 2 * static_cast<int64_t>(h)) kept_ = k + 1;
    storage_.resize(static_cast<size_t>(w) * (2 * kept_ + 2 + 4) + 2 * static_cast<size_t>(w));
    float* next = storage_.data();
    auto take = [&](size_t n) {
      float* p = next;
      next += n;
      return p;
    };
    for (int k = 0; k < kept_; ++k)
      for (int s = 0; s < 2; ++s) octaves_[k].rows[s] = take(w);
    fresh_[0] = take(w);
    fresh_[1] = take(w);
    fx_ = take(w);
    sums_ = take(w);
    u_ = take(w);
    hashes_ = take(2 * static_cast<size_t>(w));
    x0_.resize(w);
    x1_.resize(w);
    // A true division: multiplying by 1/(w - 1) rounds differently.
    for (int x = 0; x < w; ++x) fx_[x] = static_cast<float>(x) / static_cast<float>(w - 1);
  }

  void Run(Layer& target, uint8_t mask, int yBegin, int yEnd) {
    const int w = w_;
    for (int y = yBegin; y < yEnd; ++y) {
      float fy = static_cast<float>(y) / static_cast<float>(h_ - 1);
      float a = 1.0f;
      std::fill(sums_, sums_ + w, 0.0f);
      for (int k = 0; k < steps_; ++k) {
        a = a * p_;
        fy = 2.0f * fy;
        // fy is never negative, so truncation is the floor. 64 bits: at 31
        // steps the period and the coordinates reach 2^31.
        const int64_t g = int64_t{2} << k;
        const int64_t iy = static_cast<int64_t>(fy);
        const float v = fy - static_cast<float>(iy);
        const float notV = 1.0f - v;
        const int32_t y0 = static_cast<int32_t>(iy % g);
        const int32_t y1 = static_cast<int32_t>((iy + 1) % g);
        const float* bottom = Blend(k, y0, y1);
        const float* top = Blend(k, y1, y0);
        lanes::RunAtLevel(level_, [&]<class V>() QGEN_ALWAYS_INLINE {
          float* const sums = sums_;
          lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
            const typename L::F blend = L::LoadF(top + x) * L::Splat(v) + L::LoadF(bottom + x) * L::Splat(notV);
            L::StoreF(sums + x, L::LoadF(sums + x) + blend * L::Splat(a));
          });
        });
      }
      // One row of bytes, to every selected channel.
      const size_t row = static_cast<size_t>(y) * w;
      uint8_t* first = nullptr;
      for (int c = 0; c < 4; ++c) {
        if (!HasChannel(mask, c)) continue;
        uint8_t* out = target.plane(c) + row;
        if (first) {
          std::memcpy(out, first, static_cast<size_t>(w));
          continue;
        }
        first = out;
        lanes::RunAtLevel(level_, [&]<class V>() QGEN_ALWAYS_INLINE {
          const float* const sums = sums_;
          lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
            L::StoreClamped(out + x, L::Truncate((L::LoadF(sums + x) + L::Splat(1.0f)) * L::Splat(128.0f)));
          });
        });
      }
    }
  }

 private:
  struct Octave {
    int32_t lattice[2] = {-1, -1};
    float* rows[2] = {nullptr, nullptr};
  };

  // The horizontal blend of octave k along lattice row r, for every column:
  // (1 - u) * h(x0, r) + h(x1, r) * u. `other` is the other lattice row the
  // caller needs, whose blend must stay.
  const float* Blend(int k, int32_t r, int32_t other) {
    if (k < kept_) {
      Octave& o = octaves_[k];
      for (int s = 0; s < 2; ++s)
        if (o.lattice[s] == r) return o.rows[s];
      const int s = o.lattice[0] == other ? 1 : 0;
      o.lattice[s] = r;
      Compute(k, r, o.rows[s]);
      return o.rows[s];
    }
    float* row = fresh_[r == other ? 0 : freshNext_];
    freshNext_ ^= 1;
    Compute(k, r, row);
    return row;
  }

  void Compute(int k, int32_t r, float* out) {
    const int w = w_;
    const int64_t g = int64_t{2} << k;
    // 2^(k + 1) as a float: the doubling steps are exact, so one product
    // gives the same coordinate.
    const float scale = static_cast<float>(g);
    // fx is never negative, so truncation is the floor and the remainders
    // are masks. Below 2^31 the coordinates fit 32 bits, which vectorises.
    const uint32_t wrap = static_cast<uint32_t>(g - 1);
    int32_t* const x0 = reinterpret_cast<int32_t*>(x0_.data());
    int32_t* const x1 = reinterpret_cast<int32_t*>(x1_.data());
    if (g < (int64_t{1} << 31)) {
      lanes::RunAtLevel(level_, [&]<class V>() QGEN_ALWAYS_INLINE {
        const float *const across = fx_;
        float* const u = u_;
        const int32_t mask = static_cast<int32_t>(wrap);
        lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
          const typename L::F fx = L::LoadF(across + x) * L::Splat(scale);
          const typename L::I ix = L::Truncate(fx);
          L::StoreF(u + x, fx - L::ToFloat(ix));
          L::Store(x0 + x, ix & L::Splat(mask));
          L::Store(x1 + x, (ix + L::Splat(1)) & L::Splat(mask));
        });
      });
    } else {
      for (int x = 0; x < w; ++x) {
        const float fx = fx_[x] * scale;
        const int64_t ix = static_cast<int64_t>(fx);
        u_[x] = fx - static_cast<float>(ix);
        x0_[x] = static_cast<uint32_t>(ix) & wrap;
        x1_[x] = static_cast<uint32_t>(ix + 1) & wrap;
      }
    }
    const uint32_t ry = static_cast<uint32_t>(r), seed = seed_;
    if (g <= 2 * static_cast<int64_t>(w)) {
      // Few lattice columns: hash each once, then look them up.
      float* const lattice = hashes_;
      const int n = static_cast<int>(g);
      lanes::RunAtLevel(level_, [&]<class V>() QGEN_ALWAYS_INLINE {
        float* const values = lattice;
        const float* const u = u_;
        float* const blends = out;
        lanes::Along<V>(0, n, [&]<class L>(int i) QGEN_ALWAYS_INLINE {
          L::StoreF(values + i, LatticeHashLanes<L>(L::Iota() + L::Splat(i), ry, seed));
        });
        lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
          const typename L::F ux = L::LoadF(u + x);
          const typename L::F notU = L::Splat(1.0f) - ux;
          L::StoreF(blends + x, notU * L::Gather(values, L::Load(x0 + x)) + L::Gather(values, L::Load(x1 + x)) * ux);
        });
      });
      return;
    }
    lanes::RunAtLevel(level_, [&]<class V>() QGEN_ALWAYS_INLINE {
      const float* const u = u_;
      float* const blends = out;
      lanes::Along<V>(0, w, [&]<class L>(int x) QGEN_ALWAYS_INLINE {
        const typename L::F ux = L::LoadF(u + x);
        const typename L::F notU = L::Splat(1.0f) - ux;
        const typename L::F left = LatticeHashLanes<L>(L::Load(x0 + x), ry, seed);
        const typename L::F right = LatticeHashLanes<L>(L::Load(x1 + x), ry, seed);
        L::StoreF(blends + x, notU * left + right * ux);
      });
    });
  }

  const int w_, h_, steps_;
  const float p_;
  const uint32_t seed_;
  const VectorLevel level_;
  int kept_ = 0;
  Octave octaves_[32];
  float* fresh_[2] = {nullptr, nullptr};
  int freshNext_ = 0;
  std::vector<float> storage_;
  float *fx_ = nullptr, *sums_ = nullptr, *u_ = nullptr, *hashes_ = nullptr;
  std::vector<uint32_t> x0_, x1_;
};

}  // namespace

void LayerSet::GeneratePerlin(uint8_t layer, uint8_t mask, uint8_t octaves, uint8_t multiplier,
                              uint8_t seed) {
  const float p = static_cast<float>(multiplier) * kInv255;
  // The first octave is the 2 x 2 lattice, so `octaves` counts one more than
  // the summed octaves. From 32 on the lattice would pass 2^31; those counts
  // run the 31 steps that 32 does.
  const int steps = octaves < 2 ? 0 : (octaves > 32 ? 31 : octaves - 1);
  Layer& target = layers_[layer];
  const int w = width_, h = height_;
  // Rows are independent: bands shared between the cores, each core with
  // its own lattice blends, made before the work is split.
  std::optional<PerlinRows> rows[kTeamThreads];
  const VectorLevel level = ActiveVectorLevel();
  for (auto& r : rows) r.emplace(w, h, steps, p, seed, level);
  RunBands(h, kRowBands, [&](int thread, int yBegin, int yEnd) { rows[thread]->Run(target, mask, yBegin, yEnd); });
}

}  // namespace qgen
