// Every operation at three operand sets: the page defaults, typical values
// and the heaviest values the pages allow; replay of the example programs;
// and the plain forms of the operations (engine/plain, the tests'
// references) for comparison, named "plain/...". Channel masks select all four channels
// so the work is measured, and an operation that changes its own input gets
// the same input back before every call. The counter heap_KiB is the most
// heap one call of the operation holds at once beyond what was held before
// it (the layers and the layer set's scratch memory are held before).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/heap_use.h"
#include "program/file_io.h"
#include "program/project.h"
#include "engine/plain/plain_ops.h"

namespace {

using qgen::MakeRecord;
using qgen::Opcode;
using qgen::Record;
using enum qgen::Opcode;

// One operand set of one operation. main names its benchmark "<operation name>/<set>" and its
// plain copy "plain/<operation name>/<set>".
struct Case {
  const char* set;  // "default", "typical", "heaviest", or a named radius
  Record record;
};

// Builds every case once. main walks the list twice, once for the engine and once for the plain
// forms, so a case's record and label are the same in both runs.
std::vector<Case> Cases() {
  const std::string line = "Quasmir generator";
  std::string page;
  // The heaviest text is twelve copies of the 17-character line, each followed by CR LF: 12 * 19 =
  // 228 characters.
  for (int i = 0; i < 12; ++i) page += line + "\r\n";
  // Records without a channel mask vary only their own operands. DistortTwirl keeps radius 255 and
  // changes only its angle. BlursDirect's distance_channel is written as distance * 4 + channel,
  // so 63 * 4 + 3 = 255 is the largest byte it takes.
  return {
      {"default", MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 0}})},
      {"typical", MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 180}})},
      {"heaviest", MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}})},
      {"default", MakeRecord(CreateSub, {{"layer", 0}, {"mask", 15}, {"lattice", 2}, {"seed", 0}})},
      {"typical", MakeRecord(CreateSub, {{"layer", 0}, {"mask", 15}, {"lattice", 16},
                                         {"seed", 7}})},
      {"heaviest", MakeRecord(CreateSub, {{"layer", 0}, {"mask", 15}, {"lattice", 128},
                                          {"seed", 255}})},
      {"default", MakeRecord(CreateSine, {{"layer", 0}, {"mask", 15}, {"periods_x", 0},
                                          {"periods_y", 0}})},
      {"typical", MakeRecord(CreateSine, {{"layer", 0}, {"mask", 15}, {"periods_x", 4},
                                          {"periods_y", 3}})},
      {"heaviest", MakeRecord(CreateSine, {{"layer", 0}, {"mask", 15}, {"periods_x", 255},
                                           {"periods_y", 255}})},
      {"default", MakeRecord(CreateClear, {{"layer", 0}, {"mask", 15}})},
      {"typical", MakeRecord(CreateClear, {{"layer", 0}, {"mask", 15}})},
      {"heaviest", MakeRecord(CreateClear, {{"layer", 0}, {"mask", 15}})},
      {"default", MakeRecord(CreatePerlin, {{"layer", 0}, {"mask", 15}, {"octaves", 8},
                                            {"multiplier", 0}, {"seed", 0}})},
      {"typical", MakeRecord(CreatePerlin, {{"layer", 0}, {"mask", 15}, {"octaves", 10},
                                            {"multiplier", 160}, {"seed", 3}})},
      {"heaviest", MakeRecord(CreatePerlin, {{"layer", 0}, {"mask", 15}, {"octaves", 255},
                                             {"multiplier", 255}, {"seed", 255}})},
      {"default", MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 0},
                                           {"strength", 0}, {"seed", 0}})},
      {"typical", MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 32},
                                           {"strength", 8}, {"seed", 5}})},
      {"heaviest", MakeRecord(CreateCells, {{"layer", 0}, {"mask", 15}, {"points", 255},
                                            {"strength", 255}, {"seed", 255}})},
      {"default", MakeRecord(DistortSine, {{"layer", 0}, {"amplitude_x", 0}, {"amplitude_y", 0},
                                           {"okres_x", 0}, {"okres_y", 0}})},
      {"typical", MakeRecord(DistortSine, {{"layer", 0}, {"amplitude_x", 20}, {"amplitude_y", 20},
                                           {"okres_x", 3}, {"okres_y", 2}})},
      {"heaviest", MakeRecord(DistortSine, {{"layer", 0}, {"amplitude_x", 255},
                                            {"amplitude_y", 255}, {"okres_x", 255},
                                            {"okres_y", 255}})},
      {"default", MakeRecord(DistortOffset, {{"layer", 0}, {"offset_x", 0}, {"offset_y", 0}})},
      {"typical", MakeRecord(DistortOffset, {{"layer", 0}, {"offset_x", 64}, {"offset_y", 32}})},
      {"heaviest", MakeRecord(DistortOffset, {{"layer", 0}, {"offset_x", 200}, {"offset_y", 100}})},
      {"default", MakeRecord(DistortTwirl, {{"layer", 0}, {"radius", 255}, {"angle", 128}})},
      {"typical", MakeRecord(DistortTwirl, {{"layer", 0}, {"radius", 255}, {"angle", 100}})},
      {"heaviest", MakeRecord(DistortTwirl, {{"layer", 0}, {"radius", 255}, {"angle", 0}})},
      {"default", MakeRecord(DistortMap, {{"layer", 0}, {"map_x", 0}, {"strength_x", 0},
                                          {"map_y", 0}, {"strength_y", 0}, {"channels", 0x00}})},
      {"typical", MakeRecord(DistortMap, {{"layer", 0}, {"map_x", 1}, {"strength_x", 60},
                                          {"map_y", 2}, {"strength_y", 60}, {"channels", 0x10}})},
      {"heaviest", MakeRecord(DistortMap, {{"layer", 0}, {"map_x", 1}, {"strength_x", 255},
                                           {"map_y", 2}, {"strength_y", 255}, {"channels", 0x32}})},
      {"default", MakeRecord(LayerMul, {{"destination", 0}, {"source", 0}, {"pairs", 0x00}})},
      {"typical", MakeRecord(LayerMul, {{"destination", 0}, {"source", 1}, {"pairs", 0x71}})},
      {"heaviest", MakeRecord(LayerMul, {{"destination", 0}, {"source", 1}, {"pairs", 0xFF}})},
      {"default", MakeRecord(LayerAdd, {{"destination", 0}, {"source", 0}, {"pairs", 0x00}})},
      {"typical", MakeRecord(LayerAdd, {{"destination", 0}, {"source", 1}, {"pairs", 0x71}})},
      {"heaviest", MakeRecord(LayerAdd, {{"destination", 0}, {"source", 1}, {"pairs", 0xFF}})},
      {"default", MakeRecord(LayerCopy, {{"destination", 0}, {"source", 0}, {"pairs", 0x00}})},
      {"typical", MakeRecord(LayerCopy, {{"destination", 0}, {"source", 1}, {"pairs", 0x71}})},
      {"heaviest", MakeRecord(LayerCopy, {{"destination", 0}, {"source", 1}, {"pairs", 0xFF}})},
      {"default", MakeRecord(LayerShade, {{"destination", 0}, {"source", 0}, {"channel", 0}})},
      {"typical", MakeRecord(LayerShade, {{"destination", 0}, {"source", 1}, {"channel", 1}})},
      {"heaviest", MakeRecord(LayerShade, {{"destination", 0}, {"source", 1}, {"channel", 3}})},
      {"default", MakeRecord(ColorSinus, {{"layer", 0}, {"mask", 15}, {"okres", 0}})},
      {"typical", MakeRecord(ColorSinus, {{"layer", 0}, {"mask", 15}, {"okres", 3}})},
      {"heaviest", MakeRecord(ColorSinus, {{"layer", 0}, {"mask", 15}, {"okres", 255}})},
      {"default", MakeRecord(ColorScale, {{"layer", 0}, {"mask", 15}, {"low", 0}, {"high", 255}})},
      {"typical", MakeRecord(ColorScale, {{"layer", 0}, {"mask", 15}, {"low", -300},
                                          {"high", 700}})},
      {"heaviest", MakeRecord(ColorScale, {{"layer", 0}, {"mask", 15}, {"low", -10000},
                                           {"high", 10000}})},
      {"default", MakeRecord(ColorEmboss, {{"layer", 0}, {"emboss", 128}})},
      {"typical", MakeRecord(ColorEmboss, {{"layer", 0}, {"emboss", 200}})},
      {"heaviest", MakeRecord(ColorEmboss, {{"layer", 0}, {"emboss", 0}})},
      {"default", MakeRecord(ColorHsv, {{"layer", 0}, {"hue", 0}, {"saturation", 128}})},
      {"typical", MakeRecord(ColorHsv, {{"layer", 0}, {"hue", 85}, {"saturation", 200}})},
      {"heaviest", MakeRecord(ColorHsv, {{"layer", 0}, {"hue", 255}, {"saturation", 255}})},
      {"default", MakeRecord(ColorMapHsv, {{"layer", 0}, {"hue_layer", 0}, {"hue_channel", 0},
                                           {"saturation_layer", 0}, {"saturation_channel", 0}})},
      {"typical", MakeRecord(ColorMapHsv, {{"layer", 0}, {"hue_layer", 1}, {"hue_channel", 0},
                                           {"saturation_layer", 2}, {"saturation_channel", 1}})},
      {"heaviest", MakeRecord(ColorMapHsv, {{"layer", 0}, {"hue_layer", 1}, {"hue_channel", 3},
                                            {"saturation_layer", 2}, {"saturation_channel", 3}})},
      {"default", MakeRecord(BlursNormal, {{"layer", 0}, {"mask", 15}, {"matrix", 0},
                                           {"iterations", 0}})},
      {"typical", MakeRecord(BlursNormal, {{"layer", 0}, {"mask", 15}, {"matrix", 4},
                                           {"iterations", 2}})},
      {"radius24", MakeRecord(BlursNormal, {{"layer", 0}, {"mask", 15}, {"matrix", 24},
                                            {"iterations", 1}})},
      {"heaviest", MakeRecord(BlursNormal, {{"layer", 0}, {"mask", 15}, {"matrix", 255},
                                            {"iterations", 255}})},
      {"default", MakeRecord(ColorColorize, {{"layer", 0}, {"channel", 0}, {"r1", 0}, {"g1", 0},
                                             {"b1", 0}, {"r2", 0}, {"g2", 0}, {"b2", 0}})},
      {"typical", MakeRecord(ColorColorize, {{"layer", 0}, {"channel", 1}, {"r1", 10}, {"g1", 20},
                                             {"b1", 30}, {"r2", 240}, {"g2", 200}, {"b2", 100}})},
      {"heaviest", MakeRecord(ColorColorize, {{"layer", 0}, {"channel", 0}, {"r1", 255},
                                              {"g1", 255}, {"b1", 255}, {"r2", 255}, {"g2", 255},
                                              {"b2", 255}})},
      {"default", MakeRecord(BlursMedian, {{"layer", 0}, {"mask", 15}, {"matrix", 0},
                                           {"iterations", 0}})},
      {"typical", MakeRecord(BlursMedian, {{"layer", 0}, {"mask", 15}, {"matrix", 2},
                                           {"iterations", 1}})},
      {"radius12", MakeRecord(BlursMedian, {{"layer", 0}, {"mask", 15}, {"matrix", 12},
                                            {"iterations", 1}})},
      {"heaviest", MakeRecord(BlursMedian, {{"layer", 0}, {"mask", 15}, {"matrix", 255},
                                            {"iterations", 255}})},
      // The worst record of all: on noise the median does not settle, so a
      // record runs all its passes; radius 4 to 5 costs the most per pass.
      {"worst", MakeRecord(BlursMedian, {{"layer", 0}, {"mask", 15}, {"matrix", 4},
                                         {"iterations", 255}})},
      {"worst_r5", MakeRecord(BlursMedian, {{"layer", 0}, {"mask", 15}, {"matrix", 5},
                                            {"iterations", 255}})},
      {"default", MakeRecord(BlursDirect, {{"layer", 0}, {"mask", 0}, {"source", 0},
                                           {"distance_channel", 1 * 4}})},
      {"typical", MakeRecord(BlursDirect, {{"layer", 0}, {"mask", 15}, {"source", 1},
                                           {"distance_channel", 8 * 4 + 1}})},
      {"heaviest", MakeRecord(BlursDirect, {{"layer", 0}, {"mask", 15}, {"source", 1},
                                            {"distance_channel", 63 * 4 + 3}})},
      {"default", MakeRecord(ObjectSelect, {{"object", 0}})},
      {"typical", MakeRecord(ObjectSelect, {{"object", 7}})},
      {"heaviest", MakeRecord(ObjectSelect, {{"object", 65535}})},
      {"default", MakeRecord(ObjectSphere, {{"segments", 0}, {"radius", 0}})},
      {"typical", MakeRecord(ObjectSphere, {{"segments", 16}, {"radius", 100}})},
      {"heaviest", MakeRecord(ObjectSphere, {{"segments", 255}, {"radius", 255}})},
      {"default", MakeRecord(CreateText, {{"layer", 0}, {"mask", 15}, {"text", ""}, {"size", 32},
                                          {"font", 0}})},
      {"typical", MakeRecord(CreateText, {{"layer", 0}, {"mask", 15},
                                          {"text", "Quasmir\r\ngenerator"}, {"size", 32},
                                          {"font", 1}})},
      {"heaviest", MakeRecord(CreateText, {{"layer", 0}, {"mask", 15}, {"text", page},
                                           {"size", 255}, {"font", 0}})},
  };
}

