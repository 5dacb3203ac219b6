#pragma once

// Lanes of 32-bit floats and integers, one policy per vector level, so that
// one template of a loop computes at each level exactly what the scalar code
// computes, lane by lane: every operation here is the single IEEE operation
// of its name (no FMA, no approximation), and conversions truncate like a
// C++ cast. Scalar is the same interface with one lane: the loops' tails, and
// the whole loop where there are no vectors.
//
// A loop is written once as
//   RunAtLevel(level, [&]<class L>() QGEN_ALWAYS_INLINE { Loop<L>(...); });
// RunAtLevel instantiates the lambda inside an entry point that carries the
// level's target (see engine/vector_isa.h for why the attribute goes there).
// The operators of the wider policies carry their target and are plain
// inline; they take and give vectors only once inlined into such an entry
// point. Loops should copy what they need into locals rather than read
// captures through references, which the compilers reload after every store.
#include <cstdint>
#include <cstring>

#include "engine/vector_isa.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(QGEN_VECTOR_FORMS)
#include <immintrin.h>
#endif

// The GCC/Clang attribute that forces inlining; loops put it on their lambdas and helpers so they
// end up inside the targeted entry points.
#define QGEN_ALWAYS_INLINE __attribute__((always_inline))

namespace qgen::lanes {

// ---------------------------------------------------------------- one lane

struct ScalarF { float v; };
struct ScalarI { int32_t v; };
// The one-lane mask is a plain bool, so Select is an ordinary conditional and Any just reads it.
struct ScalarM { bool v; };

inline ScalarF operator+(ScalarF a, ScalarF b) { return {a.v + b.v}; }
inline ScalarF operator-(ScalarF a, ScalarF b) { return {a.v - b.v}; }
inline ScalarF operator*(ScalarF a, ScalarF b) { return {a.v * b.v}; }
inline ScalarF operator/(ScalarF a, ScalarF b) { return {a.v / b.v}; }
// Integer arithmetic goes through uint32_t so that overflow wraps, as the vector adds, subtracts
// and multiplies do, instead of being undefined for signed int: INT32_MAX + 1 gives INT32_MIN here
// as in every lane.
inline ScalarI operator+(ScalarI a, ScalarI b) {
  return {static_cast<int32_t>(static_cast<uint32_t>(a.v) + static_cast<uint32_t>(b.v))};
}
inline ScalarI operator-(ScalarI a, ScalarI b) {
  return {static_cast<int32_t>(static_cast<uint32_t>(a.v) - static_cast<uint32_t>(b.v))};
}
inline ScalarI operator*(ScalarI a, ScalarI b) {
  return {static_cast<int32_t>(static_cast<uint32_t>(a.v) * static_cast<uint32_t>(b.v))};
}
inline ScalarI operator&(ScalarI a, ScalarI b) { return {a.v & b.v}; }
inline ScalarI operator|(ScalarI a, ScalarI b) { return {a.v | b.v}; }
inline ScalarI operator^(ScalarI a, ScalarI b) { return {a.v ^ b.v}; }
// Masks combine with logical and and or on the bools, the counterpart of the bitwise and and or on
// the vector masks.
inline ScalarM operator&(ScalarM a, ScalarM b) { return {a.v && b.v}; }
inline ScalarM operator|(ScalarM a, ScalarM b) { return {a.v || b.v}; }

// The one-lane policy; each member does for one value what the wider policies do per lane, so the
// tails of vector loops, and builds without SSE2, give the same values.
struct Scalar {
  static constexpr int kWidth = 1;
  using F = ScalarF;
  using I = ScalarI;
  using M = ScalarM;

