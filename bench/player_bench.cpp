// Replaying the realistic texture set (examples/texture_set.bin) with the
// fast player's engine and with the compact player, which runs the plain
// forms of the operations on one thread.
#include <benchmark/benchmark.h>

#include <memory>

#include "examples/texture_set.h"
#include "program/project.h"
#include "qgen/player.h"

namespace {

void Fast(benchmark::State& state) {
  const std::vector<uint8_t> program = qgen::RealisticTextureSet(1);
  auto engine = std::make_unique<qgen::Engine>();
  qgen::Project project(*engine);
  for (auto _ : state) {
    project.New();
    project.Load(program);
  }
}
BENCHMARK(Fast)->Name("replay/texture_set/fast")->Unit(benchmark::kMillisecond)->UseRealTime();

void Compact(benchmark::State& state) {
  const std::vector<uint8_t> program = qgen::RealisticTextureSet(1);
  qgen_player* player = qgen_player_create();
  for (auto _ : state)
    if (qgen_player_replay(player, program.data(), program.size(), nullptr, nullptr) != QGEN_OK)
      state.SkipWithError(qgen_player_last_error(player));
  qgen_player_free(player);
}
BENCHMARK(Compact)->Name("replay/texture_set/compact")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
