// create/perlin: fractal value noise.
#include "engine/layer_set.h"

namespace qgen {

// Not built yet: the records are framed and replayed, and do nothing.
void LayerSet::GeneratePerlin(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

}  // namespace qgen
