#pragma once

// What each record of a program costs: the packed bytes it adds to the
// program and the time its replay takes. For `qgen stats`, and for showing
// the cost of each record beside it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "program/opcodes.h"

namespace qgen {

class Engine;

struct RecordCost {
  int64_t offset = 0;
  int64_t bytes = 0;   // the bytes the program holds of the record
  int64_t length = 0;  // its length; more than `bytes` when the program cuts it short
  uint8_t opcode = 0;
  const OpcodeInfo* info = nullptr;  // nullptr for a byte that is no operation
  // The packed size of the program less that of the program without the
  // record: what keeping it costs once packed (it may be negative: a record
  // can make the bytes around it pack better).
  int64_t packed = 0;
  // The median of the timed runs of its operation, each on the layers the
  // records before it leave; 0 for a byte that is no operation.
  double replaySeconds = 0;

  bool cutShort() const { return bytes < length; }
};

// Called with the records done so far and their number.
using CostProgress = std::function<void(int64_t done, int64_t total)>;

// The records of the program, in order, with no cost measured yet.
std::vector<RecordCost> ListRecords(std::span<const uint8_t> program);

// Fills in each record's packed cost, packing the program once and once
// more without each record, on up to `threads` threads. Returns false, with
// the costs left unknown, when `stop` was set meanwhile.
bool MeasurePackedCosts(std::span<const uint8_t> program, std::vector<RecordCost>& records,
                        int threads, const CostProgress& progress = {},
                        const std::atomic<bool>* stop = nullptr);

// Fills in each record's replay time: the program is replayed once, in
// order, on `engine` (whose layers the caller has cleared), and each record
// is run `runs` times on the layers the records before it left: the layers
// it writes are kept before its first run and put back (untimed) before each
// further one, so every run starts from the same state and the last leaves
// what the record leaves. The engine's stream is not touched.
void MeasureReplayTimes(std::span<const uint8_t> program, std::vector<RecordCost>& records, int runs,
                        Engine& engine, const CostProgress& progress = {});

}  // namespace qgen
