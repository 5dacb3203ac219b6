#pragma once

// The operations written the plain way, loop for loop as their definitions
// read. The engine's faster versions must give exactly these bytes; the
// differential tests compare the two on random layers and operands.
#include <cstdint>

#include "engine/layer_set.h"

namespace qgen::reference {

void GenerateCells(LayerSet& s, uint8_t layer, uint8_t mask, uint8_t points, uint8_t strength,
                   uint8_t seed);

}  // namespace qgen::reference
