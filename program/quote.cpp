/*
 * Builds the quoted, escaped form of a text that QuoteForMessage and QuotePath both return. Quote
 * walks the bytes once, turning each into a piece with a display width. PrintableUtf8Length
 * decides whether a non-ASCII byte starts a printable UTF-8 character that can stay as it is. The
 * two public functions differ only in the limit they pass.
 */
#include "program/quote.h"

#include <cstdint>
#include <cstdio>

namespace qgen {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s` that encodes
// a printable character (U+00A0 and above), or 0.
size_t PrintableUtf8Length(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t code = 0;
  // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5..0xFF would start
  // values past U+10FFFF, so they return 0 at once.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not a character, so its lead byte is shown as
  // \xNN instead.
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  // Indexed by length, so E0 80 80, which decodes to 0 and is below 0x800, counts as overlong and
  // is rejected.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = code < smallest[length];
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // The bound code < 0xA0 keeps out the C1 controls U+0080..U+009F, which the two-byte forms C2
  // 80..C2 9F would otherwise let through unescaped.
  if (overlong || surrogate || code > 0x10FFFF || code < 0xA0) return 0;
  return length;
}

std::string Quote(std::string_view text, size_t limit) {
  std::string out = "\"";
  size_t shown = 0, i = 0;  // characters shown, bytes of `text` used
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::string piece;
    // Width counts shown characters toward the limit, so an escape such as \x07 weighs 4 while a
    // whole multi-byte character weighs 1.
    size_t used = 1, width = 1;
    if (c == '"' || c == '\\') {
      piece = {'\\', static_cast<char>(c)};
      width = 2;
    } else if (c >= 0x20 && c < 0x7F) {
      piece = static_cast<char>(c);
    } else if (const size_t n = PrintableUtf8Length(text.substr(i)); n > 0) {
      piece = text.substr(i, n);
      used = n;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      piece = escaped;
      width = 4;
    }
    // Stops before a piece that would overrun the limit: with limit 5 and text "abcdef", five
    // letters show and the sixth breaks the loop. Shown never exceeds limit, so limit - shown
    // cannot wrap, and with npos the loop never stops.
    if (width > limit - shown) break;
    out += piece;
    shown += width;
    i += used;
  }
  out += '"';
  // Any byte left unused means the text was cut; the count reported is the size of the whole text,
  // not of the part left out.
  if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace

std::string QuoteForMessage(std::string_view text, size_t limit) { return Quote(text, limit); }

std::string QuotePath(std::string_view path) { return Quote(path, std::string_view::npos); }

}  // namespace qgen
