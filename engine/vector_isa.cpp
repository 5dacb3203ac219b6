/*
 * Works out which vector level the engine's loops run at. The processor's best is detected once,
 * through the compiler's CPU feature checks when QGEN_VECTOR_FORMS is defined and as SSE2
 * otherwise. On first read it is lowered by QGEN_VECTOR_LEVEL. A level held in an atomic by
 * ForceVectorLevel overrides both until ResetVectorLevel. StartingVectorLevel keeps the name rule
 * apart from the environment, so it can be called with any values.
 */
#include "engine/vector_isa.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qgen {
namespace {

// Lowest first, in the enum's order, so std::min between two levels picks the lower one.
constexpr VectorLevel kLevels[] = {VectorLevel::kSse2, VectorLevel::kAvx2, VectorLevel::kAvx512};

VectorLevel DetectLevel() {
#if defined(QGEN_VECTOR_FORMS)
  // The checks include the operating system's saving of the wider registers.
  __builtin_cpu_init();
  // AVX-512 counts only with all four subsets; if any one is missing, detection falls through to
  // the AVX2 check.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
    return VectorLevel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::kAvx2;
#endif
  return VectorLevel::kSse2;
}

// The processor's best lowered by the environment, worked out on first use.
VectorLevel EnvironmentLevel() {
  // A function-local static, so the lambda runs once, the environment is read once and the warning
  // is printed at most once; later changes to the variable are not seen.
  static const VectorLevel level = [] {
    const char* setting = std::getenv("QGEN_VECTOR_LEVEL");
    bool unknown = false;
    // Example: processor AVX2 and setting "avx512" give min(kAvx512, kAvx2), which is kAvx2.
    const VectorLevel start = StartingVectorLevel(ProcessorVectorLevel(), setting, &unknown);
    if (unknown)
      std::fprintf(stderr, "QGEN_VECTOR_LEVEL=%s is not sse2, avx2 or avx512: ignored\n", setting);
    return start;
  }();
  return level;
}

// -1 is none of the enum's values, so it can mark "not forced" in the same int.
constexpr int kNotForced = -1;
// Relaxed order is enough: only this value is shared, and nothing else is published with it.
std::atomic<int> g_forced{kNotForced};

}  // namespace

VectorLevel ProcessorVectorLevel() {
  static const VectorLevel level = DetectLevel();
  return level;
}

VectorLevel ActiveVectorLevel() {
  const int forced = g_forced.load(std::memory_order_relaxed);
  return forced == kNotForced ? EnvironmentLevel() : static_cast<VectorLevel>(forced);
}

void ForceVectorLevel(VectorLevel level) {
  // Clamped to the processor's best but not to the environment: on an AVX2 processor, forcing
  // kAvx512 stores 1.
  g_forced.store(static_cast<int>(std::min(level, ProcessorVectorLevel())), std::memory_order_relaxed);
}

void ResetVectorLevel() { g_forced.store(kNotForced, std::memory_order_relaxed); }

const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::kSse2: return "sse2";
    case VectorLevel::kAvx2: return "avx2";
    case VectorLevel::kAvx512: return "avx512";
  }
  // Reached only for a value outside the enum's three.
  return "?";
}

VectorLevel StartingVectorLevel(VectorLevel processor, const char* setting, bool* unknown) {
  *unknown = false;
  if (setting == nullptr || *setting == '\0') return processor;
  for (VectorLevel level : kLevels)
    if (std::strcmp(setting, VectorLevelName(level)) == 0) return std::min(level, processor);
  *unknown = true;
  return processor;
}

}  // namespace qgen
