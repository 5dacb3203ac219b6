/*
 * Checks that layer export writes PNG and Targa files correctly: ReadPng decodes a written PNG
 * back through libpng's simplified API so its pixels can be compared with the engine's planes and
 * with the Targa bytes. The single-file tests fix the row order and how a failed write is
 * reported. The WriteAllLayers tests fix the names layer00 to layer63, the 1-based count passed to
 * the progress function, and that whole files match EncodePng or EncodeTarga. They also show that
 * an unwritable target is found before anything is written and that a stop part way leaves only
 * whole files.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "export/layer_files.h"
#include "export/png.h"
#include "export/targa.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

// Reads a PNG as 8-bit RGBA rows, top row first.
std::vector<uint8_t> ReadPng(const std::filesystem::path& path, int& width, int& height) {
  // The simplified API needs the structure zeroed and its version set before begin_read; on any
  // failure the function returns an empty vector and leaves width and height untouched.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Setting the format after the header is read asks libpng to convert whatever the file holds to
  // four 8-bit channels.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means packed rows in top-down order, so pixel (x, y) starts at (y * width +
  // x) * 4.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return pixels;
}

// A PNG shows the layer as the views do, row 0 at the top; the Targa file
// keeps its bytes (row 0 first, which its lower-left origin shows at the
// bottom).
TEST(Png, RowZeroIsTheTopRowAndTheTargaFileKeepsItsOrder) {
  auto e = test::NewEngine();
  test::FillRandom(*e, 5, 77);
  // Row 0 and the last row differ in every channel.
  for (int c = 0; c < 4; ++c) {
    // Each plane is 256 x 256 bytes, so row 0 is bytes 0..255 and the last row starts at 255 *
    // 256; FillRandom leaves the rows in between noisy.
    std::memset(e->layers.plane(5, c), 10 + c, 256);
    std::memset(e->layers.plane(5, c) + 255 * 256, 200 + c, 256);
  }
  test::TempDir dir;
  ASSERT_TRUE(WritePng(e->layers, 5, dir / "l.png"));
  ASSERT_TRUE(WriteTarga(e->layers, 5, dir / "l.tga"));
  int w = 0, h = 0;
  const std::vector<uint8_t> png = ReadPng(dir / "l.png", w, h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 256);
  // png[0] is channel 0 of the top-left pixel (10 + 0), png[3] its channel 3 (10 + 3), and 255 *
  // 256 * 4 is the first pixel of the last row (200 + 0).
  EXPECT_EQ(png[0], 10);
  EXPECT_EQ(png[3], 13);
  EXPECT_EQ(png[255 * 256 * 4], 200);
  const std::vector<uint8_t> tga = test::ReadBytes(dir / "l.tga");
  for (int row = 0; row < 256; ++row)
    for (int x = 0; x < 256; ++x) {
      const int i = row * 256 + x;
      const uint8_t* p = &png[static_cast<size_t>(i) * 4];
      // The Targa pixels follow an 18-byte header and are stored as B, G, R, A, hence the swap of
      // t[0] and t[2] below.
      const uint8_t* t = &tga[18 + static_cast<size_t>(i) * 4];
      for (int c = 0; c < 4; ++c) ASSERT_EQ(p[c], e->layers.plane(5, c)[i]) << x << "," << row;
      ASSERT_TRUE(p[0] == t[2] && p[1] == t[1] && p[2] == t[0] && p[3] == t[3]) << x << "," << row;
    }
}

TEST(Png, FailuresAreReportedAndLeaveNothing) {
  auto e = test::NewEngine();
  test::TempDir dir;
  // Layer 64 is past the last layer, so the write is refused and no file is left at the path.
  const FileResult badLayer = WritePng(e->layers, 64, dir / "x.png");
  EXPECT_FALSE(badLayer.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
  // Writing to /dev/full fails with ENOSPC, and the result carries the system's message text.
  const FileResult full = WritePng(e->layers, 0, "/dev/full");
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.message.find("No space left"), std::string::npos) << full.message;
}

TEST(AllLayers, EveryLayerUnderItsNameInEitherFormat) {
  auto e = test::NewEngine();
  // Seeds differ per layer (1, 10, 64) so a file written under the wrong name would not match.
  for (int layer : {0, 9, 63}) test::FillRandom(*e, layer, static_cast<uint32_t>(layer) + 1);
  struct Case {
    ImageFormat format;
    const char* first;
    const char* last;
  };
  for (const Case& c : {Case{ImageFormat::Png, "layer00.png", "layer63.png"},
                        Case{ImageFormat::Targa, "layer00.tga", "layer63.tga"}}) {
    test::TempDir dir;
    std::vector<int> progress;
    // The progress function gets the count of files written so far, 1 after the first and 64 after
    // the last; returning true lets the export go on.
    ASSERT_TRUE(WriteAllLayers(e->layers, dir.path(), c.format, [&](int n) {
      progress.push_back(n);
      return true;
    }));
    EXPECT_EQ(LayerFileName(0, c.format), c.first);
    EXPECT_EQ(LayerFileName(63, c.format), c.last);
    // Exactly 64 entries: one per layer and no temporary files left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 64);
    ASSERT_EQ(progress.size(), 64u);
    EXPECT_EQ(progress.front(), 1);
    EXPECT_EQ(progress.back(), 64);
    for (int layer : {0, 9, 63}) {
      const auto path = dir / LayerFileName(layer, c.format);
      if (c.format == ImageFormat::Targa) {
        EXPECT_EQ(test::ReadBytes(path), EncodeTarga(e->layers.layer(layer))) << layer;
      } else {
        std::vector<uint8_t> expected;
        std::string message;
        ASSERT_TRUE(EncodePng(e->layers.layer(layer), expected, message));
        EXPECT_EQ(test::ReadBytes(path), expected) << layer;
      }
    }
  }
}

TEST(AllLayers, RefusedBeforeWritingAndStoppedPartWay) {
  auto e = test::NewEngine();
  test::TempDir dir;
  // Not a folder: nothing is written anywhere.
  const FileResult missing = WriteAllLayers(e->layers, dir / "missing", ImageFormat::Png);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("not a folder"), std::string::npos) << missing.message;

  // A file nobody may write, met last: refused before the first file.
  test::WriteBytes(dir / "layer63.tga", {1, 2, 3});
  // Only the last file in the export order is unwritable, yet the export refuses before writing
  // layer00, and the file keeps its three bytes.
  std::filesystem::permissions(dir / "layer63.tga", std::filesystem::perms::owner_read);
  const FileResult readOnly = WriteAllLayers(e->layers, dir.path(), ImageFormat::Targa);
  EXPECT_FALSE(readOnly.ok);
  EXPECT_NE(readOnly.message.find("layer63.tga"), std::string::npos) << readOnly.message;
  EXPECT_FALSE(std::filesystem::exists(dir / "layer00.tga"));
  EXPECT_EQ(test::ReadBytes(dir / "layer63.tga"), (std::vector<uint8_t>{1, 2, 3}));

  // A file that becomes a folder while the export runs: the files before it
  // are whole, nothing after it is written, no temporary is left.
  test::TempDir out;
  const FileResult failed = WriteAllLayers(e->layers, out.path(), ImageFormat::Png, [&](int n) {
    // The count 5 arrives after layer00 to layer04 are written, so the next target, layer05.png,
    // is now a folder and its write fails.
    if (n == 5) std::filesystem::create_directory(out / "layer05.png");
    return true;
  });
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.message.find("layer05.png"), std::string::npos) << failed.message;
  EXPECT_NE(failed.message.find("5 of 64"), std::string::npos) << failed.message;
  // Six entries: the five whole files plus the folder made in the progress function.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()), {}), 6);
  std::vector<uint8_t> whole;
  std::string message;
  ASSERT_TRUE(EncodePng(e->layers.layer(4), whole, message));
  EXPECT_EQ(test::ReadBytes(out / "layer04.png"), whole);

  // Stopped by the progress function after three files.
  test::TempDir stopped;
  const FileResult note =
      WriteAllLayers(e->layers, stopped.path(), ImageFormat::Targa, [](int n) { return n < 3; });
  EXPECT_TRUE(note.ok);
  EXPECT_NE(note.message.find("3 of 64"), std::string::npos) << note.message;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(stopped.path()), {}), 3);
}

}  // namespace
}  // namespace qgen
