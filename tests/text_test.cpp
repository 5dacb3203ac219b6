/*
 * Checks how the engine draws text into a layer: which faces load, which channels a text record
 * writes, how lines are placed, broken and clipped, how a record's two-byte length carries its
 * text, and how bytes and typed characters pass through the Windows-1250 code page. Most tests
 * render on a fresh engine and compare whole channel planes byte for byte. Where the exact bytes
 * depend on the face, InkOf reduces a plane to a bounding box, and the test checks positions
 * instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cp1250.h"
#include "engine/fonts.h"
#include "program/record_walker.h"
#include "tests/test_support.h"

namespace qgen::test {
namespace {

using enum Opcode;

constexpr int kSize = 256;
// Each channel plane holds one byte per pixel, so 256 x 256 = 65536 bytes.
constexpr size_t kPlane = kSize * kSize;
constexpr uint8_t kSans = 1;  // "Arial CE"

std::vector<uint8_t> PlaneBytes(const Engine& e, int layer, int channel) {
  const uint8_t* p = e.layers.plane(layer, channel);
  return {p, p + kPlane};
}

// The box around the non-zero pixels of a plane within rows [top, bottom).
struct Ink {
  // Edges start inverted (left and top at kSize, right and bottom at -1), so the first inked pixel
  // sets all four. With no ink they stay inverted, which is why callers test empty() before
  // reading them.
  int left = kSize, right = -1, top = kSize, bottom = -1;
  int pixels = 0;
  bool empty() const { return pixels == 0; }
  // Saves halving: ink from column 100 to 156 gives 256, the value kSize gives for a box centred
  // on the layer's middle.
  int centreX2() const { return left + right; }  // twice the centre
};

Ink InkOf(const Engine& e, int layer, int channel, int fromRow = 0, int toRow = kSize) {
  Ink ink;
  for (int y = fromRow; y < toRow; ++y)
    for (int x = 0; x < kSize; ++x)
      if (Pixel(e, layer, channel, x, y) != 0) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ++ink.pixels;
      }
  return ink;
}

// Renders into layer 0 with mask 1, so only channel 0 is written. A new engine each call means two
// results differ only by text, size or face.
std::vector<uint8_t> Rendered(const std::string& text, uint8_t size, uint8_t font) {
  auto e = NewEngine();
  e->layers.RenderText(0, 1, text, size, font);
  return PlaneBytes(*e, 0, 0);
}

TEST(Text, FacesResolveToTheInstalledMatches) {
  const char* expected[FontLibrary::kFaceCount] = {
      "LiberationSerif-Regular.ttf", "LiberationSans-Regular.ttf", "ComicNeue-Regular",
      "LiberationMono-Regular.ttf",  "EBGaramond",                 "wine/fonts/tahoma.ttf",
      "wine/fonts/webdings.ttf",     "wine/fonts/symbol.ttf",
  };
  FontLibrary& library = FontLibrary::Instance();
  for (int i = 0; i < FontLibrary::kFaceCount; ++i) {
    SCOPED_TRACE(FontLibrary::FaceName(i));
    EXPECT_NE(library.MatchFile(i).find(expected[i]), std::string::npos) << library.MatchFile(i);
    const auto lock = library.Lock();
    const TextFace* face = library.Face(i);
    ASSERT_NE(face, nullptr);
    // Webdings and Symbol take the text bytes as their own codes.
    EXPECT_EQ(face->symbol, i >= 6);
  }
}

TEST(Text, EmptyTextClearsTheSelectedChannelsWithEveryFace) {
  for (int font = 0; font <= 8; ++font) {
    SCOPED_TRACE(font);
    auto e = NewEngine();
    FillRandom(*e, 3, 1);
    const auto green = PlaneBytes(*e, 3, 1);
    // Mask 13 is binary 1101, which selects channels 0, 2 and 3 but not channel 1. Green must
    // therefore keep its random bytes.
    const Record r = MakeRecord(CreateText, {{"layer", 3}, {"mask", 13}, {"text", ""}, {"size", 40},
                                             {"font", font}});
    // Seven bytes is a text record with no text. The 256-character record further down is 263
    // bytes, exactly 256 more.
    ASSERT_EQ(EncodeRecord(r).size(), 7u);
    ASSERT_TRUE(e->Execute(r));
    for (int c : {0, 2, 3}) EXPECT_EQ(PlaneBytes(*e, 3, c), std::vector<uint8_t>(kPlane, 0)) << c;
    EXPECT_EQ(PlaneBytes(*e, 3, 1), green);
  }
}

TEST(Text, TheGreyGoesToEverySelectedChannelAndNowhereElse) {
  auto e = NewEngine();
  FillRandom(*e, 2, 2);
  const auto green = PlaneBytes(*e, 2, 1);
  const auto alpha = PlaneBytes(*e, 2, 3);
  e->layers.RenderText(2, 5, "Mask", 60, kSans);
  const auto red = PlaneBytes(*e, 2, 0);
  EXPECT_EQ(PlaneBytes(*e, 2, 2), red);
  EXPECT_EQ(PlaneBytes(*e, 2, 1), green);
  EXPECT_EQ(PlaneBytes(*e, 2, 3), alpha);
  // White text on black: full white inside the strokes, 0 around them.
  const Ink ink = InkOf(*e, 2, 0);
  ASSERT_FALSE(ink.empty());
  EXPECT_EQ(*std::max_element(red.begin(), red.end()), 255);
  EXPECT_EQ(Pixel(*e, 2, 0, 0, 255), 0);
}

TEST(Text, ASecondShorterTextShowsOnlyItself) {
  auto e = NewEngine();
  // Both records go into the stream and replay runs them in order. Since the second selects every
  // channel, channel 3 must end up exactly as if "i" alone had been drawn, with nothing of the
  // wider two-line text left.
  for (const Record& r : {MakeRecord(CreateText, {{"layer", 0}, {"mask", 15},
                                                  {"text", "WWWWWWWW\r\nWWWWWWWW"}, {"size", 30},
                                                  {"font", 0}}),
                          MakeRecord(CreateText, {{"layer", 0}, {"mask", 15}, {"text", "i"}, {"size", 30},
                                                  {"font", 0}})}) {
    const auto bytes = EncodeRecord(r);
    e->stream.append(std::span<const uint8_t>(bytes));
  }
  e->replay();
  EXPECT_EQ(PlaneBytes(*e, 0, 3), Rendered("i", 30, 0));
  EXPECT_FALSE(InkOf(*e, 0, 3).empty());
}

TEST(Text, LinesAreCentredOneBelowTheOtherFromTheTop) {
  for (uint8_t font : {0, 1, 3, 5}) {
    SCOPED_TRACE(FontLibrary::FaceName(font));
    auto e = NewEngine();
    e->layers.RenderText(0, 1, "HIH\r\nHIHIHIH", 40, font);
    // The first line alone draws exactly the top of the two-line text.
    auto single = NewEngine();
    single->layers.RenderText(0, 1, "HIH", 40, font);
    const Ink first = InkOf(*single, 0, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.top, 20);
    // lineEnd is the first row below the first line's ink. Every row above it must equal the
    // one-line render, so the second line adds nothing there.
    const int lineEnd = first.bottom + 1;
    EXPECT_TRUE(std::equal(e->layers.plane(0, 0), e->layers.plane(0, 0) + lineEnd * kSize,
                           single->layers.plane(0, 0)));

    const Ink second = InkOf(*e, 0, 0, lineEnd, kSize);
    ASSERT_FALSE(second.empty());
    // One cell lower (the cell height is about the size), and wider.
    EXPECT_NEAR(second.top - first.top, 40, 4);
    EXPECT_LT(second.left, first.left);
    EXPECT_GT(second.right, first.right);
    // Both centred on the layer's middle column (symmetric letters).
    EXPECT_NEAR(first.centreX2(), kSize, 4);
    EXPECT_NEAR(second.centreX2(), kSize, 4);
  }
}

TEST(Text, LoneLineFeedsAndCarriageReturnsAlsoBreakLines) {
  // CR LF counts as one break. If it counted as two, the result would differ from the LF-only
  // render by an empty line, which the last check shows is visible.
  const auto crlf = Rendered("ab\r\ncd", 30, kSans);
  EXPECT_EQ(Rendered("ab\ncd", 30, kSans), crlf);
  EXPECT_EQ(Rendered("ab\rcd", 30, kSans), crlf);
  // An empty line still takes its height.
  EXPECT_NE(Rendered("ab\r\n\r\ncd", 30, kSans), crlf);
}

TEST(Text, LongLinesAreClippedNotWrapped) {
  // Forty H characters are wider than the layer at both sizes. The ink must reach column 0 and
  // column 255 while its bottom stays within one line height, so nothing wrapped.
  for (uint8_t size : {40, 255}) {
    SCOPED_TRACE(static_cast<int>(size));
    auto e = NewEngine();
    e->layers.RenderText(0, 1, std::string(40, 'H'), size, kSans);
    const Ink ink = InkOf(*e, 0, 0);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, kSize - 1);
    EXPECT_LT(ink.bottom, size + 4);
  }
}

TEST(Text, ALengthOf0x0100CarriesTwoHundredFiftySixCharacters) {
  std::string text;
  for (int i = 0; i < 256; ++i) text += static_cast<char>(i % 16 == 15 ? '\n' : 'a' + i % 26);
  // The first five bytes end in the length 0x01 0x00, high byte first, which is 256. After the
  // text come size 12 and font kSans, as the checks on byte(3) and byte(4) confirm.
  std::vector<uint8_t> bytes = {26, 0, 15, 0x01, 0x00};
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.insert(bytes.end(), {12, kSans});
  bytes.insert(bytes.end(), {4, 1, 15});  // a record after it still runs

  auto e = NewEngine();
  FillRandom(*e, 1, 3);
  e->stream.assign(bytes);
  // 5 leading bytes + 256 text bytes + 2 operand bytes = 263. This shows the length was read as
  // 256, not as 1 with the bytes swapped.
  EXPECT_EQ(e->stream.RecordLength(0), 263);
  const Record r = Records(e->stream.bytes()).begin()->Decode();
  EXPECT_EQ(r.text, text);
  EXPECT_EQ(r.byte(3), 12);
  EXPECT_EQ(r.byte(4), kSans);
  e->replay();
  EXPECT_EQ(PlaneBytes(*e, 0, 0), Rendered(text, 12, kSans));
  EXPECT_EQ(PlaneBytes(*e, 1, 2), std::vector<uint8_t>(kPlane, 0));
}

TEST(Text, FontIndicesAbove7UseTheFirstFace) {
  const auto first = Rendered("Tekst", 50, 0);
  EXPECT_EQ(Rendered("Tekst", 50, 8), first);
  EXPECT_EQ(Rendered("Tekst", 50, 255), first);
  EXPECT_NE(Rendered("Tekst", 50, 3), first);
}

TEST(Text, SizeZeroGetsADefaultSizeAndSizeChangesTheCell) {
  const auto zero = Rendered("Hej", 0, kSans);
  auto e = NewEngine();
  e->layers.RenderText(0, 1, "Hej", 0, kSans);
  const Ink ink = InkOf(*e, 0, 0);
  ASSERT_FALSE(ink.empty());
  EXPECT_LT(ink.bottom - ink.top, 20);
  EXPECT_EQ(Rendered("Hej", 16, kSans), zero);
}

TEST(Text, BytesAreWindows1250) {
  struct Case {
    uint8_t byte;
    char32_t unicode;
  };
  for (const Case& c : {Case{'A', U'A'}, Case{0x80, U'€'}, Case{0x8C, U'Ś'}, Case{0x9F, U'ź'},
                        Case{0xA3, U'Ł'}, Case{0xA5, U'Ą'}, Case{0xB9, U'ą'}, Case{0xCA, U'Ę'},
                        Case{0xD1, U'Ń'}, Case{0xF3, U'ó'}, Case{0xFF, U'˙'}, Case{0x81, 0x81}})
    EXPECT_EQ(Cp1250ToUnicode(c.byte), c.unicode) << static_cast<int>(c.byte);

  // "ą" is a real glyph of the face, not its missing-glyph box (0x81 has no
  // character), and differs from "a".
  const auto ogonek = Rendered("\xB9", 80, kSans);
  EXPECT_NE(ogonek, Rendered("\x81", 80, kSans));
  EXPECT_NE(ogonek, Rendered("a", 80, kSans));
}

TEST(Text, TypedTextBecomesWindows1250) {
  struct Case {
    const char* name;
    std::u32string typed;
    std::string bytes;
  };
  // Conversion from typed text works like this: a line feed, U+2028 and U+2029 each become CR LF,
  // and a CR becomes nothing. Each character the code page lacks becomes a single '?', even one
  // beyond 16 bits.
  const Case cases[] = {
      {"Polish letters", U"Zażółć", "Za\xBF\xF3\xB3\xE6"},
      {"euro and a character the code page lacks", U"€\u4e2d\U0001F600\uFFFD", "\x80???"},
      {"line breaks become CR LF", U"a\nb\u2028c\u2029d", "a\r\nb\r\nc\r\nd"},
      {"a CR is dropped", U"a\r\nb\rc", "a\r\nbc"},
      {"control characters stay", std::u32string(U"\0\t\x81", 3), std::string("\0\t\x81", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp1250FromUnicode(c.typed), c.bytes) << c.name;

  // Every byte but CR and LF comes back from the character it stands for.
  for (int b = 0; b < 256; ++b) {
    // CR and LF are skipped because they do not round-trip: CR is dropped and LF becomes CR LF.
    if (b == '\r' || b == '\n') continue;
    const std::u32string one(1, Cp1250ToUnicode(static_cast<uint8_t>(b)));
    EXPECT_EQ(Cp1250FromUnicode(one), std::string(1, static_cast<char>(b))) << b;
  }
}

TEST(Text, SymbolFacesDrawTheirOwnCodes) {
  // Webdings has glyphs only at 0xF030..0xF036 ("0" to "6"); Symbol maps
  // "a" to alpha.
  const auto webdings = Rendered("0", 60, 6);
  EXPECT_NE(webdings, std::vector<uint8_t>(kPlane, 0));
  EXPECT_NE(webdings, Rendered("A", 60, 6));
  EXPECT_NE(Rendered("a", 60, 7), std::vector<uint8_t>(kPlane, 0));
  EXPECT_NE(Rendered("a", 60, 7), Rendered("a", 60, 0));
}

TEST(Text, ControlBytesDrawNothing) {
  EXPECT_EQ(Rendered("a\tb", 40, kSans), Rendered("ab", 40, kSans));
  EXPECT_EQ(Rendered(std::string("\0\x01", 2), 40, kSans), std::vector<uint8_t>(kPlane, 0));
}

}  // namespace
}  // namespace qgen::test
