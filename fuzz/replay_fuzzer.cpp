// Opens an arbitrary byte string as a program and replays it, as the
// generator's Open does. Any crash, sanitizer report or hang is a bug. Each
// input may replay for a few seconds; past that it is stopped, as a user or a
// host would stop it, and that must work too.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz/time_cap.h"
#include "program/project.h"

namespace {

std::atomic<bool> g_stop{false};
auto g_cap = TimeCap(std::chrono::seconds(5), [] { g_stop.store(true); });

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One engine for the whole run: its 16 MiB of layers are cleared by every
  // load anyway.
  static auto engine = std::make_unique<qgen::Engine>();
  qgen::Project project(*engine);
  g_stop.store(false);
  g_cap.Arm();
  const qgen::ReplayEnd end = project.Load(std::span<const uint8_t>(data, size), {}, &g_stop);
  g_cap.Disarm();
  // The whole program is in the stream, and a cut record raised its length.
  if (engine->stream.length() < static_cast<int64_t>(size)) __builtin_trap();
  // A replay ends early only when it was asked to.
  if (end == qgen::ReplayEnd::Stopped && !g_stop.load()) __builtin_trap();
  return 0;
}
