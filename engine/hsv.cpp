// color/hsv and color/map_hsv, with the RGB <-> HSV conversions.
#include "engine/layer_set.h"

namespace qgen {

// Not built yet: the records are framed and replayed, and do nothing.
Hsv RgbToHsv(uint8_t, uint8_t, uint8_t) { return {-1.0f, 0.0f, 0.0f}; }
Rgb8 HsvToRgb(float, float, float) { return {0, 0, 0}; }
void LayerSet::ColorHsv(uint8_t, uint8_t, uint8_t) {}
void LayerSet::ColorMapHsv(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

}  // namespace qgen
