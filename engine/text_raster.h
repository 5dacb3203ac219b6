#pragma once

#include <cstdint>
#include <string_view>

namespace qgen {

// Draws the text of a create/text record into the w x h grey image (all 0 on
// entry), as the operation does before the image replaces the selected
// channels: each line centred, the first at the top, lines one cell height
// (`size` pixels, 16 for 0) apart, with face `font` (0..7; others get face
// 0). Draws nothing when the face cannot be found, opened or sized.
void RasterizeText(std::string_view text, uint8_t size, uint8_t font, uint8_t* grey, int w, int h);

}  // namespace qgen
