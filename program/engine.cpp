#include "program/engine.h"

#include <new>

#include "engine/fatal.h"
#include "program/record_walker.h"

namespace qgen {

Engine::Engine() { layers.initialise(63, 256, 256); }

bool Engine::Execute(const Record& record) {
  const OpcodeInfo* info = FindOpcode(record.opcode);
  if (!info || !OperandsInRange(record, layers.layerCount())) return false;
  try {
    info->execute(*this, record);
  } catch (const std::bad_alloc&) {
    // An operation's buffers fail as its temporary layers do.
    Fatal("tex_gen memory");
  }
  return true;
}

ReplayEnd Engine::replay(const ProgressCallback& progress, const std::atomic<bool>* stop) {
  const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  // The operations see the flag too, for as long as this replay runs.
  struct LentStopFlag {
    LayerSet& layers;
    LentStopFlag(LayerSet& l, const std::atomic<bool>* flag) : layers(l) { layers.setStopFlag(flag); }
    ~LentStopFlag() { layers.setStopFlag(nullptr); }
  } lent(layers, stop);

  const int64_t length = stream.length();
  int64_t end = 0;
  for (const RecordView& record : Records(stream.bytes())) {
    if (stopped()) return ReplayEnd::Stopped;
    if (record.info) Execute(record.Decode());
    end = record.end();
    // 64-bit: the product passes 32 bits once a stream is over 2 MiB.
    // A record cut short reports past 1024: its end lies past the length.
    if (progress) progress(static_cast<int32_t>(end * 1024 / length));
  }
  if (stopped()) return ReplayEnd::Stopped;
  // A record cut short by the end of the stream reads its missing bytes as
  // zero; the stream then holds them and ends where the record does.
  if (end > length) stream.at(end - 1);
  stream.setLength(end);
  return ReplayEnd::Finished;
}

void Engine::ClearAllLayers() { layers.ClearAllLayers(); }

}  // namespace qgen
