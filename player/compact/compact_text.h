#pragma once

// create/text in the compact player built with text: the engine's FreeType
// renderer draws the record into the plain layers.
#include <cstddef>
#include <cstdint>

#include "engine/plain/plain_ops.h"

namespace qgen::compact {

// Draws the text record at `offset` of the program (its layer operand below
// 64; bytes past the end read as 0) into the selected channels of its layer.
// False when memory ran out; nothing escapes.
bool DrawTextRecord(plain::PlainLayers& s, const uint8_t* program, size_t size, size_t offset) noexcept;

}  // namespace qgen::compact
