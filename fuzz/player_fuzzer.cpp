// The player library's C interface with arbitrary programs and a host that
// stops replays at arbitrary points: the first input byte says after which
// progress report the host says stop (255: never), the rest is the program.
// Whatever happens, the statuses are what the header promises, a stopped
// player holds black layers, and the next replay on the same player is
// exactly right.
#include <qgen/player.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/time_cap.h"

namespace {

qgen_player* Player() {
  static qgen_player* const player = qgen_player_create();
  return player;
}

auto g_cap = TimeCap(std::chrono::seconds(5), [] { qgen_player_cancel(Player()); });

// A small program with something on every channel of layers 0 and 1.
const uint8_t kKnown[] = {2, 0, 15, 8, 3, 5, 1, 15, 6, 160, 4, 22, 1, 15, 1, 1};

std::vector<uint8_t> Layers(qgen_player* p, int count) {
  std::vector<uint8_t> all(static_cast<size_t>(count) * 256 * 256 * 4);
  for (int n = 0; n < count; ++n)
    if (qgen_player_read_rgba(p, n, all.data() + static_cast<size_t>(n) * 256 * 256 * 4) != QGEN_OK)
      __builtin_trap();
  return all;
}

const std::vector<uint8_t>& KnownLayers() {
  static const std::vector<uint8_t> layers = [] {
    qgen_player* fresh = qgen_player_create();
    if (qgen_player_replay(fresh, kKnown, sizeof kKnown, nullptr, nullptr) != QGEN_OK) __builtin_trap();
    std::vector<uint8_t> l = Layers(fresh, 2);
    qgen_player_free(fresh);
    return l;
  }();
  return layers;
}

struct Host {
  int stopAfter;
  int calls = 0;
};

int GoOn(int32_t, void* user) {
  Host& host = *static_cast<Host*>(user);
  return host.stopAfter == 255 || host.calls++ < host.stopAfter;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  qgen_player* p = Player();
  if (!p) __builtin_trap();
  Host host{data[0]};
  g_cap.Arm();
  const qgen_status status = qgen_player_replay_cancellable(p, data + 1, size - 1, GoOn, &host);
  g_cap.Disarm();
  if (status != QGEN_OK && status != QGEN_ERROR_CANCELLED) __builtin_trap();
  if (status == QGEN_ERROR_CANCELLED) {
    static const std::vector<uint8_t> black(static_cast<size_t>(2) * 256 * 256 * 4, 0);
    if (Layers(p, 2) != black) __builtin_trap();
  }
  if (qgen_player_replay(p, kKnown, sizeof kKnown, nullptr, nullptr) != QGEN_OK) __builtin_trap();
  if (Layers(p, 2) != KnownLayers()) __builtin_trap();
  return 0;
}
