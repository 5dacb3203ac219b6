// create/text in a build without FreeType and fontconfig: the records are
// framed and replayed like any other, but draw nothing.
#include "engine/layer_set.h"

namespace qgen {

bool TextRenderingAvailable() { return false; }

void LayerSet::RenderText(uint8_t, uint8_t, std::string_view, uint8_t, uint8_t) {}

}  // namespace qgen
