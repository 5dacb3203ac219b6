#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/layer_set.h"
#include "program/file_io.h"

namespace qgen {

// The bytes of an uncompressed 32-bit Targa image of one layer: an 18-byte
// header (type 2, 32 bits, descriptor 0 = origin at the lower left), then
// B, G, R, A per pixel, layer row 0 first. A reader shows row 0 at the bottom.
std::vector<uint8_t> EncodeTarga(const Layer& layer);

// Writes layer `layer` of the set as a Targa file. A number that names no
// layer is refused. An existing file at the path survives a failed write.
FileResult WriteTarga(const LayerSet& layers, int layer, const std::filesystem::path& path);

}  // namespace qgen
