// Opens an arbitrary byte string as a program and replays it, as the
// generator's Open does. Any crash, sanitizer report or hang is a bug.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "program/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One engine for the whole run: its 16 MiB of layers are cleared by every
  // load anyway.
  static auto engine = std::make_unique<qgen::Engine>();
  qgen::Project project(*engine);
  project.Load(std::span<const uint8_t>(data, size));
  if (engine->stream.length() < static_cast<int64_t>(size)) __builtin_trap();
  return 0;
}
