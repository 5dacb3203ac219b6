#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qgen {

// `text` in double quotes for a message shown to the user: printable ASCII
// and well-formed UTF-8 as they are, '"' and '\' with a backslash, every
// other byte (control characters, NUL, DEL, stray or C1 bytes) as \xNN, so
// nothing in the message can steer a terminal or end a C string early.
// A text longer than `limit` characters is cut at about that width and marked with
// "... (N bytes)" after the closing quote.
std::string QuoteForMessage(std::string_view text, size_t limit = 80);

// The same for a file name: never cut.
std::string QuotePath(std::string_view path);

}  // namespace qgen
