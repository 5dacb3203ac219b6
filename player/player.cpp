// The C interface of the player library, over the same engine as the tool.
#include "qgen/player.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "engine/fatal.h"
#include "program/project.h"

struct qgen_player {
  std::unique_ptr<qgen::Engine> engine;
  size_t skippedText = 0;
  std::string error;
};

namespace {

// Inside the library a resource failure must not end the host program:
// it becomes an exception that the entry points turn into a status.
struct ResourceFailure : std::exception {
  const char* what() const noexcept override { return "out of memory"; }
};
[[noreturn]] void ThrowResourceFailure(const char*) { throw ResourceFailure(); }

void InstallFatalHandler() { qgen::SetFatalHandler(ThrowResourceFailure); }

qgen_status Fail(const qgen_player* player, qgen_status status, std::string message) {
  const_cast<qgen_player*>(player)->error = std::move(message);
  return status;
}

qgen_status CheckLayer(const qgen_player* player, int layer) {
  if (!player) return QGEN_ERROR_ARGUMENT;
  if (!player->engine->layers.isLayer(layer))
    return Fail(player, QGEN_ERROR_NO_LAYER,
                "layer " + std::to_string(layer) + " does not exist: the layers are numbered 0 to " +
                    std::to_string(player->engine->layers.layerCount() - 1));
  const_cast<qgen_player*>(player)->error.clear();
  return QGEN_OK;
}

// Text records whose operands name a real layer: those that draw.
size_t DrawingTextRecords(const qgen::Engine& engine) {
  size_t count = 0;
  const qgen::CommandStream& s = engine.stream;
  for (int64_t p = 0; p < s.length(); p += s.RecordLength(p)) {
    if (s.peek(p) != qgen::OpcodeByte(qgen::Opcode::CreateText)) continue;
    const qgen::OpcodeInfo& info = qgen::InfoOf(qgen::Opcode::CreateText);
    const qgen::Record r = qgen::DecodeRecordWith(info, [&](int k) -> int { return s.peek(p + k); });
    if (qgen::OperandsInRange(r, engine.layers.layerCount())) ++count;
  }
  return count;
}

}  // namespace

extern "C" {

qgen_player* qgen_player_create(void) {
  InstallFatalHandler();
  try {
    auto player = std::make_unique<qgen_player>();
    player->engine = std::make_unique<qgen::Engine>();
    return player.release();
  } catch (...) {
    return nullptr;
  }
}

void qgen_player_free(qgen_player* player) { delete player; }

qgen_status qgen_player_replay(qgen_player* player, const uint8_t* program, size_t size,
                               qgen_progress_fn progress, void* user_data) {
  if (!player) return QGEN_ERROR_ARGUMENT;
  if (!program && size > 0) return Fail(player, QGEN_ERROR_ARGUMENT, "no program bytes given");
  InstallFatalHandler();
  try {
    qgen::Engine& engine = *player->engine;
    qgen::Project project(engine);
    qgen::ProgressCallback report;
    if (progress) report = [progress, user_data](int32_t value) { progress(value, user_data); };
    if (size == 0) {
      engine.stream.clear();
      engine.ClearAllLayers();
    } else {
      project.Load({program, size}, report);
    }
    player->skippedText = qgen::TextRenderingAvailable() ? 0 : DrawingTextRecords(engine);
    player->error.clear();
    return QGEN_OK;
  } catch (...) {
    // The layers may be half written; clear them so nothing stale is read.
    try {
      player->engine->ClearAllLayers();
    } catch (...) {
    }
    return Fail(player, QGEN_ERROR_OUT_OF_MEMORY, "out of memory while replaying the program");
  }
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
  for (int c = 0; c < 4; ++c)
    if (out[c]) std::memcpy(out[c], layers.plane(layer, c), size);
  return QGEN_OK;
}

qgen_status qgen_player_read_rgba(const qgen_player* player, int layer, uint8_t* rgba) {
  if (const qgen_status s = CheckLayer(player, layer); s != QGEN_OK) return s;
  if (!rgba) return Fail(player, QGEN_ERROR_ARGUMENT, "no output buffer given");
  const qgen::LayerSet& layers = player->engine->layers;
  const size_t size = static_cast<size_t>(layers.width()) * layers.height();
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

const char* qgen_player_last_error(const qgen_player* player) {
  return player ? player->error.c_str() : "no player given";
}

}  // extern "C"
