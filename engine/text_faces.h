#pragma once

#include <array>
#include <string_view>

namespace qgen {

// The faces of create/text in the order of their font index.
inline constexpr std::array<std::string_view, 8> kTextFaceNames = {
    "Times New Roman", "Arial CE", "Comic Sans MS", "Courier New",
    "Garamond",        "Tahoma",   "Webdings",      "Symbol",
};

}  // namespace qgen
