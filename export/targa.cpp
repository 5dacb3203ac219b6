/*
 * Turns one layer into Targa bytes and writes them to disk. EncodeTarga builds the whole image in
 * memory from the layer's four planes, and WriteTarga checks the layer number before it encodes
 * and hands the bytes to WriteWholeFile.
 */
#include "export/targa.h"

#include <string>

namespace qgen {

std::vector<uint8_t> EncodeTarga(const Layer& layer) {
  // The count is multiplied in size_t, so 256 × 256 gives 65536 pixels without int arithmetic.
  const size_t n = static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height);
  std::vector<uint8_t> bytes(18 + 4 * n, 0);
  bytes[2] = 2;  // uncompressed true-colour
  // Width and height are stored low byte first, so a width of 256 becomes 0x00, 0x01.
  bytes[12] = static_cast<uint8_t>(layer.width & 0xFF);
  bytes[13] = static_cast<uint8_t>(layer.width >> 8);
  bytes[14] = static_cast<uint8_t>(layer.height & 0xFF);
  bytes[15] = static_cast<uint8_t>(layer.height >> 8);
  bytes[16] = 32;
  bytes[17] = 0;
  uint8_t* out = bytes.data() + 18;
  const uint8_t* r = layer.plane(kRed);
  const uint8_t* g = layer.plane(kGreen);
  const uint8_t* b = layer.plane(kBlue);
  const uint8_t* a = layer.plane(kAlpha);
  for (size_t i = 0; i < n; ++i) {
    out[4 * i] = b[i];
    out[4 * i + 1] = g[i];
    out[4 * i + 2] = r[i];
    out[4 * i + 3] = a[i];
  }
  return bytes;
}

FileResult WriteTarga(const LayerSet& layers, int layer, const std::filesystem::path& path) {
  if (!layers.isLayer(layer))
    return FileResult::Failure("Cannot export layer " + std::to_string(layer) +
                               ": the layers are numbered 0 to " +
                               std::to_string(layers.layerCount() - 1) + ".");
  return WriteWholeFile(path, EncodeTarga(layers.layer(layer)));
}

}  // namespace qgen