  // Splat is overloaded on float and int32_t: a float literal gives an F, an integer literal an I.
  static F Splat(float v) { return {v}; }
  static I Splat(int32_t v) { return {v}; }
  static I Iota() { return {0}; }
  static F LoadF(const float* p) { return {*p}; }
  static void StoreF(float* p, const F& a) { *p = a.v; }
  static I Load(const int32_t* p) { return {*p}; }
  static void Store(int32_t* p, const I& a) { *p = a.v; }
  // kWidth bytes, each widened to a lane.
  static I LoadBytes(const uint8_t* p) { return {*p}; }
  // The lanes as bytes, clamped to 0..255.
  static void StoreClamped(uint8_t* p, const I& a) {
    *p = static_cast<uint8_t>(a.v < 0 ? 0 : (a.v > 255 ? 255 : a.v));
  }
  // The low byte of each lane.
  static void StoreLowBytes(uint8_t* p, const I& a) { *p = static_cast<uint8_t>(a.v); }
  // No bounds check: every index must lie inside the array base points to.
  static I Gather(const int32_t* base, const I& index) { return {base[index.v]}; }
  static F Gather(const float* base, const I& index) { return {base[index.v]}; }
  // base[index] to first and base[index + 1] to second.
  static void GatherPairs(const int32_t* base, const I& index, I& first, I& second) {
    first = {base[index.v]};
    second = {base[index.v + 1]};
  }
  // The lanes in the opposite order.
  static I Reverse(const I& a) { return a; }
  // Lane k: the sum of lanes 0 to k.
  static I PrefixSum(const I& a) { return a; }
  // The last lane in every lane.
  static I SplatLast(const I& a) { return a; }
  // Lane 0.
  static int32_t First(const I& a) { return a.v; }
  // (n * m) >> shift, the product of unsigned 32-bit n and m taken in 64
  // bits; the result must fit 32 bits.
  static I MulShift(const I& n, uint32_t m, int shift) {
    // The lane is cast to uint32_t before widening, so a negative lane counts as its unsigned
    // value. For example n = 200, m = 3 and shift = 2 give 600 >> 2 = 150.
    return {static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(n.v)) * m) >> shift)};
  }

  // Uses the default rounding; exact for every magnitude below 2^24, the byte values from
  // LoadBytes among them.
  static F ToFloat(const I& a) { return {static_cast<float>(a.v)}; }
  // Truncated toward zero; a value with no int32 (NaN, out of range) gives
  // INT32_MIN, as the vector conversions do.
  static I Truncate(const F& a) {
#if defined(__SSE2__)
    // _mm_cvttss_si32 truncates and gives 0x80000000 for NaN and out-of-range input, the same as
    // _mm_cvttps_epi32 in each lane of the vector policies.
    return {_mm_cvttss_si32(_mm_set_ss(a.v))};
#else
    // The range test keeps the cast defined: values above -2147483904 and below 2147483648
    // truncate into int32, and anything else, NaN included since both comparisons fail, gives
    // INT32_MIN.
    return {(a.v > -2147483904.0f && a.v < 2147483648.0f) ? static_cast<int32_t>(a.v) : INT32_MIN};
#endif
  }
  // The builtin is the correctly rounded square root, the same single operation as sqrtps.
  static F Sqrt(const F& a) { return {__builtin_sqrtf(a.v)}; }
  // a > b ? a : b, and a < b ? a : b: the second operand when they are equal.
  static F Max(const F& a, const F& b) { return {a.v > b.v ? a.v : b.v}; }
  static F Min(const F& a, const F& b) { return {a.v < b.v ? a.v : b.v}; }
  static I Max(const I& a, const I& b) { return {a.v > b.v ? a.v : b.v}; }
  static I Min(const I& a, const I& b) { return {a.v < b.v ? a.v : b.v}; }

  // Every comparison is false when a lane is NaN except Ne, which is true, matching the ordered
  // and unordered predicates the vector policies use.
  static M Eq(const F& a, const F& b) { return {a.v == b.v}; }
  static M Ne(const F& a, const F& b) { return {a.v != b.v}; }
  static M Lt(const F& a, const F& b) { return {a.v < b.v}; }
  static M Le(const F& a, const F& b) { return {a.v <= b.v}; }
  static M Gt(const F& a, const F& b) { return {a.v > b.v}; }
  static M Ge(const F& a, const F& b) { return {a.v >= b.v}; }
  static M Eq(const I& a, const I& b) { return {a.v == b.v}; }
  static M Gt(const I& a, const I& b) { return {a.v > b.v}; }
  static M Lt(const I& a, const I& b) { return {a.v < b.v}; }
  static M Not(const M& m) { return {!m.v}; }
  static bool Any(const M& m) { return m.v; }
  // Both arms are already computed by the caller; Select only chooses between them, like the
  // blends of the wider policies.
  static F Select(const M& m, const F& yes, const F& no) { return m.v ? yes : no; }
  static I Select(const M& m, const I& yes, const I& no) { return m.v ? yes : no; }

  // The left shift goes through uint32_t to avoid signed overflow; the right shift of int32_t is
  // arithmetic as C++20 defines it. Counts must stay below 32 for the scalar shifts to be defined.
  static I ShiftLeft(const I& a, int n) { return {static_cast<int32_t>(static_cast<uint32_t>(a.v) << n)}; }
  static I ShiftRight(const I& a, int n) { return {a.v >> n}; }  // arithmetic
  static I ShiftRightLogical(const I& a, int n) {
    return {static_cast<int32_t>(static_cast<uint32_t>(a.v) >> n)};
  }
};

#if defined(__SSE2__)
// ---------------------------------------------------------------- SSE2, 4 lanes

struct Sse2F { __m128 v; };
struct Sse2I { __m128i v; };
struct Sse2M { __m128i v; };  // all ones or all zeros per lane

