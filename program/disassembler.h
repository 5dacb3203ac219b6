#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "program/opcodes.h"

namespace qgen {

// One line per record: the byte offset, the operation as category/tab
// ("unknown" for a byte that is no opcode) and the operands by name, e.g.
//   000012  create/cells  layer=0 mask=15 points=1 strength=8 seed=0
// A record cut short by the end of the program is marked with how many of
// its bytes are present; its missing bytes are shown as zero, the way
// replay reads them.
void Disassemble(std::span<const uint8_t> program, std::ostream& out);

struct RecordView;

// The line Disassemble writes for one record, without the line end.
std::string FormatRecordLine(const RecordView& record);

// The operands of a record as "name=value" pairs separated by spaces.
std::string FormatOperands(const Record& record);

}  // namespace qgen
