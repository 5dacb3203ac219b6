#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/layer_set.h"
#include "program/file_io.h"

namespace qgen {

// An 8-bit RGBA PNG image of one layer, rows in the order a Targa reader
// shows the exported layer: layer row 0 is the bottom row of the picture.
// Returns false (and says why) only if the encoder fails.
bool EncodePng(const Layer& layer, std::vector<uint8_t>& png, std::string& error);

// Writes layer `layer` of the set as a PNG file, with the same checks and
// failure handling as WriteTarga.
FileResult WritePng(const LayerSet& layers, int layer, const std::filesystem::path& path);

}  // namespace qgen
