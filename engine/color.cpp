// color/sinus, color/scale, color/emboss, color/colorize.
#include "engine/layer_set.h"

namespace qgen {

// Not built yet: the records are framed and replayed, and do nothing.
void LayerSet::ColorSinus(uint8_t, uint8_t, uint8_t) {}
void LayerSet::ColorScale(uint8_t, uint8_t, int16_t, int16_t) {}
void LayerSet::ColorEmboss(uint8_t, uint8_t) {}
void LayerSet::ColorizeLayer(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

}  // namespace qgen
