// The C interface of the player library, over the same engine as the tool.
#include "qgen/player.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "engine/fatal.h"
#include "program/project.h"
#include "program/record_walker.h"

// Owns one engine for its whole life; skippedText and error are set by each replay and read call,
// and replaying and stop are atomics because qgen_player_cancel reads and writes them while a
// replay runs.
struct qgen_player {
  std::unique_ptr<qgen::Engine> engine;
  size_t skippedText = 0;
  std::string error;
  std::atomic<bool> replaying{false};
  std::atomic<bool> stop{false};
};

namespace {

// Readers get a const handle, so the message is written through const_cast; the status comes back
// unchanged so callers can return this call directly.
qgen_status Fail(const qgen_player* player, qgen_status status, std::string message) {
  const_cast<qgen_player*>(player)->error = std::move(message);
  return status;
}

// A null player gets QGEN_ERROR_ARGUMENT with no message stored, since there is nowhere to keep
// one; with 64 layers, layer 64 reads "layer 64 does not exist: the layers are numbered 0 to 63".
qgen_status CheckLayer(const qgen_player* player, int layer) {
  if (!player) return QGEN_ERROR_ARGUMENT;
  if (!player->engine->layers.isLayer(layer))
    return Fail(player, QGEN_ERROR_NO_LAYER,
                "layer " + std::to_string(layer) + " does not exist: the layers are numbered 0 to " +
                    std::to_string(player->engine->layers.layerCount() - 1));
  // A good read clears the message, so a failed read followed by a good one leaves "" for
  // last_error.
  const_cast<qgen_player*>(player)->error.clear();
  return QGEN_OK;
}

// Text records whose operands name a real layer: those that draw.
size_t DrawingTextRecords(const qgen::Engine& engine) {
  size_t count = 0;
  for (const qgen::RecordView& record : qgen::Records(engine.stream.bytes())) {
    // Bytes that are no record and records without a text operand are passed over; only text
    // records whose operands are in range are counted.
    if (!record.info || record.info->textOperand() < 0) continue;
    if (qgen::OperandsInRange(record.Decode(), engine.layers.layerCount())) ++count;
  }
  return count;
}

}  // namespace

extern "C" {

// Inside the library a resource failure must not end the host program: every
// entry point that runs the engine contains fatal failures (on its own thread
// only; nothing process-wide changes) and turns them into a status.

qgen_player* qgen_player_create(void) {
  // An allocation that throws returns null, and the unique_ptr frees a player whose engine was not
  // made.
  const qgen::FatalContainment contained;
  try {
    auto player = std::make_unique<qgen_player>();
    player->engine = std::make_unique<qgen::Engine>();
    return player.release();
  } catch (...) {
    return nullptr;
  }
}

void qgen_player_free(qgen_player* player) { delete player; }

}  // extern "C"

namespace {

// Thrown through the replay when the host's progress function threw.
struct CallbackFailure {};

qgen_status Replay(qgen_player* player, const uint8_t* program, size_t size,
                   const qgen::ProgressCallback& report) {
  if (!player) return QGEN_ERROR_ARGUMENT;
  // Refused before anything is touched: the replay running owns the player.
  if (player->replaying.exchange(true)) return QGEN_ERROR_BUSY;
  struct Idle {
    qgen_player* player;
    ~Idle() { player->replaying.store(false); }
  } idle{player};
  // A stop left over from a cancelled replay would otherwise end this one at once.
  player->stop.store(false);
  // A null program of size 0 is allowed and replays as an empty program.
  if (!program && size > 0) return Fail(player, QGEN_ERROR_ARGUMENT, "no program bytes given");

  const qgen::FatalContainment contained;
  qgen::Engine& engine = *player->engine;
  qgen_status status = QGEN_OK;
  const char* message = "";
  try {
    qgen::Project project(engine);
    // An empty program clears the stream and every layer rather than loading anything.
    if (size == 0) {
      engine.stream.clear();
      engine.ClearAllLayers();
    } else if (project.Load({program, size}, report, &player->stop) == qgen::ReplayEnd::Stopped) {
      status = QGEN_ERROR_CANCELLED;
      message = "the replay was cancelled";
    }
  } catch (const CallbackFailure&) {
    status = QGEN_ERROR_CALLBACK;
    message = "the progress function let an exception out; the replay was stopped";
  } catch (...) {
    status = QGEN_ERROR_OUT_OF_MEMORY;
    message = "out of memory while replaying the program";
  }
  if (status != QGEN_OK) {
    // The layers may be half written: nothing stale is left to read.
    try {
      engine.stream.clear();
      engine.ClearAllLayers();
    } catch (...) {
    }
    player->skippedText = 0;
    return Fail(player, status, message);
  }
  // A build that renders text skips none; one without it counts the text records that would have
  // drawn.
  player->skippedText = qgen::TextRenderingAvailable() ? 0 : DrawingTextRecords(engine);
  player->error.clear();
  return QGEN_OK;
}

}  // namespace

