#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "export/png.h"
#include "export/targa.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

// Reads a PNG as 8-bit RGBA rows, top row first.
std::vector<uint8_t> ReadPng(const std::filesystem::path& path, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

TEST(Png, SamePixelsAsTheTargaFileShowsWithRowZeroAtTheBottom) {
  auto e = test::NewEngine();
  test::FillRandom(*e, 5, 77);
  test::TempDir dir;
  ASSERT_TRUE(WritePng(e->layers, 5, dir / "l.png"));
  ASSERT_TRUE(WriteTarga(e->layers, 5, dir / "l.tga"));
  int w = 0, h = 0;
  const std::vector<uint8_t> png = ReadPng(dir / "l.png", w, h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 256);
  const std::vector<uint8_t> tga = test::ReadBytes(dir / "l.tga");
  // The Targa file stores the bottom row first (its origin is the lower left).
  for (int row = 0; row < 256; ++row)
    for (int x = 0; x < 256; ++x) {
      const uint8_t* p = &png[(static_cast<size_t>(row) * 256 + x) * 4];
      const uint8_t* t = &tga[18 + (static_cast<size_t>(255 - row) * 256 + x) * 4];
      ASSERT_EQ(p[0], t[2]) << x << "," << row;
      ASSERT_EQ(p[1], t[1]);
      ASSERT_EQ(p[2], t[0]);
      ASSERT_EQ(p[3], t[3]);
    }
}

TEST(Png, FailuresAreReportedAndLeaveNothing) {
  auto e = test::NewEngine();
  test::TempDir dir;
  const FileResult badLayer = WritePng(e->layers, 64, dir / "x.png");
  EXPECT_FALSE(badLayer.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
  const FileResult full = WritePng(e->layers, 0, "/dev/full");
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.message.find("No space left"), std::string::npos) << full.message;
}

}  // namespace
}  // namespace qgen
