#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qgen {

// The Unicode code point of a Windows-1250 (Central European) byte. The five
// bytes the code page leaves undefined map to the C1 control of the same
// number, as the system's own conversion does.
char32_t Cp1250ToUnicode(uint8_t byte);

// Text as the Windows-1250 bytes of a text record: a line break (LF, U+2028,
// U+2029) becomes CR LF and a CR is dropped, a character the code page
// cannot hold becomes '?', and where two bytes stand for the same character
// the lower one is written.
std::string Cp1250FromUnicode(std::u32string_view text);

}  // namespace qgen
