#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qgen {

// Result of assembling a program listing: the bytes, or the first error
// with the number of the line it is on (counted from 1).
struct AssembleResult {
  bool ok = false;
  std::vector<uint8_t> bytes;
  int line = 0;
  std::string error;
};

// Turns the listing that Disassemble prints back into program bytes:
//   [OFFSET]  OPERATION  name=value ...  [; cut short: P of N bytes]
// Offsets are optional and not checked; "unknown byte=V" is one byte;
// values are decimal or 0x-hexadecimal, texts are quoted with the escapes
// \r \n \t \" \\ \xNN. Empty lines and lines starting with '#' are skipped;
// text after ';' is a comment unless it is the cut-short note, which makes
// the record end after its first P bytes, as it did in the listed program.
AssembleResult Assemble(std::string_view listing);

}  // namespace qgen
