/*
 * Turns a comma-separated layer selection into sorted, distinct layer numbers. Each item is split
 * at its first dash, and both ends are parsed as whole decimal numbers from 0 to 63. Every number
 * in the range is appended, then the list is sorted and duplicates are removed. The first bad item
 * stops the parse, and the error quotes that item.
 */
#include "cli/layer_list.h"

#include <algorithm>
#include <charconv>

#include "program/quote.h"

namespace qgen {
namespace {

bool ParseLayer(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must use up the whole text, so "5x", "+5" and " 5" fail, as does any value outside
  // 0..63.
  return ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= 63;
}

}  // namespace

std::optional<std::vector<int>> ParseLayerList(std::string_view text, std::string& error) {
  std::vector<int> layers;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t dash = item.find('-');
    int first = 0, last = 0;
    // A single number fills both ends, so "5" is the range 5-5. "12-10" fails the first <= last
    // test, "-3" fails on its empty left side, and an empty item such as the one after "1," fails
    // as well.
    const bool ok = dash == std::string_view::npos
                        ? ParseLayer(item, first) && ParseLayer(item, last)
                        : ParseLayer(item.substr(0, dash), first) &&
                              ParseLayer(item.substr(dash + 1), last) && first <= last;
    if (!ok) {
      error = "bad layer selection " + QuoteForMessage(item) +
              ": use layer numbers 0 to 63 and ranges like 10-12, separated by commas";
      return std::nullopt;
    }
    for (int n = first; n <= last; ++n) layers.push_back(n);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Overlaps such as "1-3,2" collapse to 1,2,3 here.
  std::sort(layers.begin(), layers.end());
  layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
  return layers;
}

}  // namespace qgen