extern "C" {

qgen_status qgen_player_replay(qgen_player* player, const uint8_t* program, size_t size,
                               qgen_progress_fn progress, void* user_data) {
  qgen::ProgressCallback report;
  if (progress)
    report = [progress, user_data](int32_t value) {
      try {
        progress(value, user_data);
      } catch (...) {
        throw CallbackFailure{};
      }
    };
  return Replay(player, program, size, report);
}

qgen_status qgen_player_replay_cancellable(qgen_player* player, const uint8_t* program, size_t size,
                                           qgen_continue_fn progress, void* user_data) {
  qgen::ProgressCallback report;
  // The player is needed to set stop; with a null player no callback is made and Replay returns
  // QGEN_ERROR_ARGUMENT.
  if (progress && player)
    report = [progress, user_data, player](int32_t value) {
      bool goOn = true;
      try {
        goOn = progress(value, user_data) != 0;
      } catch (...) {
        throw CallbackFailure{};
      }
      if (!goOn) player->stop.store(true);
    };
  return Replay(player, program, size, report);
}

void qgen_player_cancel(qgen_player* player) {
  // Outside a replay this does nothing, and each replay clears stop when it begins.
  if (player && player->replaying.load()) player->stop.store(true);
}

int qgen_player_layer_count(const qgen_player* player) {
  return player ? player->engine->layers.layerCount() : 0;
}
int qgen_player_width(const qgen_player* player) { return player ? player->engine->layers.width() : 0; }
int qgen_player_height(const qgen_player* player) {
  return player ? player->engine->layers.height() : 0;
}

qgen_status qgen_player_read_planes(const qgen_player* player, int layer, uint8_t* red,
                                    uint8_t* green, uint8_t* blue, uint8_t* alpha) {
  if (const qgen_status s = CheckLayer(player, layer); s != QGEN_OK) return s;
  const qgen::LayerSet& layers = player->engine->layers;
  const size_t size = static_cast<size_t>(layers.width()) * layers.height();
  uint8_t* out[4] = {red, green, blue, alpha};
  // A null channel pointer is passed over, so a caller can read only the planes it wants; each
  // plane is width times height bytes.
  for (int c = 0; c < 4; ++c)
    if (out[c]) std::memcpy(out[c], layers.plane(layer, c), size);
  return QGEN_OK;
}

qgen_status qgen_player_read_rgba(const qgen_player* player, int layer, uint8_t* rgba) {
  if (const qgen_status s = CheckLayer(player, layer); s != QGEN_OK) return s;
  if (!rgba) return Fail(player, QGEN_ERROR_ARGUMENT, "no output buffer given");
  const qgen::LayerSet& layers = player->engine->layers;
  const size_t size = static_cast<size_t>(layers.width()) * layers.height();
  // Channel c of pixel i goes to byte 4*i+c, so a 256 by 256 layer needs 262144 bytes.
  for (int c = 0; c < 4; ++c) {
    const uint8_t* plane = layers.plane(layer, c);
    for (size_t i = 0; i < size; ++i) rgba[4 * i + c] = plane[i];
  }
  return QGEN_OK;
}

int qgen_player_has_text(void) { return qgen::TextRenderingAvailable() ? 1 : 0; }

size_t qgen_player_skipped_text_records(const qgen_player* player) {
  return player ? player->skippedText : 0;
}

// This player leaves out no operation, so the count is always 0.
size_t qgen_player_skipped_operation_records(const qgen_player*) { return 0; }

const char* qgen_player_last_error(const qgen_player* player) {
  return player ? player->error.c_str() : "no player given";
}

}  // extern "C"
