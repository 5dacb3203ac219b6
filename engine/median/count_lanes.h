#pragma once

// Sixteen counts held in registers, and the lane policies through which one
// template of a counting step compiles at each vector level (the way it is
// done is described in engine/vector_isa.h).
#include <cstdint>
#include <cstring>

#include "engine/vector_isa.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(QGEN_VECTOR_FORMS)
#include <immintrin.h>
#endif

namespace qgen::median {

// 16 running counts of 8 bits: the window's counts when they stay below 256.
#if defined(__SSE2__)
using Bytes16 = __m128i;

inline Bytes16 LoadBytes(const uint8_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreBytes(uint8_t* p, Bytes16 b) { _mm_store_si128(reinterpret_cast<__m128i*>(p), b); }
inline Bytes16 AddBytes(Bytes16 a, Bytes16 b) { return _mm_add_epi8(a, b); }
inline Bytes16 SubBytes(Bytes16 a, Bytes16 b) { return _mm_sub_epi8(a, b); }
// How many of the rising running counts are below need.
inline int Below8(Bytes16 k, int need) {
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i limit = _mm_xor_si128(_mm_set1_epi8(static_cast<char>(need)), flip);
  const __m128i below = _mm_cmplt_epi8(_mm_xor_si128(k, flip), limit);
  return __builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(below)));
}
#else
struct Bytes16 {
  uint8_t v[16];
};

inline Bytes16 LoadBytes(const uint8_t* p) {
  Bytes16 b;
  std::memcpy(b.v, p, 16);
  return b;
}
inline void StoreBytes(uint8_t* p, Bytes16 b) { std::memcpy(p, b.v, 16); }
inline Bytes16 AddBytes(Bytes16 a, Bytes16 b) {
  for (int j = 0; j < 16; ++j) a.v[j] = static_cast<uint8_t>(a.v[j] + b.v[j]);
  return a;
}
inline Bytes16 SubBytes(Bytes16 a, Bytes16 b) {
  for (int j = 0; j < 16; ++j) a.v[j] = static_cast<uint8_t>(a.v[j] - b.v[j]);
  return a;
}
inline int Below8(Bytes16 k, int need) {
  int n = 0;
  while (n < 16 && k.v[n] < need) ++n;
  return n;
}
#endif

// 16 running counts of 16 bits.
#if defined(__SSE2__)
struct Counts16 {
  __m128i lo, hi;
};

inline Counts16 Load16(const uint16_t* k) {
  const __m128i* p = reinterpret_cast<const __m128i*>(k);
  return {_mm_load_si128(p), _mm_load_si128(p + 1)};
}
inline void Store16(uint16_t* k, Counts16 c) {
  __m128i* p = reinterpret_cast<__m128i*>(k);
  _mm_store_si128(p, c.lo);
  _mm_store_si128(p + 1, c.hi);
}
// 16 byte counts widened.
inline Counts16 Widen16(Bytes16 a) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(a, zero), _mm_unpackhi_epi8(a, zero)};
}
inline Counts16 operator+(Counts16 a, Counts16 b) {
  return {_mm_add_epi16(a.lo, b.lo), _mm_add_epi16(a.hi, b.hi)};
}
inline Counts16 operator-(Counts16 a, Counts16 b) {
  return {_mm_sub_epi16(a.lo, b.lo), _mm_sub_epi16(a.hi, b.hi)};
}
// How many of the rising running counts are below need. SSE2 compares
// signed 16-bit lanes: counts up to 32767 compare as they are, larger ones
// (Large) with their top bits flipped.
template <bool Large>
inline int Below16(Counts16 k, int need) {
  __m128i lo = k.lo, hi = k.hi, limit = _mm_set1_epi16(static_cast<int16_t>(need));
  if (Large) {
    const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    lo = _mm_xor_si128(lo, flip);
    hi = _mm_xor_si128(hi, flip);
    limit = _mm_xor_si128(limit, flip);
  }
  const __m128i below = _mm_packs_epi16(_mm_cmplt_epi16(lo, limit), _mm_cmplt_epi16(hi, limit));
  return __builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(below)));
}
#else
struct Counts16 {
  uint16_t v[16];
};

inline Counts16 Load16(const uint16_t* k) {
  Counts16 c;
  std::memcpy(c.v, k, sizeof c.v);
  return c;
}
inline void Store16(uint16_t* k, Counts16 c) { std::memcpy(k, c.v, sizeof c.v); }
inline Counts16 Widen16(Bytes16 a) {
  Counts16 c;
  for (int j = 0; j < 16; ++j) c.v[j] = a.v[j];
  return c;
}
inline Counts16 operator+(Counts16 a, Counts16 b) {
  for (int j = 0; j < 16; ++j) a.v[j] = static_cast<uint16_t>(a.v[j] + b.v[j]);
  return a;
}
inline Counts16 operator-(Counts16 a, Counts16 b) {
  for (int j = 0; j < 16; ++j) a.v[j] = static_cast<uint16_t>(a.v[j] - b.v[j]);
  return a;
}
template <bool Large>
inline int Below16(Counts16 k, int need) {
  int n = 0;
  while (n < 16 && k.v[n] < need) ++n;
  return n;
}
#endif
inline Counts16 Widen16(const uint8_t* counts) { return Widen16(LoadBytes(counts)); }

