/*
 * Encodes a layer as an 8-bit RGBA PNG in memory with libpng, then writes it whole. EncodePng
 * interleaves the four planes into rows and points libpng at a byte vector through its own write
 * and flush callbacks. It catches libpng errors through setjmp. WritePng checks the layer index
 * first and passes the bytes to WriteWholeFile, so a failed encode writes no file.
 */
#include "export/png.h"

#include <png.h>

namespace qgen {
namespace {

// libpng's write callback: the io pointer is the vector given to png_set_write_fn, and each chunk
// is appended to it.
void AppendData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// The bytes go straight into the vector, so there is nothing to flush.
void Flush(png_structp) {}

}  // namespace

bool EncodePng(const Layer& layer, std::vector<uint8_t>& out, std::string& error) {
  const int w = layer.width, h = layer.height;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  // Row 0 of the layer is the top row of the picture, as the views show it.
  for (int y = 0; y < h; ++y) {
    uint8_t* row = &rgba[static_cast<size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x) {
      // Planes are row-major with one byte per pixel, so pixel (x, y) is at y × w + x.
      const int i = y * w + x;
      row[4 * x] = layer.plane(kRed)[i];
      row[4 * x + 1] = layer.plane(kGreen)[i];
      row[4 * x + 2] = layer.plane(kBlue)[i];
      row[4 * x + 3] = layer.plane(kAlpha)[i];
    }
  }
  // libpng takes row pointers into rgba, which must outlive png_write_image.
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[y] = &rgba[static_cast<size_t>(y) * w * 4];

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    error = "the PNG encoder could not start";
    return false;
  }
  std::vector<uint8_t> encoded;
  // libpng reports its errors by jumping back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "the PNG encoder failed";
    return false;
  }
  png_set_write_fn(png, &encoded, AppendData, Flush);
  // Eight bits per channel, four channels, no interlacing.
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // `out` is replaced only on success; on failure the caller's vector keeps what it held.
  out = std::move(encoded);
  return true;
}

FileResult WritePng(const LayerSet& layers, int layer, const std::filesystem::path& path) {
  // A layer outside the set is refused with the valid range: with 64 layers the message says 0 to
  // 63.
  if (!layers.isLayer(layer))
    return FileResult::Failure("Cannot export layer " + std::to_string(layer) +
                               ": the layers are numbered 0 to " +
                               std::to_string(layers.layerCount() - 1) + ".");
  std::vector<uint8_t> png;
  std::string error;
  if (!EncodePng(layers.layer(layer), png, error))
    return FileResult::Failure("Cannot write \"" + path.string() + "\": " + error);
  return WriteWholeFile(path, png);
}

}  // namespace qgen
