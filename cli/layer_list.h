#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qgen {

// Parses a layer selection such as "0,5,10-12" into sorted, distinct layer
// numbers 0..63. On a malformed list returns nothing and says why in error.
std::optional<std::vector<int>> ParseLayerList(std::string_view text, std::string& error);

}  // namespace qgen