// Lane policies of ColumnCounts::Bring and AddColumns, for column counts of
// type Count and window counts of type Kernel. Sum holds the window's 16
// running counts of a block; Part sums columns' counts in their own width.
//   Load(Sum&, const Kernel*), Store(const Sum&, Kernel*)
//   Step(Sum&, in, out): one column's counts on, another's off
//   Clear(Part&), Add(Part&, column), AddWidened(Sum&, const Part&)
//   AddColumn(Sum&, column): one column's counts widened and added
// Vectors go by reference: see engine/vector_isa.h.

// Byte columns and 16-bit window counts in Counts16: SSE2 registers, or
// plain arrays where there are none.
struct Lanes16 {
  using Sum = Counts16;
  using Part = Bytes16;
  static void Load(Sum& k, const uint16_t* p) { k = Load16(p); }
  static void Store(const Sum& k, uint16_t* p) { Store16(p, k); }
  static void Step(Sum& k, const uint8_t* in, const uint8_t* out) { k = k + Widen16(in) - Widen16(out); }
  static void Clear(Part& s) { s = Part{}; }
  static void Add(Part& s, const uint8_t* column) { s = AddBytes(s, LoadBytes(column)); }
  static void AddWidened(Sum& k, const Part& s) { k = k + Widen16(s); }
  static void AddColumn(Sum& k, const uint8_t* column) { k = k + Widen16(column); }
};

#if defined(QGEN_VECTOR_FORMS)
// The same in one AVX2 register.
struct Avx2Lanes16 {
  struct Sum {
    __m256i v;
  };
  using Part = __m128i;
  static QGEN_TARGET_AVX2 __m256i Widen(const uint8_t* counts) {
    return _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(counts)));
  }
  static QGEN_TARGET_AVX2 void Load(Sum& k, const uint16_t* p) {
    k.v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
  }
  static QGEN_TARGET_AVX2 void Store(const Sum& k, uint16_t* p) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), k.v);
  }
  static QGEN_TARGET_AVX2 void Step(Sum& k, const uint8_t* in, const uint8_t* out) {
    k.v = _mm256_add_epi16(k.v, _mm256_sub_epi16(Widen(in), Widen(out)));
  }
  static QGEN_TARGET_AVX2 void Clear(Part& s) { s = _mm_setzero_si128(); }
  static QGEN_TARGET_AVX2 void Add(Part& s, const uint8_t* column) {
    s = _mm_add_epi8(s, _mm_load_si128(reinterpret_cast<const __m128i*>(column)));
  }
  static QGEN_TARGET_AVX2 void AddWidened(Sum& k, const Part& s) {
    k.v = _mm256_add_epi16(k.v, _mm256_cvtepu8_epi16(s));
  }
  static QGEN_TARGET_AVX2 void AddColumn(Sum& k, const uint8_t* column) {
    k.v = _mm256_add_epi16(k.v, Widen(column));
  }
};
#endif

// Any widths, in plain arrays.
template <typename Count, typename Kernel>
struct PlainLanes {
  struct Sum {
    Kernel v[16];
  };
  struct Part {
    Count v[16];
  };
  static void Load(Sum& k, const Kernel* p) { std::memcpy(k.v, p, sizeof k.v); }
  static void Store(const Sum& k, Kernel* p) { std::memcpy(p, k.v, sizeof k.v); }
  static void Step(Sum& k, const Count* in, const Count* out) {
    for (int j = 0; j < 16; ++j) k.v[j] = static_cast<Kernel>(k.v[j] + in[j] - out[j]);
  }
  static void Clear(Part& s) { s = Part{}; }
  static void Add(Part& s, const Count* column) {
    for (int j = 0; j < 16; ++j) s.v[j] = static_cast<Count>(s.v[j] + column[j]);
  }
  static void AddWidened(Sum& k, const Part& s) {
    for (int j = 0; j < 16; ++j) k.v[j] = static_cast<Kernel>(k.v[j] + s.v[j]);
  }
  static void AddColumn(Sum& k, const Count* column) {
    for (int j = 0; j < 16; ++j) k.v[j] = static_cast<Kernel>(k.v[j] + column[j]);
  }
};

}  // namespace qgen::median
