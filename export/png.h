#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/layer_set.h"
#include "program/file_io.h"

namespace qgen {

// An 8-bit RGBA PNG image of one layer as the views show it: layer row 0 is
// the top row of the picture (a Targa export of the same layer shows it at
// the bottom, by its lower-left origin).
// Returns false (and says why) only if the encoder fails.
bool EncodePng(const Layer& layer, std::vector<uint8_t>& png, std::string& error);

// Writes layer `layer` of the set as a PNG file, with the same checks and
// failure handling as WriteTarga.
FileResult WritePng(const LayerSet& layers, int layer, const std::filesystem::path& path);

}  // namespace qgen
