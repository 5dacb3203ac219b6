// Input quoted in messages cannot steer a terminal, cut a message at a NUL
// byte or flood the screen.
#include <gtest/gtest.h>

#include "program/quote.h"

namespace qgen {
namespace {

using namespace std::string_literals;

TEST(Quote, EscapesWhatATerminalWouldActOn) {
  struct Row {
    const char* name;
    std::string text;
    std::string quoted;
  };
  const Row rows[] = {
      {"plain", "create/foo", R"("create/foo")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"escape sequence", "\x1b[31mred", R"("\x1b[31mred")"},
      {"NUL does not end it", "a\0b"s, R"("a\x00b")"},
      {"line ends and DEL", "a\r\n\x7f", R"("a\x0d\x0a\x7f")"},
      {"UTF-8 letters stay", "zażółć", R"("zażółć")"},
      {"C1 control in UTF-8", "\xc2\x9b" "2J", R"("\xc2\x9b2J")"},
      {"bytes that are no UTF-8", "\xff\xc3", R"("\xff\xc3")"},
      {"overlong encoding", "\xc0\xaf", R"("\xc0\xaf")"},
      {"surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
  };
  for (const Row& row : rows) EXPECT_EQ(QuoteForMessage(row.text), row.quoted) << row.name;
}

TEST(Quote, LongTextIsCutAtAbout80Characters) {
  EXPECT_EQ(QuoteForMessage(std::string(80, 'a')), "\"" + std::string(80, 'a') + "\"");
  EXPECT_EQ(QuoteForMessage(std::string(100000000, 'a')), "\"" + std::string(80, 'a') + "\"... (100000000 bytes)");
  // Escapes count as the characters they show.
  std::string expected = "\"";
  for (int i = 0; i < 20; ++i) expected += "\\x01";
  EXPECT_EQ(QuoteForMessage(std::string(500, '\x01')), expected + "\"... (500 bytes)");
  // File names are never cut.
  const std::string path(5000, 'p');
  EXPECT_EQ(QuotePath(path), "\"" + path + "\"");
  EXPECT_EQ(QuotePath("a\nb"), R"("a\x0ab")");
}

}  // namespace
}  // namespace qgen
