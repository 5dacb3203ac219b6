#pragma once

// A program as a C header for a production's build: the bytes as a
// `static const unsigned char` array, its length, and one
// QGEN_USES_<CATEGORY>_<NAME> per operation the program uses, so that the
// build can pick the operations its player needs.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qgen {

// The header text. `name` must be a C identifier (see IsCIdentifier): the
// array is `name`, its length the macro NAME_LENGTH (upper case).
std::string CHeader(std::span<const uint8_t> program, const std::string& name);

// Whether `text` can name the array in C and C++: letters, digits and
// underscores, not starting with a digit, not a keyword of either language.
bool IsCIdentifier(std::string_view text);

// An identifier made from any text (a file name): every run of bytes other
// than ASCII letters and digits becomes one underscore, none at either end;
// "program" when nothing is left, put before a leading digit and after a
// keyword.
std::string CIdentifierFrom(std::string_view text);

// The macro that says a program uses an operation: "blurs/median" gives
// QGEN_USES_BLURS_MEDIAN.
std::string UsesMacro(std::string_view operation);

}  // namespace qgen
