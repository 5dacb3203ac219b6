// The C interface of the compact player: the plain forms of the operations
// behind the same functions as the fast player's, with no C++ runtime (no
// exceptions, no RTTI, nothing from the C++ library), no threads and no
// allocation once the player exists (text excepted).
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player/compact/compact_replay.h"
#include "player/compact/selection.h"
#include "qgen/player.h"

namespace qgen::compact {

// The operations chosen when this library was built.
struct BuiltSelection {
#ifdef QGEN_COMPACT_TEXT
  // Text is in only when the library was built with text support and the selection also lists the
  // text opcode.
  static constexpr bool kText = kIncluded[kTextOpcode];
#else
  static constexpr bool kText = false;
#endif
  static constexpr bool has(uint8_t opcode) { return kIncluded[opcode]; }
};

bool Includes(uint8_t opcode) {
  // The text opcode is decided by kText rather than by the table, so a selection naming text still
  // excludes it in a build without text.
  return opcode == kTextOpcode ? BuiltSelection::kText : opcode <= kOpcodeCount && kIncluded[opcode];
}

}  // namespace qgen::compact

struct qgen_player {
  qgen::plain::PlainLayers layers;
  qgen::compact::Skipped skipped;
  // Points at a string literal, or at message when the error names a number; it holds "" after a
  // call that succeeded.
  const char* error = "";
  char message[80];  // the error, when it names a number
  // Set for the whole of a replay, so a second replay is refused and qgen_player_cancel knows
  // whether there is anything to stop.
  std::atomic<bool> replaying{false};
  std::atomic<bool> stop{false};
};

namespace {

using qgen::plain::kLayerCount;

qgen_status Fail(const qgen_player* player, qgen_status status, const char* message) {
  // The error is recorded even through a const player, so the read functions can report failures;
  // the text must outlive the call.
  const_cast<qgen_player*>(player)->error = message;
  return status;
}

// "layer N does not exist: ...", as the fast player says it, written without
// the C library's formatting (at most 6 + 11 + 48 + 1 bytes).
qgen_status NoLayer(const qgen_player* player, int layer) {
  char* out = const_cast<qgen_player*>(player)->message;
  char digits[12];
  int n = 0;
  // Taking the magnitude in unsigned arithmetic keeps the most negative int representable. Layer
  // -7 gives the digit "7", written back in reverse, then "layer -7 does not exist: ...".
  unsigned value = layer < 0 ? 0u - static_cast<unsigned>(layer) : static_cast<unsigned>(layer);
  do digits[n++] = static_cast<char>('0' + value % 10); while (value /= 10);
  std::strcpy(out, "layer ");
  char* end = out + 6;
  if (layer < 0) *end++ = '-';
  while (n > 0) *end++ = digits[--n];
  std::strcpy(end, " does not exist: the layers are numbered 0 to 63");
  return Fail(player, QGEN_ERROR_NO_LAYER, out);
}

qgen_status CheckLayer(const qgen_player* player, int layer) {
  // A null player has nowhere to keep a message, so only the status is returned.
  if (!player) return QGEN_ERROR_ARGUMENT;
  if (layer < 0 || layer >= kLayerCount) return NoLayer(player, layer);
  const_cast<qgen_player*>(player)->error = "";
  return QGEN_OK;
}

void ClearLayers(qgen_player* player) {
  // All four planes of every layer are cleared in one call: 64 × 4 × 65536 bytes at 256 × 256.
  std::memset(player->layers.pixels, 0, kLayerCount * 4 * player->layers.planeSize);
}

template <typename AfterRecord>
qgen_status Replay(qgen_player* player, const uint8_t* program, size_t size, AfterRecord afterRecord) {
  if (!player) return QGEN_ERROR_ARGUMENT;
  // exchange claims the player atomically; when a replay is already running this returns BUSY
  // before anything, including the last error, is touched.
  if (player->replaying.exchange(true)) return QGEN_ERROR_BUSY;
  // The flag is reset only after the player is claimed, so a cancel sent before this replay began
  // is dropped.
  player->stop.store(false);
  qgen_status status = QGEN_OK;
  if (!program && size > 0) {
    status = Fail(player, QGEN_ERROR_ARGUMENT, "no program bytes given");
  } else {
    ClearLayers(player);
    player->skipped = {};
    const qgen::compact::WalkEnd end = qgen::compact::ReplayRecords(
        player->layers, program, size, qgen::compact::BuiltSelection{}, player->skipped, [&](size_t done) {
          // Progress is the share of bytes walked, in 1024ths, computed in 64 bits: 50 of 200
          // bytes reports 256.
          afterRecord(static_cast<int32_t>(static_cast<uint64_t>(done) * 1024 / size));
          // Returning false ends the walk before the next record. The flag is set by
          // qgen_player_cancel or by a cancellable host that returns 0.
          return !player->stop.load();
        });
    if (end != qgen::compact::WalkEnd::Finished) {
      status = end == qgen::compact::WalkEnd::Stopped
                   ? Fail(player, QGEN_ERROR_CANCELLED, "the replay was cancelled")
                   : Fail(player, QGEN_ERROR_OUT_OF_MEMORY, "out of memory while replaying the program");
      // A stopped or failed replay leaves no half-drawn layers: they are cleared again and the
      // skip counts reset.
      ClearLayers(player);
      player->skipped = {};
    } else {
      player->error = "";
    }
  }
  player->replaying.store(false);
  return status;
}

}  // namespace

