/*
 * Fills a LayerTexture's level 0 from a layer's four planes and moves the texture's revision so
 * the owning window uploads it.
 */
#include "render/layer_texture.h"

namespace qgen {

void UploadLayer(LayerTexture& texture, const Layer& layer) {
  const uint8_t* r = layer.plane(kRed);
  const uint8_t* g = layer.plane(kGreen);
  const uint8_t* b = layer.plane(kBlue);
  const uint8_t* a = layer.plane(kAlpha);
  uint8_t* out = texture.texels_.data();
  // Pixel p is index p in every plane, rows back to back, and each plane is read for width x
  // height bytes.
  const size_t pixels = static_cast<size_t>(texture.width_) * texture.height_;
  for (size_t p = 0; p < pixels; ++p) {
    out[4 * p] = b[p];
    out[4 * p + 1] = g[p];
    out[4 * p + 2] = r[p];
    out[4 * p + 3] = a[p];
  }
  // Bumped after every copy, even when the texels come out unchanged.
  ++texture.revision_;
}

}  // namespace qgen
