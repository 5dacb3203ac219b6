#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/layer_set.h"
#include "object/object_store.h"
#include "program/command_stream.h"
#include "program/opcodes.h"

namespace qgen {

// Progress of a replay in 1024ths, reported after every record.
using ProgressCallback = std::function<void(int32_t)>;

// How a replay ended: at the end of the stream, or early because its stop
// flag was set.
enum class ReplayEnd { Finished, Stopped };

// The generator's whole state: the recorded program, the 64 layers made
// from it and the object generator's meshes.
class Engine {
 public:
  // Layers allocated (64 of 256 x 256), stream empty, object 0 current.
  Engine();

  CommandStream stream;
  LayerSet layers;
  uint16_t currentObject = 0;
  ObjectStore objects;

  // Runs one record's operation with its operands. A record whose layer or
  // channel operands name no layer or channel does nothing; returns whether
  // it ran.
  bool Execute(const Record& record);

  // Walks the stream from its first byte to its length, executing every
  // record in order and reporting progress after each. A record cut short by
  // the end of the stream reads its missing bytes as zero, and the length is
  // raised to its end.
  //
  // A set stop flag (set from any thread, or by the progress callback) ends
  // the walk before the next record, and operations of many passes end at
  // their next pass: the layers are then part-way and the stream as it was.
  ReplayEnd replay(const ProgressCallback& progress = {}, const std::atomic<bool>* stop = nullptr);

  // create/clear with all channels on every layer.
  void ClearAllLayers();
};

}  // namespace qgen
