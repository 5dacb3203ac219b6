/*
 * Exports every layer of a set as numbered image files in one folder. WriteAllLayers checks that
 * the folder exists, then checks each target with CheckWritable before writing anything. It then
 * writes the layers in order through WritePng or WriteTarga and reports progress through the
 * callback after each file.
 */
#include "export/layer_files.h"

#include <cstdio>
#include <system_error>

#include "export/png.h"
#include "export/targa.h"
#include "program/quote.h"

namespace qgen {

std::string LayerFileName(int layer, ImageFormat format) {
  char name[32];
  // %02d pads to two digits, so layer 7 gives layer07.
  std::snprintf(name, sizeof name, "layer%02d.%s", layer, format == ImageFormat::Png ? "png" : "tga");
  return name;
}

FileResult WriteAllLayers(const LayerSet& layers, const std::filesystem::path& folder,
                          ImageFormat format, const std::function<bool(int written)>& written) {
  std::error_code error;
  // The error_code overload makes a missing or unreadable path return false instead of throwing.
  if (!std::filesystem::is_directory(folder, error))
    return FileResult::Failure("Cannot export into " + QuotePath(folder.string()) +
                               ": it is not a folder.");
  const int count = layers.layerCount();
  for (int layer = 0; layer < count; ++layer)
    if (FileResult ok = CheckWritable(folder / LayerFileName(layer, format)); !ok) return ok;
  for (int layer = 0; layer < count; ++layer) {
    const std::filesystem::path path = folder / LayerFileName(layer, format);
    const FileResult saved =
        format == ImageFormat::Png ? WritePng(layers, layer, path) : WriteTarga(layers, layer, path);
    // The count is of layers before the failing one: a failure on layer 5 reports "5 of N".
    if (!saved)
      return FileResult::Failure(saved.message + " (" + std::to_string(layer) + " of " +
                                 std::to_string(count) + " layers were written before it)");
    // A stop is honoured only while layers remain; a false after the last file still gives a plain
    // success.
    if (written && !written(layer + 1) && layer + 1 < count)
      return FileResult::Success("Stopped after " + std::to_string(layer + 1) + " of " +
                                 std::to_string(count) + " layers.");
  }
  return FileResult::Success();
}

}  // namespace qgen
