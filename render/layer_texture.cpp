#include "render/layer_texture.h"

namespace qgen {

void UploadLayer(LayerTexture& texture, const LayerSet& layers, int layer) {
  const uint8_t* r = layers.plane(layer, kRed);
  const uint8_t* g = layers.plane(layer, kGreen);
  const uint8_t* b = layers.plane(layer, kBlue);
  const uint8_t* a = layers.plane(layer, kAlpha);
  uint8_t* out = texture.texels_.data();
  const size_t pixels = static_cast<size_t>(texture.width_) * texture.height_;
  for (size_t p = 0; p < pixels; ++p) {
    out[4 * p] = b[p];
    out[4 * p + 1] = g[p];
    out[4 * p + 2] = r[p];
    out[4 * p + 3] = a[p];
  }
  ++texture.revision_;
}

}  // namespace qgen
