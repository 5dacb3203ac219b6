// blurs/normal, blurs/median, blurs/direct.
#include "engine/layer_set.h"

namespace qgen {

// Not built yet: the records are framed and replayed, and do nothing.
void LayerSet::BlurNormal(uint8_t, uint8_t, uint8_t, uint8_t) {}
void LayerSet::BlurMedian(uint8_t, uint8_t, uint8_t, uint8_t) {}
void LayerSet::BlurDirect(uint8_t, uint8_t, uint8_t, uint8_t) {}

}  // namespace qgen
