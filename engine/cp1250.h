#pragma once

#include <cstdint>

namespace qgen {

// The Unicode code point of a Windows-1250 (Central European) byte. The five
// bytes the code page leaves undefined map to the C1 control of the same
// number, as the system's own conversion does.
char32_t Cp1250ToUnicode(uint8_t byte);

}  // namespace qgen
