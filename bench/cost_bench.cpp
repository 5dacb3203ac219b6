// What the packed-size counter costs a commit: packing realistic programs of
// one to three texture sets (2.5 to 7.5 KB), and handing a program to the
// packing thread, the part that stays on the window's thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "cost/background_packed_size.h"
#include "cost/packed_size.h"
#include "examples/texture_set.h"

namespace {

// `sets` realistic texture sets of different seeds, one after the other.
std::vector<uint8_t> RealisticProgram(int sets) {
  std::vector<uint8_t> program;
  for (int i = 1; i <= sets; ++i) {
    const std::vector<uint8_t> set = qgen::RealisticTextureSet(static_cast<uint32_t>(i));
    program.insert(program.end(), set.begin(), set.end());
  }
  return program;
}

void PackedSize(benchmark::State& state) {
  const std::vector<uint8_t> program = RealisticProgram(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qgen::PackedSize(program));
  state.counters["bytes"] = static_cast<double>(program.size());
}
BENCHMARK(PackedSize)->Name("packed_size")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A commit's request: the stream differs from the last one by a record.
void Request(benchmark::State& state) {
  std::vector<uint8_t> program = RealisticProgram(2);
  qgen::BackgroundPackedSize packer([](int64_t) {});
  uint8_t last = 0;
  for (auto _ : state) {
    program.back() = ++last;
    packer.Request(program);
  }
  state.counters["bytes"] = static_cast<double>(program.size());
}
BENCHMARK(Request)->Name("packed_size/request")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
