/*
 * Checks the `--until` record count and cuts a program down to the bytes of its first records,
 * walking them with Records.
 */
#include "cli/until.h"

#include <charconv>

#include "program/quote.h"
#include "program/record_walker.h"

namespace qgen {

std::optional<int64_t> ParseRecordCount(std::string_view text, std::string& error) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // This rejects empty text, trailing characters as in "3x", negative numbers, and values too
  // large for int64_t, which from_chars reports as an error.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) {
    error = "--until takes a number of records, 0 or more, not " + QuoteForMessage(std::string(text));
    return std::nullopt;
  }
  return value;
}

std::optional<std::span<const uint8_t>> FirstRecords(std::span<const uint8_t> program, int64_t count) {
  int64_t end = 0, seen = 0;
  for (auto it = Records(program).begin(); seen < count && it != std::default_sentinel; ++it, ++seen)
    end = it->end();
  if (seen < count) return std::nullopt;
  // The last counted record may be cut short, so its end can pass the program's size and is
  // clamped. A count of 0 gives an empty span.
  return program.first(static_cast<size_t>(std::min<int64_t>(end, static_cast<int64_t>(program.size()))));
}

}  // namespace qgen
