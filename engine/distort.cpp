// distort/sine, distort/offset, distort/twirl, distort/map.
#include "engine/layer_set.h"

namespace qgen {

// Not built yet: the records are framed and replayed, and do nothing.
void LayerSet::DistortSine(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void LayerSet::DistortOffset(uint8_t, uint8_t, uint8_t) {}
void LayerSet::DistortTwirl(uint8_t, uint8_t, uint8_t) {}
void LayerSet::DistortMap(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

}  // namespace qgen
