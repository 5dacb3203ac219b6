// layer/mul, layer/add, layer/copy, layer/shade.
#include "engine/layer_set.h"

namespace qgen {

// Not built yet: the records are framed and replayed, and do nothing.
void LayerSet::MulChannels(uint8_t, uint8_t, uint8_t) {}
void LayerSet::AddChannels(uint8_t, uint8_t, uint8_t) {}
void LayerSet::CopyChannels(uint8_t, uint8_t, uint8_t) {}
void LayerSet::ShadeLayer(uint8_t, uint8_t, uint8_t) {}

}  // namespace qgen
