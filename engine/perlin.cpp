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
#include <optional>
#include <vector>

#include "engine/layer_set.h"
#include "engine/parallel.h"

namespace qgen {
namespace {

class PerlinRows {
 public:
  PerlinRows(int w, int h, int steps, float p, uint8_t seed)
      : w_(w), h_(h), steps_(steps), p_(p), seed_(seed & 0xFF) {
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
        float* sums = sums_;
        for (int x = 0; x < w; ++x) sums[x] = sums[x] + (top[x] * v + bottom[x] * notV) * a;
      }
      const size_t row = static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        int value = static_cast<int>((sums_[x] + 1.0f) * 128.0f);
        value = value < 0 ? 0 : (value > 255 ? 255 : value);
        for (int c = 0; c < 4; ++c)
          if (HasChannel(mask, c)) target.plane(c)[row + x] = static_cast<uint8_t>(value);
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
    if (g < (int64_t{1} << 31)) {
      for (int x = 0; x < w; ++x) {
        const float fx = fx_[x] * scale;
        const int32_t ix = static_cast<int32_t>(fx);
        u_[x] = fx - static_cast<float>(ix);
        x0_[x] = static_cast<uint32_t>(ix) & wrap;
        x1_[x] = static_cast<uint32_t>(ix + 1) & wrap;
      }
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
    float* h0 = hashes_;
    float* h1 = hashes_ + w;
    if (g <= 2 * static_cast<int64_t>(w)) {
      // Few lattice columns: hash each once, then look them up.
      float* lattice = hashes_;
      const int n = static_cast<int>(g);
      for (int i = 0; i < n; ++i) lattice[i] = LatticeHash(static_cast<uint32_t>(i), ry, seed);
      for (int x = 0; x < w; ++x) {
        const float notU = 1.0f - u_[x];
        out[x] = notU * lattice[x0_[x]] + lattice[x1_[x]] * u_[x];
      }
      return;
    }
    for (int x = 0; x < w; ++x) {
      h0[x] = LatticeHash(x0_[x], ry, seed);
      h1[x] = LatticeHash(x1_[x], ry, seed);
    }
    for (int x = 0; x < w; ++x) {
      const float notU = 1.0f - u_[x];
      out[x] = notU * h0[x] + h1[x] * u_[x];
    }
  }

  const int w_, h_, steps_;
  const float p_;
  const uint32_t seed_;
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
  for (auto& r : rows) r.emplace(w, h, steps, p, seed);
  RunBands(h, 16, [&](int thread, int yBegin, int yEnd) { rows[thread]->Run(target, mask, yBegin, yEnd); });
}

}  // namespace qgen
