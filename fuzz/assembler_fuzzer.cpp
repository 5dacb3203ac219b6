// Assembles arbitrary text. A listing that assembles must list and assemble
// back to the same bytes; one that does not must say why on a line of its
// own, without a control byte in the message. The input's bytes, taken as a
// program, must also survive listing and assembling unchanged. Any crash,
// sanitizer report or broken round trip is a bug.
#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include "program/assembler.h"
#include "program/disassembler.h"

namespace {

void ExpectRoundTrip(std::span<const uint8_t> program) {
  std::ostringstream listing;
  qgen::Disassemble(program, listing);
  const qgen::AssembleResult again = qgen::Assemble(listing.str());
  if (!again.ok || !std::equal(again.bytes.begin(), again.bytes.end(), program.begin(), program.end()))
    __builtin_trap();
}

void ExpectAReadableError(const qgen::AssembleResult& result) {
  if (result.line < 1 || result.error.empty() || result.error.size() > 1000 || !result.bytes.empty())
    __builtin_trap();
  for (char c : result.error)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qgen::AssembleResult result = qgen::Assemble(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result.ok)
    ExpectRoundTrip(result.bytes);
  else
    ExpectAReadableError(result);
  ExpectRoundTrip(std::span<const uint8_t>(data, size));
  return 0;
}
