// The packed size: a raw LZMA1 stream without end marker that unpacks to the
// program, the same size a full 64 MiB dictionary gives, and a stop flag that
// ends the packing.
#include <gtest/gtest.h>
#include <lzma.h>

#include <random>

#include "cost/packed_size.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

const std::filesystem::path kExamples = QGEN_SOURCE_DIR "/examples";

// Unpacks with a decoder that is told the length and refuses an end marker;
// nullopt when the stream is not exactly one such stream.
std::optional<std::vector<uint8_t>> Unpack(const std::vector<uint8_t>& packed, size_t length) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME);
  options.ext_flags = 0;
  lzma_set_ext_size(options, length);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return std::nullopt;
  std::vector<uint8_t> out(length + 16);
  stream.next_in = packed.data();
  stream.avail_in = packed.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  const lzma_ret r = lzma_code(&stream, LZMA_FINISH);
  const bool whole = r == LZMA_STREAM_END && stream.avail_in == 0;
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  if (!whole) return std::nullopt;
  return out;
}

TEST(PackedSize, IsTheLengthOfARawStreamThatUnpacksToTheProgram) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"one byte", {0x04}},
      {"showcase.bin", test::ReadBytes(kExamples / "showcase.bin")},
      {"texture_set.bin", test::ReadBytes(kExamples / "texture_set.bin")},
      // More than one slice of input, packing well and not at all.
      {"300 KiB of zeros", std::vector<uint8_t>(300 << 10, 0)},
      {"200 KiB of noise", test::RandomBytes(200 << 10, 7)},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> packed = PackedBytes(c.bytes);
    EXPECT_EQ(PackedSize(c.bytes), static_cast<int64_t>(packed.size())) << c.name;
    EXPECT_EQ(Unpack(packed, c.bytes.size()), c.bytes) << c.name;
  }
  EXPECT_EQ(PackedSize({}), 0);
  EXPECT_TRUE(PackedBytes({}).empty());
  // The realistic set shrinks; noise grows only by the coder's few bytes.
  EXPECT_LT(PackedSize(cases[2].bytes), 2000);
  EXPECT_LT(PackedSize(cases[4].bytes), (200 << 10) + (200 << 10) / 50);
}

TEST(PackedSize, TheShortDictionaryGivesWhatPreset9sWholeDictionaryGives) {
  const std::vector<uint8_t> program = test::ReadBytes(kExamples / "texture_set.bin");
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME);
  ASSERT_EQ(options.dict_size, 64u << 20);
  options.ext_flags = 0;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::vector<uint8_t> out(program.size() * 2);
  size_t written = 0;
  ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, program.data(), program.size(), out.data(), &written,
                                   out.size()),
            LZMA_OK);
  EXPECT_EQ(PackedSize(program), static_cast<int64_t>(written));
}

TEST(PackedSize, AStopFlagEndsThePacking) {
  const std::atomic<bool> stop{true};
  EXPECT_EQ(PackedSize(test::RandomBytes(1000, 3), &stop), -1);
  const std::atomic<bool> go{false};
  EXPECT_GT(PackedSize(test::RandomBytes(1000, 3), &go), 1000);
}

}  // namespace
}  // namespace qgen
