// Built with exceptions, unlike the rest of the compact player: the renderer
// allocates, and running out of memory is caught here.
#include "player/compact/compact_text.h"

#include <cstring>
#include <string_view>

#include "engine/text_raster.h"
#include "player/compact/operations.h"

namespace qgen::compact {

bool DrawTextRecord(plain::PlainLayers& s, const uint8_t* program, size_t size, size_t offset) noexcept {
  const auto at = [&](size_t k) { return ByteAt(program, size, offset + k); };
  const uint8_t layer = at(1), mask = at(2);
  const size_t n = at(3) * 256u + at(4);
  // A text cut short by the end is copied with zeros after it into the
  // scratch layer's second plane (65536 bytes hold any text); the grey image
  // is drawn into its first.
  const uint8_t* text = program + offset + 5;
  if (offset + 5 + n > size) {
    uint8_t* copy = s.plane(plain::kScratch, 1);
    for (size_t k = 0; k < n; ++k) copy[k] = at(5 + k);
    text = copy;
  }
  uint8_t* grey = s.plane(plain::kScratch, 0);
  std::memset(grey, 0, s.planeSize);
  try {
    RasterizeText(std::string_view(reinterpret_cast<const char*>(text), n), at(5 + n), at(6 + n), grey,
                  s.width, s.height);
  } catch (...) {
    return false;
  }
  for (int c = 0; c < 4; ++c)
    if ((mask >> c) & 1) std::memcpy(s.plane(layer, c), grey, s.planeSize);
  return true;
}

}  // namespace qgen::compact
