// Every program we keep (the examples, the hostile programs and the seeded
// random corpus), replayed through the plain forms of the operations, gives
// the layers the engine replays it to. The plain forms draw no text: a text
// record's channels come from the engine's renderer, which replaces them
// whatever they held. The object records change no layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "program/project.h"
#include "tests/plain_support.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

const std::filesystem::path kSource = QGEN_SOURCE_DIR;

std::vector<std::filesystem::path> KeptPrograms() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"examples", "tests/data/hostile", "tests/data/golden"})
    for (const auto& entry : std::filesystem::directory_iterator(kSource / dir))
      if (entry.path().extension() == ".bin") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Draws a text record with the engine and puts its channels into the plain
// layers.
void DrawTextInto(plain::PlainLayers& layers, const Record& text, Engine& renderer) {
  if (!renderer.Execute(text)) return;
  const int n = text.byte(0), mask = text.byte(1);
  for (int c = 0; c < 4; ++c)
    if ((mask >> c) & 1) std::memcpy(layers.plane(n, c), renderer.layers.plane(n, c), layers.planeSize);
}

// Walks the program as replay does (a record cut short by the end reads its
// missing bytes as zero) and runs each record through the plain forms.
// Returns how many text records were drawn.
int ReplayPlain(std::span<const uint8_t> program, plain::PlainLayers& layers, Engine& renderer) {
  for (int n = 0; n < plain::kLayerCount; ++n) plain::ClearLayer(layers, n);
  CommandStream stream;
  stream.assign(program);
  int texts = 0;
  for (int64_t p = 0; p < stream.length(); p += stream.RecordLength(p)) {
    const OpcodeInfo* info = FindOpcode(stream.at(p));
    if (!info) continue;
    const Record record = DecodeRecordWith(*info, [&](int k) -> int { return stream.at(p + k); });
    if (info->textOperand() >= 0) {
      DrawTextInto(layers, record, renderer);
      ++texts;
    } else {
      test::ExecutePlain(layers, record);
    }
  }
  return texts;
}

TEST(PlainReplay, EveryKeptProgramGivesTheEnginesLayers) {
  auto engine = test::NewEngine();
  auto renderer = test::NewEngine();
  Project project(*engine);
  test::PlainSet plain(256, 256);
  ASSERT_TRUE(plain.created());
  int withoutText = 0;
  for (const auto& file : KeptPrograms()) {
    const std::vector<uint8_t> program = test::ReadBytes(file);
    withoutText += ReplayPlain(program, plain.layers(), *renderer) == 0;
    project.New();
    project.Load(program);
    EXPECT_EQ(test::FirstDifference(engine->layers, plain.layers(), plain::kLayerCount), "")
        << file.filename();
  }
  // Most kept programs are compared without any help from the engine.
  EXPECT_GE(withoutText, 20);
}

}  // namespace
}  // namespace qgen
