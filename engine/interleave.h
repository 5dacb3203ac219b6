#pragma once

#include <cstdint>

#include "engine/layer_set.h"

namespace qgen {

// A layer's four planes interleaved pixel by pixel into `packed` (width x
// height words), channel c in bits 8c to 8c + 7, so that one load brings a
// pixel's four channels. Operations take it in place of a temporary layer,
// in the layer set's scratch memory.
void Interleave(const Layer& layer, uint32_t* packed);

}  // namespace qgen