// True when the byte equals the byte of any listed opcode. It scans the list in order and returns
// false for an empty list.
bool OneOf(uint8_t opcode, std::initializer_list<Opcode> opcodes) {
  for (Opcode op : opcodes)
    if (qgen::OpcodeByte(op) == opcode) return true;
  return false;
}

// The operations that have a plain form: every one that changes layers.
bool HasPlain(uint8_t opcode) { return opcode >= 1 && opcode <= 23; }

// Operations whose result depends on the pixels of the layer they change;
// they get their input back before every call, or repeated calls would
// measure an ever smoother layer.
bool ChangesItsInput(uint8_t opcode) {
  // LayerCopy and the create, object and text operations are not in this list, so Measure does not
  // restore the layers between calls for their cases.
  return OneOf(opcode, {DistortSine, DistortOffset, DistortTwirl, DistortMap, LayerMul, LayerAdd,
                        LayerShade, ColorSinus, ColorScale, ColorEmboss, ColorHsv, ColorMapHsv,
                        BlursNormal, ColorColorize, BlursMedian, BlursDirect});
}

// Layers 0..3 of random bytes; plane(n, c) names a plane of either side.
template <typename Plane>
void FillLayers(Plane plane) {
  // A fixed seed, so every call fills the same bytes. The engine and plain forms of a case
  // therefore start from identical layers.
  uint32_t state = 12345;
  for (int n = 0; n < 4; ++n)
    for (int c = 0; c < 4; ++c) {
      // Each plane is 65536 bytes, one 256 by 256 channel, for each of the four channels of layers
      // 0 to 3.
      uint8_t* p = plane(n, c);
      for (int i = 0; i < 65536; ++i) {
        // A linear congruential step modulo 2^32, done through unsigned wraparound. The top byte
        // is kept because the low bits of such a generator repeat with short periods.
        state = state * 1664525u + 1013904223u;
        p[i] = static_cast<uint8_t>(state >> 24);
      }
    }
}

