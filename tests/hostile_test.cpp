// Programs are shared and opened from anywhere: whatever a file holds must
// replay to completion, touch nothing outside the layers and the stream, and
// give the same result every time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "export/targa.h"
#include "program/project.h"
#include "program/record_walker.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

// Collects only the `.bin` files and sorts them, so the test list and its order stay the same
// however the directory happens to be iterated.
std::vector<std::filesystem::path> HostilePrograms() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(HOSTILE_DIR))
    if (entry.path().extension() == ".bin") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class Hostile : public ::testing::TestWithParam<std::filesystem::path> {};

// Loads the program and checks that the stream holds at least as many bytes as the file and that
// the project's command count equals the number of records walked in the stream.
TEST_P(Hostile, ReplaysToCompletionTheSameWayEveryTime) {
  const std::vector<uint8_t> program = test::ReadBytes(GetParam());
  auto first = test::NewEngine();
  Project p1(*first);
  p1.Load(program);
  EXPECT_GE(first->stream.length(), static_cast<int64_t>(program.size()));
  EXPECT_EQ(p1.commandCount(), CountRecords(first->stream.bytes()));
  // The snapshot of the first load is the reference the later loads must match byte for byte.
  const std::vector<uint8_t> result = test::Snapshot(*first);

  // The same program on a fresh engine, and again on the first one.
  auto second = test::NewEngine();
  Project p2(*second);
  p2.Load(program);
  EXPECT_TRUE(test::Snapshot(*second) == result);
  // Loading again onto the already used engine must give the same snapshot, so whatever the first
  // run left behind must not affect the result.
  p1.Load(program);
  EXPECT_TRUE(test::Snapshot(*first) == result);

  // The player replays it the same way.
  test::TempDir dir;
  const std::string command = std::string(QGEN_BINARY) + " render '" + GetParam().string() +
                              "' -o '" + dir.path().string() + "' --layers 0-3,62,63 >/dev/null 2>&1";
  // Runs the player as a separate process; `WIFEXITED` plus an exit status of 0 is required, so a
  // crash by signal or any nonzero exit fails the test.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  for (int n : {0, 1, 2, 3, 62, 63}) {
    char name[16];
    std::snprintf(name, sizeof name, "layer%02d.tga", n);
    // Each exported Targa must match the second engine's layer, which the check above proved equal
    // to the reference.
    EXPECT_TRUE(test::ReadBytes(dir / name) == EncodeTarga(second->layers.layer(n))) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Hostile, ::testing::ValuesIn(HostilePrograms()),
                         [](const auto& info) {
                           // Test names may use only letters, digits and underscores, so every
                           // other character becomes `_`, e.g. `text-300-past-the-end` becomes
                           // `text_300_past_the_end`.
                           std::string name = info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Rebuilds the corpus in a temporary directory and compares every file byte for byte with the
// committed one; the count check then catches extra `.bin` files that the builder no longer
// writes.
TEST(HostileCorpus, CommittedProgramsAreWhatTheBuilderWrites) {
  test::TempDir dir;
  const std::string command = std::string(MAKE_HOSTILE_BINARY) + " '" + dir.path().string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++count;
    EXPECT_EQ(test::ReadBytes(entry.path()),
              test::ReadBytes(std::filesystem::path(HOSTILE_DIR) / entry.path().filename()))
        << entry.path().filename() << " is out of date: run build/tests/make_hostile tests/data/hostile";
  }
  EXPECT_EQ(count, HostilePrograms().size());
}

}  // namespace
}  // namespace qgen
