/*
 * Checks the Targa export: an 18-byte header followed by 256 × 256 pixels of four bytes each,
 * stored as blue, green, red, alpha in the layer's row order. It also checks the failures for a
 * missing layer and for a full device.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "export/targa.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

TEST(Targa, ClearedLayerHeaderAndSize) {
  auto e = test::NewEngine();
  test::TempDir dir;
  ASSERT_TRUE(WriteTarga(e->layers, 0, dir / "a.tga"));
  const auto bytes = test::ReadBytes(dir / "a.tga");
  // 262144 = 256 × 256 × 4.
  ASSERT_EQ(bytes.size(), 18u + 262144u);
  // In the header, byte 2 is 2 (uncompressed true colour), bytes 12 to 15 hold width and height
  // 256 little-endian (0, 1), and byte 16 is 32 bits per pixel.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 18),
            (std::vector<uint8_t>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 32, 0}));
  EXPECT_TRUE(std::all_of(bytes.begin() + 18, bytes.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Targa, PixelsAreBgraInLayerRowOrder) {
  auto e = test::NewEngine();
  std::memset(e->layers.plane(3, kRed), 255, 65536);
  test::FillRandom(*e, 4, 11);
  // EncodeTarga builds the bytes in memory, with no file involved.
  const auto red = EncodeTarga(e->layers.layer(3));
  for (size_t i = 18; i < red.size(); i += 4) {
    ASSERT_EQ(red[i], 0);
    ASSERT_EQ(red[i + 1], 0);
    ASSERT_EQ(red[i + 2], 255);
    ASSERT_EQ(red[i + 3], 0);
  }
  const auto mixed = EncodeTarga(e->layers.layer(4));
  // Corners and interior points; each pixel starts at byte 18 + 4 × (256y + x).
  for (auto [x, y] : {std::pair{0, 0}, {17, 3}, {255, 0}, {0, 255}, {200, 131}}) {
    const size_t at = 18 + 4 * (256 * y + x);
    EXPECT_EQ(mixed[at], test::Pixel(*e, 4, kBlue, x, y));
    EXPECT_EQ(mixed[at + 1], test::Pixel(*e, 4, kGreen, x, y));
    EXPECT_EQ(mixed[at + 2], test::Pixel(*e, 4, kRed, x, y));
    EXPECT_EQ(mixed[at + 3], test::Pixel(*e, 4, kAlpha, x, y));
  }
}

TEST(Targa, RefusesALayerThatDoesNotExistAndChangesNothing) {
  auto e = test::NewEngine();
  test::TempDir dir;
  const FileResult r = WriteTarga(e->layers, 64, dir / "x.tga");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("64"), std::string::npos);
  // No file is left behind when the layer is refused.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.tga"));
}

TEST(Targa, AFailedWriteSaysWhy) {
  auto e = test::NewEngine();
  // Writes to /dev/full fail with no space left, so the message must carry the system's reason.
  const FileResult r = WriteTarga(e->layers, 0, "/dev/full");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("No space left"), std::string::npos) << r.message;
}

}  // namespace
}  // namespace qgen
