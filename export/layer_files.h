#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/layer_set.h"
#include "program/file_io.h"

namespace qgen {

enum class ImageFormat { Targa, Png };

// "layer07.tga" or "layer07.png".
std::string LayerFileName(int layer, ImageFormat format);

// Writes every layer of the set into `folder` as layer00 … layer63 in the
// format. Every file is checked before the first is written, so a folder we
// may not write to or a file we may not replace stops it with nothing
// written; each file then goes through WriteWholeFile, so a failure part way
// leaves the files written before it complete and the failing one as it was.
// `written` is told the number of files done after each one and may return
// false to stop there (the result then notes how many were written).
FileResult WriteAllLayers(const LayerSet& layers, const std::filesystem::path& folder,
                          ImageFormat format, const std::function<bool(int written)>& written = {});

}  // namespace qgen
