#pragma once

#include <cstdint>
#include <memory>

#include "engine/layer_set.h"

namespace qgen {

// A layer's four planes interleaved pixel by pixel, channel c in bits 8c to
// 8c + 7, so that one load brings a pixel's four channels. As large as a
// temporary layer and taken in its place; ends the process ("tex_gen
// memory") like AllocateLayer when memory runs out.
std::unique_ptr<uint32_t[]> Interleave(const Layer& layer);

}  // namespace qgen
