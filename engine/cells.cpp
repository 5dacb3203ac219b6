// create/cells: distance to the nearest of a set of random points, on a torus.
#include "engine/layer_set.h"

namespace qgen {

// Not built yet: the records are framed and replayed, and do nothing.
void LayerSet::GenerateCells(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

}  // namespace qgen
