/*
 * Two measures run as the Measure of a NewestProgramThread: the packed size, and each record's
 * packed cost. Each returns no hand-over when stopped, and otherwise one that calls Ready with its
 * figures.
 */
#include "cost/background_packed_size.h"

#include "cost/packed_size.h"
#include "cost/record_costs.h"
#include "engine/fatal.h"

namespace qgen {

BackgroundPackedSize::BackgroundPackedSize(Ready ready)
    : thread_([ready = std::move(ready)](const std::vector<uint8_t>& program,
                                         const std::atomic<bool>& stop) -> NewestProgramThread::HandOver {
        int64_t size = -1;
        try {
          size = PackedSize(program, &stop);
          // A negative size means stop was set, so nothing is handed over.
          if (size < 0) return {};
        } catch (const ResourceFailure&) {
        }
        // A ResourceFailure leaves size at -1, and that is handed over as the out-of-memory
        // figure.
        return [&ready, size] { ready(size); };
      }) {}

BackgroundRecordCosts::BackgroundRecordCosts(Ready ready)
    : thread_([ready = std::move(ready)](const std::vector<uint8_t>& program,
                                         const std::atomic<bool>& stop) -> NewestProgramThread::HandOver {
        std::vector<int64_t> costs;
        try {
          std::vector<RecordCost> records = ListRecords(program);
          if (!MeasurePackedCosts(program, records, 1, {}, &stop)) return {};
          costs.reserve(records.size());
          for (const RecordCost& r : records) costs.push_back(r.packed);
        } catch (const ResourceFailure&) {
          // When memory runs out, an empty costs list is handed over, where a stop hands over
          // nothing.
          costs.clear();
        } catch (const std::bad_alloc&) {
          costs.clear();
        }
        // Ready takes its program by value, so the worker's program is copied into the call.
        return [&ready, &program, costs = std::move(costs)]() mutable { ready(program, std::move(costs)); };
      }) {}

}  // namespace qgen