// Shared by the engine and the plain forms: plane(n, c) gives the bytes of channel c of layer n on
// that side, and run executes the record once.
template <typename Plane, typename Run>
void Measure(benchmark::State& state, const Record& record, Plane plane, Run run) {
  // The layers are filled once per benchmark run, before any timing. After that, only the target
  // layer is put back between calls.
  FillLayers(plane);
  // Every such operation changes the layer of its first operand.
  const bool restore = ChangesItsInput(record.opcode);
  // The target is the lowest layer in the record's write mask, found with countr_zero: a mask of
  // 0b0100 gives layer 2. Every case writes layer 0, so target is 0 whether or not restore is set.
  const int target = restore ? std::countr_zero(qgen::LayersTouchedBy(record, 64).writes) : 0;
  // A copy of all four channels of the target, one after another at offsets c * 65536.
  std::vector<uint8_t> input(4 * 65536);
  for (int c = 0; c < 4; ++c) std::memcpy(&input[c * 65536], plane(target, c), 65536);
  for (auto _ : state) {
    // The restore runs with the clock paused, so only run is timed.
    if (restore) {
      state.PauseTiming();
      for (int c = 0; c < 4; ++c) std::memcpy(plane(target, c), &input[c * 65536], 65536);
      state.ResumeTiming();
    }
    run();
    // ClobberMemory keeps the compiler from treating the layer writes as unused and dropping them.
    benchmark::ClobberMemory();
  }
  // The heap one more call takes while it runs, beyond what was held before.
  for (int c = 0; c < 4; ++c) std::memcpy(plane(target, c), &input[c * 65536], 65536);
  // ResetHeapPeak right after this sets the peak to the same figure. HeapPeak minus before is then
  // the call's own high-water mark: 300 KiB held before and 556 KiB at the peak give 256 KiB.
  const size_t before = qgen::bench::HeapHeld();
  qgen::bench::ResetHeapPeak();
  run();
  // The difference is divided by 1024 to give KiB. A call that allocates nothing shows 0.
  state.counters["heap_KiB"] = static_cast<double>(qgen::bench::HeapPeak() - before) / 1024.0;
}

