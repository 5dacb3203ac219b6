/*
 * ListRecords turns the record walk into RecordCost entries. MeasurePackedCosts fills in their
 * packed bytes by packing the program again without each record, sharing the records among
 * threads. MeasureReplayTimes times each decoded record on an Engine, restoring the layers it
 * writes between repeated runs.
 */
#include "cost/record_costs.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "cost/packed_size.h"
#include "engine/fatal.h"
#include "program/engine.h"
#include "program/record_walker.h"

namespace qgen {

std::vector<RecordCost> ListRecords(std::span<const uint8_t> program) {
  std::vector<RecordCost> records;
  for (const RecordView& r : Records(program)) {
    RecordCost cost;
    cost.offset = r.offset;
    cost.bytes = r.presentLength();
    cost.length = r.length;
    cost.opcode = r.opcode();
    cost.info = r.info;
    records.push_back(cost);
  }
  return records;
}

bool MeasurePackedCosts(std::span<const uint8_t> program, std::vector<RecordCost>& records,
                        int threads, const CostProgress& progress, const std::atomic<bool>* stop) {
  const int64_t whole = PackedSize(program, stop);
  // -1 from PackedSize means stop was set.
  if (whole < 0) return false;
  const int64_t total = static_cast<int64_t>(records.size());
  std::atomic<bool> stopped{false};
  std::atomic<int64_t> next{0};
  std::atomic<int64_t> done{0};
  const auto work = [&](bool reports) {
    std::vector<uint8_t> without;
    // Threads claim records by index from the shared counter, and each writes only the record it
    // claimed, so records needs no lock.
    for (int64_t i; (i = next.fetch_add(1)) < total;) {
      RecordCost& r = records[static_cast<size_t>(i)];
      try {
        // without is reused from record to record, so its memory is allocated again only when it
        // must grow.
        without.assign(program.begin(), program.begin() + r.offset);
        without.insert(without.end(), program.begin() + r.offset + r.bytes, program.end());
      } catch (const std::bad_alloc&) {
        Fatal("tex_gen memory");
      }
      const int64_t packed = PackedSize(without, stop);
      if (packed < 0) {
        stopped.store(true);
        // Setting next to total makes every other thread leave its loop after its current record.
        next.store(total);
        return;
      }
      // If the whole program packs to 1000 bytes and packs to 990 without the record, the record
      // costs 10; if it packs to 1003 without it, the cost is -3.
      r.packed = whole - packed;
      const int64_t finished = done.fetch_add(1) + 1;
      // Only the caller's thread reports, but done counts the records finished by every thread.
      if (reports && progress) progress(finished, total);
    }
  };
  // Memory running out on any thread is reported from the caller's, as the
  // caller would have it (a caller inside a FatalContainment gets the throw).
  std::atomic<bool> failed{false};
  const bool contained = FatalContainment::active();
  const auto guarded = [&](bool reports) {
    // Each helper takes on the containment of the caller, so a memory failure on it is caught here
    // and not raised on a thread nobody waits on.
    const InheritedContainment containment(contained);
    try {
      work(reports);
    } catch (const ResourceFailure&) {
      failed.store(true);
      next.store(total);
    }
  };
  std::vector<std::thread> helpers;
  // With threads 4 and 2 records, one helper starts and the caller's thread is the other worker.
  // With no records, none start.
  for (int t = 1; t < std::min<int64_t>(threads, total); ++t) helpers.emplace_back(guarded, false);
  guarded(true);
  for (std::thread& t : helpers) t.join();
  // The failure is raised again only after every helper has joined, on the caller's thread.
  if (failed.load()) Fatal("tex_gen memory");
  if (stopped.load()) return false;
  // This last call gives progress the full total even if the reporting thread finished early.
  if (progress) progress(total, total);
  return true;
}

namespace {

// The planes of the layers in `mask`, kept to be put back.
class KeptLayers {
 public:
  KeptLayers(const LayerSet& layers, uint64_t mask) : mask_(mask) {
    const size_t plane = static_cast<size_t>(layers.width()) * layers.height();
    // The buffer holds four planes of width times height bytes for each layer bit set in the mask;
    // a mask of 0 keeps nothing.
    planes_.resize(static_cast<size_t>(std::popcount(mask)) * 4 * plane);
    Copy(layers, plane, [](uint8_t* kept, const uint8_t* layer, size_t n) { std::memcpy(kept, layer, n); });
  }
  void PutBack(LayerSet& layers) {
    const size_t plane = static_cast<size_t>(layers.width()) * layers.height();
    Copy(layers, plane, [](const uint8_t* kept, uint8_t* layer, size_t n) { std::memcpy(layer, kept, n); });
  }

 private:
  template <typename LayerSetRef, typename Move>
  void Copy(LayerSetRef& layers, size_t plane, Move move) {
    uint8_t* kept = planes_.data();
    // Both copies visit layers in bit order, so PutBack finds each plane where the constructor
    // stored it.
    for (int n = 0; n < 64; ++n) {
      if (!((mask_ >> n) & 1)) continue;
      for (int c = 0; c < 4; ++c, kept += plane) move(kept, layers.plane(n, c), plane);
    }
  }

  uint64_t mask_;
  std::vector<uint8_t> planes_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // With an even count the two middle values are averaged, so {1, 3, 5, 7} gives 4.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

void MeasureReplayTimes(std::span<const uint8_t> program, std::vector<RecordCost>& records, int runs,
                        Engine& engine, const CostProgress& progress) {
  using Clock = std::chrono::steady_clock;
  const int64_t total = static_cast<int64_t>(records.size());
  std::vector<double> times;
  int64_t done = 0;
  for (RecordCost& cost : records) {
    // A byte that is no operation keeps replaySeconds at 0 but still advances the progress count.
    if (cost.info) {
      const RecordView view{program, cost.offset, cost.length, cost.info};
      const Record record = view.Decode();
      // A single run needs nothing put back.
      const uint64_t written = runs > 1 ? LayersTouchedBy(record, engine.layers.layerCount()).writes : 0;
      KeptLayers before(engine.layers, written);
      times.clear();
      for (int run = 0; run < runs; ++run) {
        // The put-back happens before the clock starts, and the last run's result stays in place
        // for the records after it.
        if (run > 0) before.PutBack(engine.layers);
        const Clock::time_point start = Clock::now();
        engine.Execute(record);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      }
      cost.replaySeconds = Median(times);
    }
    if (progress) progress(++done, total);
  }
}

}  // namespace qgen
