// The program editor on the realistic texture set (examples/texture_set.bin,
// 457 records on 60 layers): editing a record and getting all 64 layers
// right, undo and redo of an edit, stepping through, against a full replay.
// Every edit changes one operand a little, as an artist tweaks a step, and
// is timed from the change to the end of its replay; what it needs besides
// (undoing it again) is not timed. The counters give the median and the
// slowest edit of a run and the records each ran.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "program/file_io.h"
#include "program/program_editor.h"

namespace {

using qgen::Engine;
using qgen::OperandKind;
using qgen::ProgramEditor;
using qgen::Record;
using qgen::ReplayEnd;
using Clock = std::chrono::steady_clock;

// Processor time of the whole process (the operations' helper thread too).
double ProcessMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times one change and its replay: wall time (the benchmark's) and
// processor time (a counter, less disturbed by a busy machine).
struct Timing {
  std::vector<double> wall, processor;
  int64_t runs = 0;

  template <typename Work>
  void Time(benchmark::State& state, const ProgramEditor& editor, Work work) {
    const double cpu = ProcessMilliseconds();
    const auto start = Clock::now();
    work();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    processor.push_back(ProcessMilliseconds() - cpu);
    state.SetIterationTime(ms / 1000);
    wall.push_back(ms);
    runs += editor.lastReplay().recordsRun;
  }

  void Report(benchmark::State& state) {
    std::sort(wall.begin(), wall.end());
    std::sort(processor.begin(), processor.end());
    state.counters["median_ms"] = wall[wall.size() / 2];
    state.counters["max_ms"] = wall.back();
    state.counters["median_cpu_ms"] = processor[processor.size() / 2];
    state.counters["max_cpu_ms"] = processor.back();
    state.counters["records_run"] = static_cast<double>(runs) / static_cast<double>(wall.size());
  }
};

const std::vector<uint8_t>& TextureSet() {
  static const std::vector<uint8_t> program = [] {
    std::vector<uint8_t> bytes;
    qgen::ReadWholeFile(std::filesystem::path(QGEN_EXAMPLES_DIR) / "texture_set.bin", bytes);
    return bytes;
  }();
  return program;
}

// The texture set opened in an editor and replayed.
struct Session {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  qgen::Project project{*engine};
  ProgramEditor editor{project};

  Session() {
    editor.Load(TextureSet());
    Replay();
  }
  void Replay() {
    if (editor.Replay() != ReplayEnd::Finished) std::abort();
  }
};

// The record with the operand that an artist would tweak (the last number
// that is not a layer) moved by `step` (1, 2, 3, ...), within its range.
Record Tweaked(const ProgramEditor& editor, int64_t row, int step) {
  Record record = editor.DecodeRow(row);
  const qgen::OpcodeInfo& info = *qgen::FindOpcode(record.opcode);
  for (int i = static_cast<int>(info.operands.size()) - 1; i >= 0; --i) {
    const OperandKind kind = info.operands[i].kind;
    if (kind == OperandKind::Layer) continue;
    int32_t& v = record.args[i];
    switch (kind) {
      case OperandKind::Text: record.text += static_cast<char>('a' + step % 26); v = static_cast<int32_t>(record.text.size()); break;
      case OperandKind::Channel: v = (v + step) % 4; break;
      case OperandKind::Mask: v = 1 + (v + step) % 15; break;
      case OperandKind::MapChannels: v ^= 1 + step % 3; break;
      case OperandKind::Word:
      case OperandKind::SignedWord: v = (v + 97 * step) & 0xFFFF; break;
      default: v = (v + step) & 0xFF; break;
    }
    break;
  }
  return record;
}

void FullReplay(benchmark::State& state) {
  auto engine = std::make_unique<Engine>();
  engine->stream.assign(TextureSet());
  for (auto _ : state) {
    engine->ClearAllLayers();
    engine->replay();
  }
}
BENCHMARK(FullReplay)->Name("editor/full_replay")->Unit(benchmark::kMillisecond);

// Opening: the first replay, keeping every layer content it makes.
void Open(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    qgen::Project project(*engine);
    auto editor = std::make_unique<ProgramEditor>(project);
    state.ResumeTiming();
    editor->Load(TextureSet());
    if (editor->Replay() != ReplayEnd::Finished) std::abort();
    state.PauseTiming();
    state.counters["kept_MiB"] = static_cast<double>(editor->keptBytes()) / (1 << 20);
    editor.reset();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(Open)->Name("editor/open")->Unit(benchmark::kMillisecond)->Iterations(5);

// An edit somewhere in the middle third, a different record each time,
// with the default budget (512 MiB) or one that holds about half of the
// program's layer contents (64 MiB), so that replays often start further
// back.
void EditMiddle(benchmark::State& state) {
  Session s;
  s.editor.setMemoryBudget(state.range(0) << 20);
  const int64_t first = s.editor.rowCount() / 3, span = s.editor.rowCount() / 3;
  Timing timing;
  int64_t i = 0;
  for (auto _ : state) {
    const int64_t row = first + i % span;
    const Record record = Tweaked(s.editor, row, 1 + static_cast<int>(i / span));
    timing.Time(state, s.editor, [&] {
      s.editor.Replace(row, record);
      s.Replay();
    });
    s.editor.Undo();
    s.Replay();
    ++i;
  }
  timing.Report(state);
}
BENCHMARK(EditMiddle)->Name("editor/edit_middle")->Arg(512)->Arg(64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(150);

// The first record (create/cells on layer 0), which 240 of the 456 records
// after it depend on: its seed changes.
void EditWorst(benchmark::State& state) {
  Session s;
  Timing timing;
  int64_t i = 0;
  for (auto _ : state) {
    Record record = s.editor.DecodeRow(0);
    record.args[4] = (record.args[4] + 1 + static_cast<int32_t>(i++)) & 0xFF;
    timing.Time(state, s.editor, [&] {
      s.editor.Replace(0, record);
      s.Replay();
    });
    s.editor.Undo();
    s.Replay();
  }
  timing.Report(state);
}
BENCHMARK(EditWorst)->Name("editor/edit_worst")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// Undo and redo of an edit in the middle third (arg 0) or of the worst
// record's (arg 1): the edit is made and replayed untimed.
void UndoRedo(benchmark::State& state, bool redo) {
  Session s;
  const bool worst = state.range(0) == 1;
  const int64_t first = s.editor.rowCount() / 3, span = s.editor.rowCount() / 3;
  Timing timing;
  int64_t i = 0;
  for (auto _ : state) {
    const int64_t row = worst ? 0 : first + i % span;
    s.editor.Replace(row, Tweaked(s.editor, row, 1 + static_cast<int>(i / span)));
    s.Replay();
    if (redo) {
      s.editor.Undo();
      s.Replay();
    }
    timing.Time(state, s.editor, [&] {
      redo ? s.editor.Redo() : s.editor.Undo();
      s.Replay();
    });
    if (redo) {
      s.editor.Undo();
      s.Replay();
    }
    ++i;
  }
  timing.Report(state);
}
BENCHMARK_CAPTURE(UndoRedo, undo, false)->Name("editor/undo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK_CAPTURE(UndoRedo, redo, true)->Name("editor/redo")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

// Selecting a row: its target layer as it stands after it, every row in turn.
void StepThrough(benchmark::State& state) {
  Session s;
  qgen::Layer out;
  qgen::AllocateLayer(out, 256, 256);
  Timing timing;
  int64_t i = 0;
  for (auto _ : state) {
    const int64_t row = i++ % s.editor.rowCount();
    const int layer = std::max(0, s.editor.targetLayer(row));
    timing.Time(state, s.editor, [&] {
      if (!s.editor.CopyLayerAfter(row, layer, out)) std::abort();
    });
  }
  timing.Report(state);
  qgen::ReleaseLayer(out);
}
BENCHMARK(StepThrough)->Name("editor/step_through")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(457);

}  // namespace

BENCHMARK_MAIN();