inline Sse2F operator+(const Sse2F& a, const Sse2F& b) { return {_mm_add_ps(a.v, b.v)}; }
inline Sse2F operator-(const Sse2F& a, const Sse2F& b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Sse2F operator*(const Sse2F& a, const Sse2F& b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Sse2F operator/(const Sse2F& a, const Sse2F& b) { return {_mm_div_ps(a.v, b.v)}; }
inline Sse2I operator+(const Sse2I& a, const Sse2I& b) { return {_mm_add_epi32(a.v, b.v)}; }
inline Sse2I operator-(const Sse2I& a, const Sse2I& b) { return {_mm_sub_epi32(a.v, b.v)}; }
// SSE2 has no 32-bit low multiply. _mm_mul_epu32 multiplies lanes 0 and 2 into 64-bit products,
// and shifting each 64-bit half right by 32 brings lanes 1 and 3 into those places for a second
// multiply.
inline Sse2I operator*(const Sse2I& a, const Sse2I& b) {
  // The low 32 bits of each product, from the even and the odd lanes.
  const __m128i even = _mm_mul_epu32(a.v, b.v);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
  // Shuffle (0, 0, 2, 0) puts the low words of each pair of products in lanes 0 and 1, and
  // unpacklo interleaves even and odd results back into lane order 0, 1, 2, 3.
  return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                             _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
}
inline Sse2I operator&(const Sse2I& a, const Sse2I& b) { return {_mm_and_si128(a.v, b.v)}; }
inline Sse2I operator|(const Sse2I& a, const Sse2I& b) { return {_mm_or_si128(a.v, b.v)}; }
inline Sse2I operator^(const Sse2I& a, const Sse2I& b) { return {_mm_xor_si128(a.v, b.v)}; }
inline Sse2M operator&(const Sse2M& a, const Sse2M& b) { return {_mm_and_si128(a.v, b.v)}; }
inline Sse2M operator|(const Sse2M& a, const Sse2M& b) { return {_mm_or_si128(a.v, b.v)}; }

// Four lanes with SSE2 only: what RunAtLevel runs in SSE2 builds when the level picks neither
// wider tier or the wider forms are not built.
struct Sse2 {
  static constexpr int kWidth = 4;
  using F = Sse2F;
  using I = Sse2I;
  using M = Sse2M;

  static F Splat(float v) { return {_mm_set1_ps(v)}; }
  static I Splat(int32_t v) { return {_mm_set1_epi32(v)}; }
  static I Iota() { return {_mm_setr_epi32(0, 1, 2, 3)}; }
  // Loads and stores are unaligned, so pointers need no alignment; each touches exactly kWidth
  // elements.
  static F LoadF(const float* p) { return {_mm_loadu_ps(p)}; }
  static void StoreF(float* p, const F& a) { _mm_storeu_ps(p, a.v); }
  static I Load(const int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
  static void Store(int32_t* p, const I& a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
  static I LoadBytes(const uint8_t* p) {
    // memcpy reads exactly four bytes with no alignment or aliasing requirement; the two unpacks
    // with zero then widen bytes to 16 bits and 16 bits to 32.
    int32_t four;
    std::memcpy(&four, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero)};
  }
  static void StoreClamped(uint8_t* p, const I& a) {
    // Saturating packs: to -32768..32767, then to 0..255.
    const __m128i words = _mm_packs_epi32(a.v, a.v);
    // The four result bytes lie in the low 32 bits, and only those are stored, so exactly kWidth
    // bytes are written.
    const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(p, &four, 4);
  }
  static void StoreLowBytes(uint8_t* p, const I& a) {
    // Masking to the low byte first keeps each lane in 0..255, so the saturating packs change
    // nothing: 300 is stored as 44, not 255.
    const __m128i low = _mm_and_si128(a.v, _mm_set1_epi32(255));
    StoreClamped(p, {low});
  }
  static I Gather(const int32_t* base, const I& index) {
    // SSE2 has no gather: the indices are spilled to an aligned array and the four elements are
    // read one by one.
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index.v);
    return {_mm_setr_epi32(base[at[0]], base[at[1]], base[at[2]], base[at[3]])};
  }
  static F Gather(const float* base, const I& index) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index.v);
    return {_mm_setr_ps(base[at[0]], base[at[1]], base[at[2]], base[at[3]])};
  }
  static void GatherPairs(const int32_t* base, const I& index, I& first, I& second) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index.v);
    first = {_mm_setr_epi32(base[at[0]], base[at[1]], base[at[2]], base[at[3]])};
    second = {_mm_setr_epi32(base[at[0] + 1], base[at[1] + 1], base[at[2] + 1], base[at[3] + 1])};
  }
  // _MM_SHUFFLE(0, 1, 2, 3) puts source lane 3 in lane 0, lane 2 in lane 1, and so on.
  static I Reverse(const I& a) { return {_mm_shuffle_epi32(a.v, _MM_SHUFFLE(0, 1, 2, 3))}; }
  static I PrefixSum(const I& a) {
    // Shifting the register left by 4 bytes moves lane k to k + 1 with zero entering lane 0, and
    // the sum gives pairwise totals; the 8-byte step adds in the pair below. Lanes 1, 2, 3, 4
    // become 1, 3, 5, 7 and then 1, 3, 6, 10.
    const __m128i v = _mm_add_epi32(a.v, _mm_slli_si128(a.v, 4));
    return {_mm_add_epi32(v, _mm_slli_si128(v, 8))};
  }
  static I SplatLast(const I& a) { return {_mm_shuffle_epi32(a.v, _MM_SHUFFLE(3, 3, 3, 3))}; }
  // The low 32 bits of the register, which are lane 0.
  static int32_t First(const I& a) { return _mm_cvtsi128_si32(a.v); }
  static I MulShift(const I& n, uint32_t m, int shift) {
    // Even lanes' products, then odd lanes' moved up into the high halves.
    const __m128i factor = _mm_set1_epi32(static_cast<int32_t>(m)), count = _mm_cvtsi32_si128(shift);
    // Each 64-bit product is shifted whole before its low word is kept; even lanes' results stay
    // in the low halves of the 64-bit elements, odd lanes' are computed from the high halves moved
    // down.
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n.v, factor), count);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n.v, 32), factor), count);
    // A result of more than 32 bits would spill into the high half of its 64-bit element and mix
    // with the odd lane ORed there, hence the rule that it fit 32 bits.
    return {_mm_or_si128(even, _mm_slli_epi64(odd, 32))};
  }

  static F ToFloat(const I& a) { return {_mm_cvtepi32_ps(a.v)}; }
  // cvttps truncates toward zero and gives 0x80000000 for NaN and out-of-range lanes, the value
  // Scalar::Truncate reproduces.
  static I Truncate(const F& a) { return {_mm_cvttps_epi32(a.v)}; }
  static F Sqrt(const F& a) { return {_mm_sqrt_ps(a.v)}; }
  // maxps and minps also give their second operand when either lane is NaN, which is what the
  // ternaries in Scalar::Max and Min give too.
  static F Max(const F& a, const F& b) { return {_mm_max_ps(a.v, b.v)}; }
  static F Min(const F& a, const F& b) { return {_mm_min_ps(a.v, b.v)}; }
  // SSE2 has no 32-bit integer max or min, so they come from a compare and Select.
  static I Max(const I& a, const I& b) { return Select(Gt(a, b), a, b); }
  static I Min(const I& a, const I& b) { return Select(Lt(a, b), a, b); }

  static M Eq(const F& a, const F& b) { return {_mm_castps_si128(_mm_cmpeq_ps(a.v, b.v))}; }
  // cmpneq is the unordered predicate, true where either lane is NaN, like != in Scalar.
  static M Ne(const F& a, const F& b) { return {_mm_castps_si128(_mm_cmpneq_ps(a.v, b.v))}; }
  static M Lt(const F& a, const F& b) { return {_mm_castps_si128(_mm_cmplt_ps(a.v, b.v))}; }
  static M Le(const F& a, const F& b) { return {_mm_castps_si128(_mm_cmple_ps(a.v, b.v))}; }
  static M Gt(const F& a, const F& b) { return {_mm_castps_si128(_mm_cmpgt_ps(a.v, b.v))}; }
  static M Ge(const F& a, const F& b) { return {_mm_castps_si128(_mm_cmpge_ps(a.v, b.v))}; }
  static M Eq(const I& a, const I& b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
  static M Gt(const I& a, const I& b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
  static M Lt(const I& a, const I& b) { return {_mm_cmplt_epi32(a.v, b.v)}; }
  // XOR with all ones inverts every lane mask.
  static M Not(const M& m) { return {_mm_xor_si128(m.v, _mm_set1_epi32(-1))}; }
  // movemask takes the top bit of each byte; since a lane mask is all ones or all zeros, any set
  // lane makes the result nonzero.
  static bool Any(const M& m) { return _mm_movemask_epi8(m.v) != 0; }
  static F Select(const M& m, const F& yes, const F& no) {
    const __m128 mask = _mm_castsi128_ps(m.v);
    // A bitwise blend: set mask bits take yes and clear ones take no, which selects whole lanes
    // only because the comparisons give all-ones or all-zeros lanes.
    return {_mm_or_ps(_mm_and_ps(mask, yes.v), _mm_andnot_ps(mask, no.v))};
  }
  static I Select(const M& m, const I& yes, const I& no) {
    return {_mm_or_si128(_mm_and_si128(m.v, yes.v), _mm_andnot_si128(m.v, no.v))};
  }

  // The count sits in the low 64 bits of an XMM register and applies to every lane; counts over 31
  // give 0 for the logical shifts and all sign bits for the arithmetic one.
  static I ShiftLeft(const I& a, int n) { return {_mm_sll_epi32(a.v, _mm_cvtsi32_si128(n))}; }
  static I ShiftRight(const I& a, int n) { return {_mm_sra_epi32(a.v, _mm_cvtsi32_si128(n))}; }
  static I ShiftRightLogical(const I& a, int n) { return {_mm_srl_epi32(a.v, _mm_cvtsi32_si128(n))}; }
};
#endif

#if defined(QGEN_VECTOR_FORMS)
// ---------------------------------------------------------------- AVX2, 8 lanes

struct Avx2F { __m256 v; };
struct Avx2I { __m256i v; };
// As in Sse2M, each lane is all ones or all zeros.
struct Avx2M { __m256i v; };

QGEN_TARGET_AVX2 inline Avx2F operator+(const Avx2F& a, const Avx2F& b) { return {_mm256_add_ps(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2F operator-(const Avx2F& a, const Avx2F& b) { return {_mm256_sub_ps(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2F operator*(const Avx2F& a, const Avx2F& b) { return {_mm256_mul_ps(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2F operator/(const Avx2F& a, const Avx2F& b) { return {_mm256_div_ps(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2I operator+(const Avx2I& a, const Avx2I& b) { return {_mm256_add_epi32(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2I operator-(const Avx2I& a, const Avx2I& b) { return {_mm256_sub_epi32(a.v, b.v)}; }
// _mm256_mullo_epi32 keeps the low 32 bits of each product, the same wrapping as Scalar's uint32_t
// multiply.
QGEN_TARGET_AVX2 inline Avx2I operator*(const Avx2I& a, const Avx2I& b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2I operator&(const Avx2I& a, const Avx2I& b) { return {_mm256_and_si256(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2I operator|(const Avx2I& a, const Avx2I& b) { return {_mm256_or_si256(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2I operator^(const Avx2I& a, const Avx2I& b) { return {_mm256_xor_si256(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2M operator&(const Avx2M& a, const Avx2M& b) { return {_mm256_and_si256(a.v, b.v)}; }
QGEN_TARGET_AVX2 inline Avx2M operator|(const Avx2M& a, const Avx2M& b) { return {_mm256_or_si256(a.v, b.v)}; }

// Eight lanes of AVX2; every member carries the AVX2 target and is used only through RunAvx2.
struct Avx2 {
  static constexpr int kWidth = 8;
  using F = Avx2F;
  using I = Avx2I;
  using M = Avx2M;

  static QGEN_TARGET_AVX2 F Splat(float v) { return {_mm256_set1_ps(v)}; }
  static QGEN_TARGET_AVX2 I Splat(int32_t v) { return {_mm256_set1_epi32(v)}; }
  static QGEN_TARGET_AVX2 I Iota() { return {_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)}; }
  static QGEN_TARGET_AVX2 F LoadF(const float* p) { return {_mm256_loadu_ps(p)}; }
  static QGEN_TARGET_AVX2 void StoreF(float* p, const F& a) { _mm256_storeu_ps(p, a.v); }
  static QGEN_TARGET_AVX2 I Load(const int32_t* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
  }
  static QGEN_TARGET_AVX2 void Store(int32_t* p, const I& a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
  }
  static QGEN_TARGET_AVX2 I LoadBytes(const uint8_t* p) {
    // A 64-bit load brings eight bytes, and each is zero-extended to a 32-bit lane.
    return {_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
  }
  static QGEN_TARGET_AVX2 void StoreClamped(uint8_t* p, const I& a) {
    // The packs work within each half: bytes 0..3 of either half are its lanes.
    const __m256i words = _mm256_packs_epi32(a.v, a.v);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    // Each half holds its four bytes in its lowest 32 bits; unpacklo_epi32 of the two halves
    // places the low half's bytes and then the high half's in the low 8 bytes, the only ones
    // stored.
    const __m128i eight = _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), eight);
  }
  static QGEN_TARGET_AVX2 void StoreLowBytes(uint8_t* p, const I& a) {
    // As in Sse2, masking to the low byte first keeps the clamping packs from changing any lane.
    StoreClamped(p, {_mm256_and_si256(a.v, _mm256_set1_epi32(255))});
  }
  static QGEN_TARGET_AVX2 I Gather(const int32_t* base, const I& index) {
    // Hardware gather with scale 4, so each index counts int32 elements, not bytes.
    return {_mm256_i32gather_epi32(base, index.v, 4)};
  }
  static QGEN_TARGET_AVX2 F Gather(const float* base, const I& index) {
    return {_mm256_i32gather_ps(base, index.v, 4)};
  }
  static QGEN_TARGET_AVX2 void GatherPairs(const int32_t* base, const I& index, I& first, I& second) {
    // Eight words a gather, as four pairs; then the first and the second of
    // each pair picked out, in order.
    const long long* pairs = reinterpret_cast<const long long*>(base);
    // Each 64-bit gather reads base[i] and base[i + 1] together, with scale 4 still counting int32
    // elements; low takes indices 0..3 and high 4..7.
    const __m256 low = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(index.v), 4));
    const __m256 high = _mm256_castsi256_ps(_mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(index.v, 1), 4));
    // shuffle_ps 0x88 takes the first word of each pair from low and high within each 128-bit
    // half, giving pairs in order 0, 1, 4, 5, 2, 3, 6, 7; permute4x64 0xD8 swaps the middle 64-bit
    // quarters back to 0..7. 0xDD does the same with the second words.
    first = {_mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, 0x88)), 0xD8)};
    second = {_mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, 0xDD)), 0xD8)};
  }
  static QGEN_TARGET_AVX2 I Reverse(const I& a) {
    // permutevar8x32 moves lanes across the two 128-bit halves, which the in-half shuffles cannot.
    return {_mm256_permutevar8x32_epi32(a.v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0))};
  }
  static QGEN_TARGET_AVX2 I PrefixSum(const I& a) {
    // Within each half, then the low half's total onto the high half.
    __m256i v = _mm256_add_epi32(a.v, _mm256_slli_si256(a.v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    // last holds each half's total in all four of its lanes; permute2x128 with 0x08 zeroes the low
    // half and copies the low half's total into the high half, so only lanes 4..7 get it added.
    const __m256i last = _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
    return {_mm256_add_epi32(v, _mm256_permute2x128_si256(last, last, 0x08))};
  }
  static QGEN_TARGET_AVX2 I SplatLast(const I& a) {
    return {_mm256_permutevar8x32_epi32(a.v, _mm256_set1_epi32(7))};
  }
  // (Lane 0 is the low half of the first 64-bit element.)
  static QGEN_TARGET_AVX2 int32_t First(const I& a) { return static_cast<int32_t>(a.v[0]); }
  static QGEN_TARGET_AVX2 I MulShift(const I& n, uint32_t m, int shift) {
    const __m256i factor = _mm256_set1_epi32(static_cast<int32_t>(m));
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i even = _mm256_srl_epi64(_mm256_mul_epu32(n.v, factor), count);
    const __m256i odd = _mm256_srl_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n.v, 32), factor), count);
    // The same even-and-odd scheme as Sse2::MulShift, on eight lanes, with the same rule that
    // results fit 32 bits.
    return {_mm256_or_si256(even, _mm256_slli_epi64(odd, 32))};
  }

  static QGEN_TARGET_AVX2 F ToFloat(const I& a) { return {_mm256_cvtepi32_ps(a.v)}; }
  static QGEN_TARGET_AVX2 I Truncate(const F& a) { return {_mm256_cvttps_epi32(a.v)}; }
  static QGEN_TARGET_AVX2 F Sqrt(const F& a) { return {_mm256_sqrt_ps(a.v)}; }
  static QGEN_TARGET_AVX2 F Max(const F& a, const F& b) { return {_mm256_max_ps(a.v, b.v)}; }
  static QGEN_TARGET_AVX2 F Min(const F& a, const F& b) { return {_mm256_min_ps(a.v, b.v)}; }
  // AVX2 has native signed 32-bit max and min; for integers they agree with the Scalar ternaries.
  static QGEN_TARGET_AVX2 I Max(const I& a, const I& b) { return {_mm256_max_epi32(a.v, b.v)}; }
  static QGEN_TARGET_AVX2 I Min(const I& a, const I& b) { return {_mm256_min_epi32(a.v, b.v)}; }

  static QGEN_TARGET_AVX2 M Eq(const F& a, const F& b) {
    // _CMP_EQ_OQ and the other ordered predicates are false on NaN; Ne uses the unordered
    // _CMP_NEQ_UQ, true on NaN, matching Sse2 and Scalar.
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ))};
  }
  static QGEN_TARGET_AVX2 M Ne(const F& a, const F& b) {
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ))};
  }
  static QGEN_TARGET_AVX2 M Lt(const F& a, const F& b) {
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ))};
  }
  static QGEN_TARGET_AVX2 M Le(const F& a, const F& b) {
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ))};
  }
  static QGEN_TARGET_AVX2 M Gt(const F& a, const F& b) {
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ))};
  }
  static QGEN_TARGET_AVX2 M Ge(const F& a, const F& b) {
    return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ))};
  }
  static QGEN_TARGET_AVX2 M Eq(const I& a, const I& b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
  static QGEN_TARGET_AVX2 M Gt(const I& a, const I& b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
  // AVX2 has no 32-bit less-than compare, so Lt swaps the operands of cmpgt.
  static QGEN_TARGET_AVX2 M Lt(const I& a, const I& b) { return {_mm256_cmpgt_epi32(b.v, a.v)}; }
  static QGEN_TARGET_AVX2 M Not(const M& m) { return {_mm256_xor_si256(m.v, _mm256_set1_epi32(-1))}; }
  static QGEN_TARGET_AVX2 bool Any(const M& m) { return _mm256_movemask_epi8(m.v) != 0; }
  static QGEN_TARGET_AVX2 F Select(const M& m, const F& yes, const F& no) {
    // blendv takes the no operand first and selects by the top bit of each mask element, so
    // all-ones lanes take yes.
    return {_mm256_blendv_ps(no.v, yes.v, _mm256_castsi256_ps(m.v))};
  }
  static QGEN_TARGET_AVX2 I Select(const M& m, const I& yes, const I& no) {
    // blendv_epi8 selects byte by byte; with all-ones or all-zeros lanes every byte of a lane
    // follows the same choice.
    return {_mm256_blendv_epi8(no.v, yes.v, m.v)};
  }

  static QGEN_TARGET_AVX2 I ShiftLeft(const I& a, int n) {
    return {_mm256_sll_epi32(a.v, _mm_cvtsi32_si128(n))};
  }
  static QGEN_TARGET_AVX2 I ShiftRight(const I& a, int n) {
    return {_mm256_sra_epi32(a.v, _mm_cvtsi32_si128(n))};
  }
  static QGEN_TARGET_AVX2 I ShiftRightLogical(const I& a, int n) {
    return {_mm256_srl_epi32(a.v, _mm_cvtsi32_si128(n))};
  }
};

// ---------------------------------------------------------------- AVX-512, 16 lanes

struct Avx512F { __m512 v; };
struct Avx512I { __m512i v; };
// AVX-512 masks are one bit per lane in a __mmask16, not vectors, and Select, Any and Not work on
// those bits.
struct Avx512M { __mmask16 v; };

QGEN_TARGET_AVX512 inline Avx512F operator+(const Avx512F& a, const Avx512F& b) { return {_mm512_add_ps(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512F operator-(const Avx512F& a, const Avx512F& b) { return {_mm512_sub_ps(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512F operator*(const Avx512F& a, const Avx512F& b) { return {_mm512_mul_ps(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512F operator/(const Avx512F& a, const Avx512F& b) { return {_mm512_div_ps(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512I operator+(const Avx512I& a, const Avx512I& b) { return {_mm512_add_epi32(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512I operator-(const Avx512I& a, const Avx512I& b) { return {_mm512_sub_epi32(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512I operator*(const Avx512I& a, const Avx512I& b) { return {_mm512_mullo_epi32(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512I operator&(const Avx512I& a, const Avx512I& b) { return {_mm512_and_si512(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512I operator|(const Avx512I& a, const Avx512I& b) { return {_mm512_or_si512(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512I operator^(const Avx512I& a, const Avx512I& b) { return {_mm512_xor_si512(a.v, b.v)}; }
QGEN_TARGET_AVX512 inline Avx512M operator&(const Avx512M& a, const Avx512M& b) {
  return {static_cast<__mmask16>(a.v & b.v)};
}
QGEN_TARGET_AVX512 inline Avx512M operator|(const Avx512M& a, const Avx512M& b) {
  return {static_cast<__mmask16>(a.v | b.v)};
}

// Sixteen lanes of AVX-512; every member carries the AVX-512 target and is used only through
// RunAvx512.
struct Avx512 {
  static constexpr int kWidth = 16;
  using F = Avx512F;
  using I = Avx512I;
  using M = Avx512M;
  // Some unmasked intrinsics start from an undefined vector, which GCC 12
  // reports as maybe uninitialised; their zero-masked forms with every lane
  // selected are the same instructions.
  static constexpr __mmask16 kAll = 0xFFFF;

  static QGEN_TARGET_AVX512 F Splat(float v) { return {_mm512_set1_ps(v)}; }
  static QGEN_TARGET_AVX512 I Splat(int32_t v) { return {_mm512_set1_epi32(v)}; }
  static QGEN_TARGET_AVX512 I Iota() {
    return {_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)};
  }
  static QGEN_TARGET_AVX512 F LoadF(const float* p) { return {_mm512_loadu_ps(p)}; }
  static QGEN_TARGET_AVX512 void StoreF(float* p, const F& a) { _mm512_storeu_ps(p, a.v); }
  static QGEN_TARGET_AVX512 I Load(const int32_t* p) { return {_mm512_loadu_si512(p)}; }
  static QGEN_TARGET_AVX512 void Store(int32_t* p, const I& a) { _mm512_storeu_si512(p, a.v); }
  static QGEN_TARGET_AVX512 I LoadBytes(const uint8_t* p) {
    // A full 16-byte load, each byte widened to one of sixteen int32 lanes.
    return {_mm512_maskz_cvtepu8_epi32(kAll, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
  }
  static QGEN_TARGET_AVX512 void StoreClamped(uint8_t* p, const I& a) {
    // Negative lanes to 0 first: the narrowing saturates unsigned.
    const __m512i low = _mm512_maskz_max_epi32(kAll, a.v, _mm512_setzero_si512());
    // cvtusepi32_epi8 saturates unsigned, so lanes over 255 become 255; with negative lanes
    // already at 0 this is the 0..255 clamp of Scalar.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_maskz_cvtusepi32_epi8(kAll, low));
  }
  static QGEN_TARGET_AVX512 void StoreLowBytes(uint8_t* p, const I& a) {
    // cvtepi32_epi8 truncates to the low byte without saturation, so no masking is needed as in
    // Sse2 and Avx2.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_maskz_cvtepi32_epi8(kAll, a.v));
  }
  static QGEN_TARGET_AVX512 I Gather(const int32_t* base, const I& index) {
    // A zero source with every lane selected: all sixteen elements are loaded.
    return {_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, index.v, base, 4)};
  }
  static QGEN_TARGET_AVX512 F Gather(const float* base, const I& index) {
    return {_mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAll, index.v, base, 4)};
  }
  static QGEN_TARGET_AVX512 void GatherPairs(const int32_t* base, const I& index, I& first, I& second) {
    // Sixteen words a gather, as eight pairs; then the first and the second
    // of each pair picked out, in order.
    constexpr __mmask8 kAll8 = 0xFF;
    const __m512i zero = _mm512_setzero_si512();
    // Each half of the indices, extracted as elements 0..7 and 8..15, drives a 64-bit gather of
    // eight pairs.
    const __m512i low = _mm512_mask_i32gather_epi64(zero, kAll8, _mm512_maskz_extracti64x4_epi64(kAll8, index.v, 0), base, 4);
    const __m512i high =
        _mm512_mask_i32gather_epi64(zero, kAll8, _mm512_maskz_extracti64x4_epi64(kAll8, index.v, 1), base, 4);
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    // permutex2var indexes the 32 words of low followed by high: even indices are the first word
    // of each pair, odd ones the second, in lane order.
    first = {_mm512_permutex2var_epi32(low, evens, high)};
    second = {_mm512_permutex2var_epi32(low, odds, high)};
  }
  static QGEN_TARGET_AVX512 I Reverse(const I& a) {
    const __m512i order = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return {_mm512_maskz_permutexvar_epi32(kAll, order, a.v)};
  }
  static QGEN_TARGET_AVX512 I PrefixSum(const I& a) {
    // Lane k gets lane k - n for n = 1, 2, 4, 8, zeros shifting in.
    const __m512i zero = _mm512_setzero_si512();
    // alignr of a over zero by 15 gives zero in lane 0 and lane k - 1 of a in lane k; 14, 12 and 8
    // shift by 2, 4 and 8 lanes, so four steps cover all sixteen.
    __m512i v = _mm512_add_epi32(a.v, _mm512_maskz_alignr_epi32(kAll, a.v, zero, 15));
    v = _mm512_add_epi32(v, _mm512_maskz_alignr_epi32(kAll, v, zero, 14));
    v = _mm512_add_epi32(v, _mm512_maskz_alignr_epi32(kAll, v, zero, 12));
    return {_mm512_add_epi32(v, _mm512_maskz_alignr_epi32(kAll, v, zero, 8))};
  }
  static QGEN_TARGET_AVX512 I SplatLast(const I& a) {
    return {_mm512_maskz_permutexvar_epi32(kAll, _mm512_set1_epi32(15), a.v)};
  }
  static QGEN_TARGET_AVX512 int32_t First(const I& a) { return static_cast<int32_t>(a.v[0]); }
  static QGEN_TARGET_AVX512 I MulShift(const I& n, uint32_t m, int shift) {
    constexpr __mmask8 kAll8 = 0xFF;
    const __m512i factor = _mm512_set1_epi32(static_cast<int32_t>(m));
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m512i even = _mm512_maskz_srl_epi64(kAll8, _mm512_maskz_mul_epu32(kAll8, n.v, factor), count);
    // The high 32 bits of each 64-bit element moved down, which are the odd lanes, as Sse2 does
    // with srli.
    const __m512i high = _mm512_maskz_srli_epi64(kAll8, n.v, 32);
    const __m512i odd = _mm512_maskz_srl_epi64(kAll8, _mm512_maskz_mul_epu32(kAll8, high, factor), count);
    return {_mm512_or_si512(even, _mm512_maskz_slli_epi64(kAll8, odd, 32))};
  }

  static QGEN_TARGET_AVX512 F ToFloat(const I& a) { return {_mm512_maskz_cvtepi32_ps(kAll, a.v)}; }
  static QGEN_TARGET_AVX512 I Truncate(const F& a) { return {_mm512_maskz_cvttps_epi32(kAll, a.v)}; }
  static QGEN_TARGET_AVX512 F Sqrt(const F& a) { return {_mm512_maskz_sqrt_ps(kAll, a.v)}; }
  static QGEN_TARGET_AVX512 F Max(const F& a, const F& b) { return {_mm512_maskz_max_ps(kAll, a.v, b.v)}; }
  static QGEN_TARGET_AVX512 F Min(const F& a, const F& b) { return {_mm512_maskz_min_ps(kAll, a.v, b.v)}; }
  static QGEN_TARGET_AVX512 I Max(const I& a, const I& b) { return {_mm512_maskz_max_epi32(kAll, a.v, b.v)}; }
  static QGEN_TARGET_AVX512 I Min(const I& a, const I& b) { return {_mm512_maskz_min_epi32(kAll, a.v, b.v)}; }

  // Comparisons give a __mmask16 directly, one bit per lane, with the same ordered and unordered
  // predicates as Avx2.
  static QGEN_TARGET_AVX512 M Eq(const F& a, const F& b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_EQ_OQ)}; }
  static QGEN_TARGET_AVX512 M Ne(const F& a, const F& b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_NEQ_UQ)}; }
  static QGEN_TARGET_AVX512 M Lt(const F& a, const F& b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ)}; }
  static QGEN_TARGET_AVX512 M Le(const F& a, const F& b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LE_OQ)}; }
  static QGEN_TARGET_AVX512 M Gt(const F& a, const F& b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ)}; }
  static QGEN_TARGET_AVX512 M Ge(const F& a, const F& b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OQ)}; }
  static QGEN_TARGET_AVX512 M Eq(const I& a, const I& b) { return {_mm512_cmpeq_epi32_mask(a.v, b.v)}; }
  static QGEN_TARGET_AVX512 M Gt(const I& a, const I& b) { return {_mm512_cmpgt_epi32_mask(a.v, b.v)}; }
  static QGEN_TARGET_AVX512 M Lt(const I& a, const I& b) { return {_mm512_cmplt_epi32_mask(a.v, b.v)}; }
  // Complement of all 16 bits; the cast back drops the upper bits of the promoted int.
  static QGEN_TARGET_AVX512 M Not(const M& m) { return {static_cast<__mmask16>(~m.v)}; }
  static QGEN_TARGET_AVX512 bool Any(const M& m) { return m.v != 0; }
  static QGEN_TARGET_AVX512 F Select(const M& m, const F& yes, const F& no) {
    // mask_blend takes no where a bit is clear and yes where it is set.
    return {_mm512_mask_blend_ps(m.v, no.v, yes.v)};
  }
  static QGEN_TARGET_AVX512 I Select(const M& m, const I& yes, const I& no) {
    return {_mm512_mask_blend_epi32(m.v, no.v, yes.v)};
  }

  static QGEN_TARGET_AVX512 I ShiftLeft(const I& a, int n) {
    return {_mm512_maskz_sll_epi32(kAll, a.v, _mm_cvtsi32_si128(n))};
  }
  static QGEN_TARGET_AVX512 I ShiftRight(const I& a, int n) {
    return {_mm512_maskz_sra_epi32(kAll, a.v, _mm_cvtsi32_si128(n))};
  }
  static QGEN_TARGET_AVX512 I ShiftRightLogical(const I& a, int n) {
    return {_mm512_maskz_srl_epi32(kAll, a.v, _mm_cvtsi32_si128(n))};
  }
};

// Entry points carrying each level's target; see the top of this file. Every
// function and lambda a loop calls that takes or gives vectors must be
// inlined into them (QGEN_ALWAYS_INLINE): compiled on its own it would be
// compiled for the floor, where vectors of the wider levels pass through
// memory while the level's own functions pass them in registers. `flatten`
// inlines whatever was missed in optimised builds.
template <class Loop>
QGEN_TARGET_AVX512 __attribute__((flatten)) void RunAvx512(const Loop& loop) {
  // The lambda is instantiated for Avx512 inside this function, so it gets the AVX-512 target, and
  // flatten pulls its callees in.
  loop.template operator()<Avx512>();
}
template <class Loop>
QGEN_TARGET_AVX2 __attribute__((flatten)) void RunAvx2(const Loop& loop) {
  loop.template operator()<Avx2>();
}
#endif

// Runs body.operator()<L>(x) for x from begin on in steps of L::kWidth while
// a whole vector fits before end, then with one lane for the rest.
template <class L, class Body>
QGEN_ALWAYS_INLINE inline void Along(int begin, int end, const Body& body) {
  // x carries over from the vector loop, so the scalar loop covers only the leftover positions:
  // begin 0 and end 19 with eight lanes run x = 0 and 8 as vectors and 16, 17 and 18 as single
  // lanes. An empty or reversed range runs nothing.
  int x = begin;
  for (; x + L::kWidth <= end; x += L::kWidth) body.template operator()<L>(x);
  for (; x < end; ++x) body.template operator()<Scalar>(x);
}

// Runs loop.operator()<L>() with the lanes of `level` (or the best below it
// this build has).
template <class Loop>
void RunAtLevel(VectorLevel level, const Loop& loop) {
#if defined(QGEN_VECTOR_FORMS)
  // The widest tier at or below level is chosen; returning the void call ends the function at that
  // tier.
  if (level >= VectorLevel::kAvx512) return RunAvx512(loop);
  if (level >= VectorLevel::kAvx2) return RunAvx2(loop);
#endif
  (void)level;
#if defined(__SSE2__)
  // Any level that picked no wider tier runs the Sse2 policy in SSE2 builds.
  loop.template operator()<Sse2>();
#else
  // Without SSE2 every loop runs one lane at a time.
  loop.template operator()<Scalar>();
#endif
}

}  // namespace qgen::lanes
