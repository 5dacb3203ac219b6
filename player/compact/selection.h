#pragma once

// The operations this build of the compact player includes, chosen at
// compile time:
//   - QGEN_COMPACT_HEADER names a header from `qgen export-c`: its
//     QGEN_USES_ lines choose (the build passes it as a quoted path);
//   - otherwise QGEN_COMPACT_SELECTED with one QGEN_USES_<NAME> definition
//     per operation (the build's list of operations);
//   - otherwise every operation.
// The records of the others are framed and stepped over.
#include "player/compact/operations.h"

#ifdef QGEN_COMPACT_HEADER
// The header's array is not used here: only its QGEN_USES_ lines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-const-variable"
#include QGEN_COMPACT_HEADER
#pragma GCC diagnostic pop
#ifndef QGEN_COMPACT_SELECTED
#define QGEN_COMPACT_SELECTED 1
#endif
#endif

namespace qgen::compact {

#ifdef QGEN_COMPACT_SELECTED
inline constexpr bool kIncluded[kOpcodeCount + 1] = {
    false,
#ifdef QGEN_USES_CREATE_ENVIROTMENT
    true,
#else
    false,
#endif
#ifdef QGEN_USES_CREATE_SUB
    true,
#else
    false,
#endif
#ifdef QGEN_USES_CREATE_SINE
    true,
#else
    false,
#endif
#ifdef QGEN_USES_CREATE_CLEAR
    true,
#else
    false,
#endif
#ifdef QGEN_USES_CREATE_PERLIN
    true,
#else
    false,
#endif
#ifdef QGEN_USES_CREATE_CELLS
    true,
#else
    false,
#endif
#ifdef QGEN_USES_DISTORT_SINE
    true,
#else
    false,
#endif
#ifdef QGEN_USES_DISTORT_OFFSET
    true,
#else
    false,
#endif
#ifdef QGEN_USES_DISTORT_TWIRL
    true,
#else
    false,
#endif
#ifdef QGEN_USES_DISTORT_MAP
    true,
#else
    false,
#endif
#ifdef QGEN_USES_LAYER_MUL
    true,
#else
    false,
#endif
#ifdef QGEN_USES_LAYER_ADD
    true,
#else
    false,
#endif
#ifdef QGEN_USES_LAYER_COPY
    true,
#else
    false,
#endif
#ifdef QGEN_USES_LAYER_SHADE
    true,
#else
    false,
#endif
#ifdef QGEN_USES_COLOR_SINUS
    true,
#else
    false,
#endif
#ifdef QGEN_USES_COLOR_SCALE
    true,
#else
    false,
#endif
#ifdef QGEN_USES_COLOR_EMBOSS
    true,
#else
    false,
#endif
#ifdef QGEN_USES_COLOR_HSV
    true,
#else
    false,
#endif
#ifdef QGEN_USES_COLOR_MAP_HSV
    true,
#else
    false,
#endif
#ifdef QGEN_USES_BLURS_NORMAL
    true,
#else
    false,
#endif
#ifdef QGEN_USES_COLOR_COLORIZE
    true,
#else
    false,
#endif
#ifdef QGEN_USES_BLURS_MEDIAN
    true,
#else
    false,
#endif
#ifdef QGEN_USES_BLURS_DIRECT
    true,
#else
    false,
#endif
#ifdef QGEN_USES_OBJECT_SELECT
    true,
#else
    false,
#endif
#ifdef QGEN_USES_OBJECT_SPHERE
    true,
#else
    false,
#endif
#ifdef QGEN_USES_CREATE_TEXT
    true,
#else
    false,
#endif
};
#else
inline constexpr bool kIncluded[kOpcodeCount + 1] = {
    false, true, true, true, true, true, true, true, true, true, true, true, true, true,
    true,  true, true, true, true, true, true, true, true, true, true, true, true,
};
#endif

}  // namespace qgen::compact