// The engine is made once for all iterations and lives on the heap through make_unique, so its
// layers count as already held when the heap is measured.
void RunRecord(benchmark::State& state, const Record& record) {
  auto engine = std::make_unique<qgen::Engine>();
  Measure(
      state, record, [&](int n, int c) { return engine->layers.plane(n, c); },
      [&] { engine->Execute(record); });
}

// Runs the same record through the plain forms, on their own 256 by 256 layers, which are released
// once Measure returns.
void RunPlainRecord(benchmark::State& state, const Record& record) {
  qgen::plain::PlainLayers layers;
  // If the layers cannot be made, the run is marked as failed and returns before the loop, so
  // Measure never sees unallocated planes.
  if (!qgen::plain::CreatePlainLayers(layers, 256, 256)) {
    state.SkipWithError("out of memory");
    return;
  }
  // Encoded once, outside the timing. ExecutePlain gets the opcode on its own and the encoded
  // bytes after the first one.
  const std::vector<uint8_t> bytes = qgen::EncodeRecord(record);
  Measure(
      state, record, [&](int n, int c) { return layers.plane(n, c); },
      [&] { qgen::plain::ExecutePlain(layers, record.opcode, bytes.data() + 1); });
  qgen::plain::ReleasePlainLayers(layers);
}