extern "C" {

qgen_player* qgen_player_create(void) {
  // Memory comes from calloc and is constructed in place, so creating a player needs no operator
  // new.
  void* memory = std::calloc(1, sizeof(qgen_player));
  if (!memory) return nullptr;
  qgen_player* player = new (memory) qgen_player;
  if (!qgen::plain::CreatePlainLayers(player->layers, 256, 256)) {
    player->~qgen_player();
    std::free(memory);
    return nullptr;
  }
  return player;
}

void qgen_player_free(qgen_player* player) {
  if (!player) return;
  qgen::plain::ReleasePlainLayers(player->layers);
  player->~qgen_player();
  std::free(player);
}

qgen_status qgen_player_replay(qgen_player* player, const uint8_t* program, size_t size,
                               qgen_progress_fn progress, void* user_data) {
  return Replay(player, program, size, [&](int32_t value) {
    if (progress) progress(value, user_data);
  });
}

qgen_status qgen_player_replay_cancellable(qgen_player* player, const uint8_t* program, size_t size,
                                           qgen_continue_fn progress, void* user_data) {
  return Replay(player, program, size, [&](int32_t value) {
    // A host that returns 0 raises the same flag qgen_player_cancel does, and the walk's callback
    // reads it right after.
    if (progress && !progress(value, user_data)) player->stop.store(true);
  });
}

void qgen_player_cancel(qgen_player* player) {
  if (player && player->replaying.load()) player->stop.store(true);
}

int qgen_player_layer_count(const qgen_player* player) { return player ? kLayerCount : 0; }
int qgen_player_width(const qgen_player* player) { return player ? player->layers.width : 0; }
int qgen_player_height(const qgen_player* player) { return player ? player->layers.height : 0; }

qgen_status qgen_player_read_planes(const qgen_player* player, int layer, uint8_t* red, uint8_t* green,
                                    uint8_t* blue, uint8_t* alpha) {
  if (const qgen_status s = CheckLayer(player, layer); s != QGEN_OK) return s;
  qgen::plain::PlainLayers& layers = const_cast<qgen_player*>(player)->layers;
  uint8_t* out[4] = {red, green, blue, alpha};
  for (int c = 0; c < 4; ++c)
    if (out[c]) std::memcpy(out[c], layers.plane(layer, c), layers.planeSize);
  return QGEN_OK;
}

qgen_status qgen_player_read_rgba(const qgen_player* player, int layer, uint8_t* rgba) {
  if (const qgen_status s = CheckLayer(player, layer); s != QGEN_OK) return s;
  // The layer is checked first, so a bad layer number is reported even when the buffer is also
  // missing.
  if (!rgba) return Fail(player, QGEN_ERROR_ARGUMENT, "no output buffer given");
  qgen::plain::PlainLayers& layers = const_cast<qgen_player*>(player)->layers;
  for (int c = 0; c < 4; ++c) {
    const uint8_t* plane = layers.plane(layer, c);
    // Plane c goes to every fourth byte from offset c, in the red, green, blue, alpha order of
    // read_planes.
    for (size_t i = 0; i < layers.planeSize; ++i) rgba[4 * i + c] = plane[i];
  }
  return QGEN_OK;
}

int qgen_player_has_text(void) { return qgen::compact::BuiltSelection::kText ? 1 : 0; }

size_t qgen_player_skipped_text_records(const qgen_player* player) { return player ? player->skipped.text : 0; }

size_t qgen_player_skipped_operation_records(const qgen_player* player) {
  return player ? player->skipped.operations : 0;
}

const char* qgen_player_last_error(const qgen_player* player) { return player ? player->error : "no player given"; }

}  // extern "C"
