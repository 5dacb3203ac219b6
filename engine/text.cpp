// create/text: antialiased text rendered into the selected channels.
//
// The text is drawn white on black into a grey image the size of a layer:
// each line centred horizontally, the first line at the top, lines one cell
// height apart, no wrapping, everything outside the layer cut off. The grey
// image then replaces every selected channel.
#include <cstring>
#include <vector>

#include "engine/layer_set.h"
#include "engine/text_raster.h"

namespace qgen {

bool TextRenderingAvailable() { return true; }

void LayerSet::RenderText(uint8_t layer, uint8_t mask, std::string_view text, uint8_t size,
                          uint8_t font) {
  const int w = width_, h = height_;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  RasterizeText(text, size, font, grey.data(), w, h);
  for (int c = 0; c < 4; ++c)
    if (HasChannel(mask, c)) std::memcpy(layers_[layer].plane(c), grey.data(), grey.size());
}

}  // namespace qgen