// Times loading the whole program into a project built on one engine made once. Every iteration
// loads it again into the same project.
void ReplayProgram(benchmark::State& state, const std::vector<uint8_t>& program) {
  auto engine = std::make_unique<qgen::Engine>();
  qgen::Project project(*engine);
  for (auto _ : state) {
    project.Load(program);
    benchmark::ClobberMemory();
  }
}

}  // namespace

// Benchmarks are registered at run time, so main stands in for BENCHMARK_MAIN. It registers each
// case on the engine first, then every example program, then the plain forms.
int main(int argc, char** argv) {
  const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    // FindOpcode's result is dereferenced, so every case's opcode must be one it finds.
    const std::string name = std::string(qgen::FindOpcode(c.record.opcode)->name) + "/" + c.set;
    benchmark::RegisterBenchmark(name.c_str(), RunRecord, c.record)->Unit(benchmark::kMillisecond);
  }
  // Only files ending in .bin are used, and a file that cannot be read is skipped.
  // directory_iterator's order is unspecified, so the replay benchmarks may register in any order.
  for (const auto& entry : std::filesystem::directory_iterator(QGEN_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".bin") continue;
    std::vector<uint8_t> program;
    if (!qgen::ReadWholeFile(entry.path(), program)) continue;
    const std::string name = "replay/" + entry.path().filename().string();
    // Each replay benchmark is named "replay/" plus the file name, as in replay/texture_set.bin.
    benchmark::RegisterBenchmark(name.c_str(), ReplayProgram, program)->Unit(benchmark::kMillisecond);
  }
  // The plain forms.
  for (const Case& c : cases) {
    const uint8_t op = c.record.opcode;
    // The worst records' plain forms would take many seconds a run.
    if (!HasPlain(op) || std::string_view(c.set).starts_with("worst")) continue;
    const std::string name = "plain/" + std::string(qgen::FindOpcode(op)->name) + "/" + c.set;
    benchmark::RegisterBenchmark(name.c_str(), RunPlainRecord, c.record)->Unit(benchmark::kMillisecond);
  }
  // Initialize reads the command-line flags, such as a filter, after every benchmark is
  // registered, so the flags apply to all of them. RunSpecifiedBenchmarks then runs the selected
  // ones.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
