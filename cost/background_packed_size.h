#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "cost/newest_program_thread.h"

namespace qgen {

// Packs the newest program it is given on a thread of its own (see
// NewestProgramThread): the last size handed over is always that of the
// newest program.
class BackgroundPackedSize {
 public:
  // Called on the packing thread with the newest program's packed size, or
  // with -1 when memory ran out while packing it.
  using Ready = std::function<void(int64_t size)>;

  explicit BackgroundPackedSize(Ready ready);

  // Asks for the packed size of `program` (copied). Does nothing when it is
  // the program asked for last. Called from one thread only.
  void Request(std::span<const uint8_t> program) { thread_.Request(program); }

 private:
  NewestProgramThread thread_;
};

// Measures each record's packed cost (see MeasurePackedCosts) of the newest
// program it is given, on one thread of its own.
class BackgroundRecordCosts {
 public:
  // Called on the measuring thread with the program measured and each
  // record's packed cost in the order of its records; with no costs when
  // memory ran out.
  using Ready = std::function<void(std::vector<uint8_t> program, std::vector<int64_t> costs)>;

  explicit BackgroundRecordCosts(Ready ready);

  void Request(std::span<const uint8_t> program) { thread_.Request(program); }

 private:
  NewestProgramThread thread_;
};

}  // namespace qgen
