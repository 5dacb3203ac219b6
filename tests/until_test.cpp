// render --until N: the layers after the program's first N records.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/until.h"
#include "program/record_walker.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

using enum Opcode;
using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(Until, FirstRecordsCountFromOne) {
  const Bytes clear = test::Encoded(CreateClear, {{"layer", 0}, {"mask", 15}});
  const Bytes text = test::Encoded(CreateText, {{"layer", 1}, {"mask", 15}, {"text", "abc"}, {"size", 9}, {"font", 0}});
  // A blurs/normal opcode followed by one byte, shorter than its operands, placed as the program's
  // last record.
  const Bytes cut = {OpcodeByte(BlursNormal), 3};
  // The lone byte 200 counts as a record of its own, as the count-3 case shows.
  const Bytes program = Join({clear, text, {200}, cut});
  const struct {
    int64_t count;
    std::optional<Bytes> first;
  } cases[] = {
      {0, Bytes{}},
      {1, clear},
      {2, Join({clear, text})},
      {3, Join({clear, text, {200}})},
      {4, program},  // the record cut short as it is
      {5, std::nullopt},
  };
  // FirstRecords returns the bytes of the first count records. A count of 0 gives none, and 4
  // gives the whole program including the cut record. A count of 5, more than the program holds,
  // gives no value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const auto first = FirstRecords(program, c.count);
    ASSERT_EQ(first.has_value(), c.first.has_value());
    if (first) {
      EXPECT_EQ(Bytes(first->begin(), first->end()), *c.first);
    }
  }
}

TEST(Until, TakesACountOfZeroOrMore) {
  const struct {
    const char* text;
    std::optional<int64_t> count;
  } cases[] = {{"0", 0}, {"457", 457}, {"", std::nullopt}, {"-1", std::nullopt},
               {"1x", std::nullopt}, {"0x10", std::nullopt}, {" 1", std::nullopt}, {"+1", std::nullopt}};
  // Only plain decimal digits are accepted, so an empty string, a sign, a space, hex or trailing
  // letters are refused. error is filled exactly when no count comes back.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(ParseRecordCount(c.text, error), c.count) << c.text;
    EXPECT_EQ(error.empty(), c.count.has_value()) << c.text;
  }
}

TEST(Until, RenderWritesTheLayersAfterRecordN) {
  const std::filesystem::path examples = QGEN_EXAMPLES_DIR;
  const Bytes program = test::ReadBytes(examples / "showcase.bin");
  const int64_t records = CountRecords(program);
  ASSERT_GE(records, 4);
  test::TempDir dir;
  // Runs the built binary, writing layers 0 to 7 and 63 into dir/out. Every run sends stderr to
  // the same err.txt, so the file holds only the latest run's message.
  const auto render = [&](const std::filesystem::path& file, const std::string& until, const std::string& out) {
    const std::string command = std::string(QGEN_BINARY) + " render " + file.string() + " -o " + (dir / out).string() +
                                " --layers 0-7,63" + (until.empty() ? "" : " --until " + until) + " >/dev/null 2>" +
                                (dir / "err.txt").string();
    return std::system(command.c_str());
  };
  // After record 3 as after replaying a program of the first three.
  test::WriteBytes(dir / "first3.bin", Bytes(program.begin(), program.begin() + FirstRecords(program, 3)->size()));
  ASSERT_EQ(render(examples / "showcase.bin", "3", "until"), 0);
  ASSERT_EQ(render(dir / "first3.bin", "", "first3"), 0);
  for (const char* layer : {"layer00.tga", "layer01.tga", "layer07.tga", "layer63.tga"})
    EXPECT_EQ(test::ReadBytes(dir / "until" / layer), test::ReadBytes(dir / "first3" / layer)) << layer;
  // The whole program; and 0: every layer clear.
  ASSERT_EQ(render(examples / "showcase.bin", std::to_string(records), "all"), 0);
  ASSERT_EQ(render(examples / "showcase.bin", "", "plain"), 0);
  // Rendering with --until set to the full record count must match rendering without --until.
  EXPECT_EQ(test::ReadBytes(dir / "all" / "layer00.tga"), test::ReadBytes(dir / "plain" / "layer00.tga"));
  ASSERT_EQ(render(examples / "showcase.bin", "0", "none"), 0);
  const Bytes none = test::ReadBytes(dir / "none" / "layer00.tga");
  // The first 18 bytes are the TGA header, and every pixel byte after it must be 0.
  EXPECT_TRUE(std::all_of(none.begin() + 18, none.end(), [](uint8_t b) { return b == 0; }));
  // Past the end: refused, naming the count, nothing written.
  EXPECT_NE(render(examples / "showcase.bin", std::to_string(records + 1), "past"), 0);
  std::ifstream err(dir / "err.txt");
  std::stringstream message;
  message << err.rdbuf();
  EXPECT_NE(message.str().find("has " + std::to_string(records) + " records"), std::string::npos) << message.str();
  EXPECT_FALSE(std::filesystem::exists(dir / "past"));
}

}  // namespace
}  // namespace qgen
