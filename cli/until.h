#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "program/file_io.h"

namespace qgen {

// `render --until N`: the layers as they stand after the program's first N
// records (records counted from 1, as the generator's record counter counts
// them; 0 leaves every layer clear).

// N as given: a decimal number, 0 or more. On anything else returns nothing
// and says why in error.
std::optional<int64_t> ParseRecordCount(std::string_view text, std::string& error);

// The bytes of the first `count` records of the program (a record cut short
// at the end as it is), or nothing if the program has fewer records.
std::optional<std::span<const uint8_t>> FirstRecords(std::span<const uint8_t> program, int64_t count);

}  // namespace qgen
