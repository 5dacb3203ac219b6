#pragma once

#include <cstdint>
#include <vector>

#include "engine/layer_set.h"

namespace qgen {

// What a view shows of one layer: level 0 of a 32-bit texture, 4 bytes per
// texel in memory order B, G, R, A, rows back to back from row 0. The window
// that owns the texture on the graphics card uploads it (and regenerates the
// lower mip levels) whenever the revision has moved since its last upload, so
// a texture keeps showing its last uploaded contents until the next upload.
class LayerTexture {
 public:
  LayerTexture(int32_t width, int32_t height)
      : width_(width), height_(height), texels_(static_cast<size_t>(width) * height * 4) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const uint8_t* texels() const { return texels_.data(); }
  uint64_t revision() const { return revision_; }

 private:
  friend void UploadLayer(LayerTexture& texture, const Layer& layer);

  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> texels_;
  uint64_t revision_ = 0;
};

// Copies a layer into the texture's level 0 as B, G, R, A per pixel. The
// texture has the layer's size.
void UploadLayer(LayerTexture& texture, const Layer& layer);
// The same for layer `layer` of the set.
inline void UploadLayer(LayerTexture& texture, const LayerSet& layers, int layer) {
  UploadLayer(texture, layers.layer(layer));
}

}  // namespace qgen
