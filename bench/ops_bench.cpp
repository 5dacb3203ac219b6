// Every operation at three operand sets: the page defaults, typical values
// and the heaviest values the pages allow; replay of the example programs;
// and the plain forms of the operations (engine/plain, the tests'
// references) for comparison, named "plain/...". Channel masks select all four channels
// so the work is measured, and an operation that changes its own input gets
// the same input back before every call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "program/file_io.h"
#include "program/project.h"
#include "engine/plain/plain_ops.h"

namespace {

using qgen::MakeRecord;
using qgen::Record;

struct Case {
  const char* set;  // "default", "typical", "heaviest", or a named radius
  Record record;
};

std::vector<Case> Cases() {
  const std::string line = "Quasmir generator";
  std::string page;
  for (int i = 0; i < 12; ++i) page += line + "\r\n";
  return {
      {"default", MakeRecord(1, {0, 15, 0})},
      {"typical", MakeRecord(1, {0, 15, 180})},
      {"heaviest", MakeRecord(1, {0, 15, 255})},
      {"default", MakeRecord(2, {0, 15, 2, 0})},
      {"typical", MakeRecord(2, {0, 15, 16, 7})},
      {"heaviest", MakeRecord(2, {0, 15, 128, 255})},
      {"default", MakeRecord(3, {0, 15, 0, 0})},
      {"typical", MakeRecord(3, {0, 15, 4, 3})},
      {"heaviest", MakeRecord(3, {0, 15, 255, 255})},
      {"default", MakeRecord(4, {0, 15})},
      {"typical", MakeRecord(4, {0, 15})},
      {"heaviest", MakeRecord(4, {0, 15})},
      {"default", MakeRecord(5, {0, 15, 8, 0, 0})},
      {"typical", MakeRecord(5, {0, 15, 10, 160, 3})},
      {"heaviest", MakeRecord(5, {0, 15, 255, 255, 255})},
      {"default", MakeRecord(6, {0, 15, 0, 0, 0})},
      {"typical", MakeRecord(6, {0, 15, 32, 8, 5})},
      {"heaviest", MakeRecord(6, {0, 15, 255, 255, 255})},
      {"default", MakeRecord(7, {0, 0, 0, 0, 0})},
      {"typical", MakeRecord(7, {0, 20, 20, 3, 2})},
      {"heaviest", MakeRecord(7, {0, 255, 255, 255, 255})},
      {"default", MakeRecord(8, {0, 0, 0})},
      {"typical", MakeRecord(8, {0, 64, 32})},
      {"heaviest", MakeRecord(8, {0, 200, 100})},
      {"default", MakeRecord(9, {0, 255, 128})},
      {"typical", MakeRecord(9, {0, 255, 100})},
      {"heaviest", MakeRecord(9, {0, 255, 0})},
      {"default", MakeRecord(10, {0, 0, 0, 0, 0, 0x00})},
      {"typical", MakeRecord(10, {0, 1, 60, 2, 60, 0x10})},
      {"heaviest", MakeRecord(10, {0, 1, 255, 2, 255, 0x32})},
      {"default", MakeRecord(11, {0, 0, 0x00})},
      {"typical", MakeRecord(11, {0, 1, 0x71})},
      {"heaviest", MakeRecord(11, {0, 1, 0xFF})},
      {"default", MakeRecord(12, {0, 0, 0x00})},
      {"typical", MakeRecord(12, {0, 1, 0x71})},
      {"heaviest", MakeRecord(12, {0, 1, 0xFF})},
      {"default", MakeRecord(13, {0, 0, 0x00})},
      {"typical", MakeRecord(13, {0, 1, 0x71})},
      {"heaviest", MakeRecord(13, {0, 1, 0xFF})},
      {"default", MakeRecord(14, {0, 0, 0})},
      {"typical", MakeRecord(14, {0, 1, 1})},
      {"heaviest", MakeRecord(14, {0, 1, 3})},
      {"default", MakeRecord(15, {0, 15, 0})},
      {"typical", MakeRecord(15, {0, 15, 3})},
      {"heaviest", MakeRecord(15, {0, 15, 255})},
      {"default", MakeRecord(16, {0, 15, 0, 255})},
      {"typical", MakeRecord(16, {0, 15, -300, 700})},
      {"heaviest", MakeRecord(16, {0, 15, -10000, 10000})},
      {"default", MakeRecord(17, {0, 128})},
      {"typical", MakeRecord(17, {0, 200})},
      {"heaviest", MakeRecord(17, {0, 0})},
      {"default", MakeRecord(18, {0, 0, 128})},
      {"typical", MakeRecord(18, {0, 85, 200})},
      {"heaviest", MakeRecord(18, {0, 255, 255})},
      {"default", MakeRecord(19, {0, 0, 0, 0, 0})},
      {"typical", MakeRecord(19, {0, 1, 0, 2, 1})},
      {"heaviest", MakeRecord(19, {0, 1, 3, 2, 3})},
      {"default", MakeRecord(20, {0, 15, 0, 0})},
      {"typical", MakeRecord(20, {0, 15, 4, 2})},
      {"radius24", MakeRecord(20, {0, 15, 24, 1})},
      {"heaviest", MakeRecord(20, {0, 15, 255, 255})},
      {"default", MakeRecord(21, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"typical", MakeRecord(21, {0, 1, 10, 20, 30, 240, 200, 100})},
      {"heaviest", MakeRecord(21, {0, 0, 255, 255, 255, 255, 255, 255})},
      {"default", MakeRecord(22, {0, 15, 0, 0})},
      {"typical", MakeRecord(22, {0, 15, 2, 1})},
      {"radius12", MakeRecord(22, {0, 15, 12, 1})},
      {"heaviest", MakeRecord(22, {0, 15, 255, 255})},
      {"default", MakeRecord(23, {0, 0, 0, 1 * 4})},
      {"typical", MakeRecord(23, {0, 15, 1, 8 * 4 + 1})},
      {"heaviest", MakeRecord(23, {0, 15, 1, 63 * 4 + 3})},
      {"default", MakeRecord(24, {0})},
      {"typical", MakeRecord(24, {7})},
      {"heaviest", MakeRecord(24, {65535})},
      {"default", MakeRecord(25, {0, 0})},
      {"typical", MakeRecord(25, {16, 100})},
      {"heaviest", MakeRecord(25, {255, 255})},
      {"default", MakeRecord(26, {0, 15, 32, 0}, "")},
      {"typical", MakeRecord(26, {0, 15, 32, 1}, "Quasmir\r\ngenerator")},
      {"heaviest", MakeRecord(26, {0, 15, 255, 0}, page)},
  };
}

// The operations that have a plain form: every one that changes layers.
bool HasPlain(uint8_t opcode) { return opcode >= 1 && opcode <= 23; }

// Operations that read the layer they change; they get their input back
// before every call, or repeated calls would measure an ever smoother layer.
bool ChangesItsInput(uint8_t opcode) {
  return (opcode >= 7 && opcode <= 12) || (opcode >= 14 && opcode <= 23);
}

// Layers 0..3 of random bytes; plane(n, c) names a plane of either side.
template <typename Plane>
void FillLayers(Plane plane) {
  uint32_t state = 12345;
  for (int n = 0; n < 4; ++n)
    for (int c = 0; c < 4; ++c) {
      uint8_t* p = plane(n, c);
      for (int i = 0; i < 65536; ++i) {
        state = state * 1664525u + 1013904223u;
        p[i] = static_cast<uint8_t>(state >> 24);
      }
    }
}

template <typename Plane, typename Run>
void Measure(benchmark::State& state, const Record& record, Plane plane, Run run) {
  FillLayers(plane);
  // Every such operation changes the layer of its first operand.
  const bool restore = ChangesItsInput(record.opcode);
  const int target = restore ? record.byte(0) : 0;
  std::vector<uint8_t> input(4 * 65536);
  for (int c = 0; c < 4; ++c) std::memcpy(&input[c * 65536], plane(target, c), 65536);
  for (auto _ : state) {
    if (restore) {
      state.PauseTiming();
      for (int c = 0; c < 4; ++c) std::memcpy(plane(target, c), &input[c * 65536], 65536);
      state.ResumeTiming();
    }
    run();
    benchmark::ClobberMemory();
  }
}

void RunRecord(benchmark::State& state, const Record& record) {
  auto engine = std::make_unique<qgen::Engine>();
  Measure(
      state, record, [&](int n, int c) { return engine->layers.plane(n, c); },
      [&] { engine->Execute(record); });
}

void RunPlainRecord(benchmark::State& state, const Record& record) {
  qgen::plain::PlainLayers layers;
  if (!qgen::plain::CreatePlainLayers(layers, 256, 256)) {
    state.SkipWithError("out of memory");
    return;
  }
  const std::vector<uint8_t> bytes = qgen::EncodeRecord(record);
  Measure(
      state, record, [&](int n, int c) { return layers.plane(n, c); },
      [&] { qgen::plain::ExecutePlain(layers, record.opcode, bytes.data() + 1); });
  qgen::plain::ReleasePlainLayers(layers);
}

void ReplayProgram(benchmark::State& state, const std::vector<uint8_t>& program) {
  auto engine = std::make_unique<qgen::Engine>();
  qgen::Project project(*engine);
  for (auto _ : state) {
    project.Load(program);
    benchmark::ClobberMemory();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    const std::string name = std::string(qgen::FindOpcode(c.record.opcode)->name) + "/" + c.set;
    benchmark::RegisterBenchmark(name.c_str(), RunRecord, c.record)->Unit(benchmark::kMillisecond);
  }
  for (const auto& entry : std::filesystem::directory_iterator(QGEN_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".bin") continue;
    std::vector<uint8_t> program;
    if (!qgen::ReadWholeFile(entry.path(), program)) continue;
    const std::string name = "replay/" + entry.path().filename().string();
    benchmark::RegisterBenchmark(name.c_str(), ReplayProgram, program)->Unit(benchmark::kMillisecond);
  }
  // The plain forms.
  for (const Case& c : cases) {
    const uint8_t op = c.record.opcode;
    if (!HasPlain(op)) continue;
    const std::string name = "plain/" + std::string(qgen::FindOpcode(op)->name) + "/" + c.set;
    benchmark::RegisterBenchmark(name.c_str(), RunPlainRecord, c.record)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
