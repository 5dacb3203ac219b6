// create/text: antialiased text rendered into the selected channels.
#include "engine/layer_set.h"

namespace qgen {

// Not built yet: the records are framed and replayed, and do nothing.
void LayerSet::RenderText(uint8_t, uint8_t, std::string_view, uint8_t, uint8_t) {}

}  // namespace qgen
