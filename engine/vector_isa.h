#pragma once

// Which vector instructions the engine's integer loops may use. Some loops
// have a wider form (AVX2) beside the SSE2 one, compiled for that target
// function by function and chosen at run time; every form gives the same
// bytes, and the tests run each level the processor has.
namespace qgen {

// Ordered: a level includes the ones below it. kSse2 is the floor, which
// every x86-64 processor has (other processors run the loops' portable
// forms at this level). kAvx512 means F, BW, DQ and VL together.
enum class VectorLevel : int { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

// The best level this processor and its operating system support.
VectorLevel ProcessorVectorLevel();

// The level the loops use: the processor's best, lowered by the environment
// variable QGEN_VECTOR_LEVEL (sse2, avx2 or avx512), or as forced by
// ForceVectorLevel. Safe to read from any thread.
VectorLevel ActiveVectorLevel();

// For tests: the loops use `level`, or the processor's best where that is
// lower, until ResetVectorLevel. The environment does not limit it, so that
// tests reach every level the processor has.
void ForceVectorLevel(VectorLevel level);
void ResetVectorLevel();

// "sse2", "avx2", "avx512".
const char* VectorLevelName(VectorLevel level);

// The level a process starts at, given the processor's best and the value of
// QGEN_VECTOR_LEVEL (null or empty when unset): a known name lowers the
// level, never raises it; any other value changes nothing and sets *unknown.
VectorLevel StartingVectorLevel(VectorLevel processor, const char* setting, bool* unknown);

}  // namespace qgen

// One loop, several levels: the loop is a template marked always_inline that
// takes a policy of lane operations (a struct per level), and each level has
// a thin entry point carrying its target that instantiates it. The target
// attribute cannot go on the template itself, since it would hold for every
// instantiation, the SSE2 one included. The wider policies' functions carry
// their target and are plain inline, not always_inline: the compilers refuse
// always_inline target code inside the template's own body, which is
// compiled for the floor; once the template is inlined into the entry point,
// optimised builds inline them as well (a Debug build keeps the calls). They
// take and change vectors through references, because a 32-byte vector
// passed or returned by value by a function compiled for the floor changes
// the calling convention, which the compilers report.
#if defined(__GNUC__) && defined(__x86_64__)
// Functions holding a loop's wider form carry its target (matching the
// levels above); the rest of the engine is compiled for the floor.
#define QGEN_VECTOR_FORMS 1
#define QGEN_TARGET_AVX2 __attribute__((target("avx2")))
#define QGEN_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
#endif
