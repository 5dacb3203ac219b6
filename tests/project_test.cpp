/*
 * Tests Project, which keeps an engine's byte stream of records and replays it into that engine's
 * layers. Commit appends and runs one record, Undo cuts the last record and replays the rest, New
 * empties everything, Load and Open replace the stream, and Save writes it to a file. Each test
 * drives one Project and checks the stream bytes, the command and byte counts and, through
 * test::Snapshot and test::Pixel, the layers that result. Failure cases check the FileResult
 * message and that a failed or empty Open leaves stream, layers and counts as they were.
 */
#include <gtest/gtest.h>

#include "program/project.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

using enum Opcode;

using test::NewEngine;

// Each test gets a fresh engine, a Project on it and a temporary directory for files.
class ProjectTest : public ::testing::Test {
 protected:
  // project_ is built from *engine_ and works on that engine. Members are constructed in
  // declaration order, so engine_ must stay above project_ for *engine_ to be a live engine.
  std::unique_ptr<Engine> engine_ = NewEngine();
  Project project_{*engine_};
  test::TempDir dir_;

  // Commits in list order, so the last record given is the one Undo removes first.
  void CommitAll(std::initializer_list<Record> records) {
    for (const Record& r : records) project_.Commit(r);
  }
  // Copies the stream's bytes into a vector so EXPECT_EQ can compare them with encodings or file
  // contents.
  std::vector<uint8_t> Stream() const {
    auto b = engine_->stream.bytes();
    return {b.begin(), b.end()};
  }
};

TEST_F(ProjectTest, CommitAppendsRunsAndCounts) {
  // A record with three operands is counted as one command of 4 bytes. Running it must also set
  // layer 2's alpha at (128, 128) to 255.
  project_.Commit(MakeRecord(CreateEnvirotment, {{"layer", 2}, {"mask", 15}, {"size", 255}}));
  EXPECT_EQ(Stream(), test::Encoded(CreateEnvirotment, {{"layer", 2}, {"mask", 15}, {"size", 255}}));
  EXPECT_EQ(project_.commandCount(), 1);
  EXPECT_EQ(project_.byteCount(), 4);
  EXPECT_EQ(test::Pixel(*engine_, 2, kAlpha, 128, 128), 255);
}

TEST_F(ProjectTest, NewEmptiesStreamLayersAndCounters) {
  for (int i = 0; i < 10; ++i) project_.Commit(MakeRecord(CreateEnvirotment, {{"layer", i}, {"mask", 15},
                                                                              {"size", 200}}));
  // Set before New to check that New leaves the current object alone.
  engine_->currentObject = 9;
  project_.New();
  EXPECT_EQ(engine_->stream.length(), 0);
  EXPECT_EQ(project_.commandCount(), 0);
  EXPECT_EQ(project_.byteCount(), 0);
  // After New, the layers must match those of an engine that was never used.
  EXPECT_EQ(test::Snapshot(*engine_), test::Snapshot(*NewEngine()));
  EXPECT_EQ(engine_->currentObject, 9);  // objects are not the texture project's
}

TEST_F(ProjectTest, UndoDropsExactlyTheLastRecordAndReplays) {
  // The clear record (3 bytes) and CreateEnvirotment (4 bytes) make up the first 7 bytes. The text
  // record with 300 characters is the 307 bytes Undo must remove.
  CommitAll({MakeRecord(CreateClear, {{"layer", 0}, {"mask", 15}}),
             MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}),
             MakeRecord(CreateText, {{"layer", 0}, {"mask", 15}, {"text", std::string(300, 'a')},
                                     {"size", 32}, {"font", 0}})});
  const int64_t before = engine_->stream.length();
  std::vector<int32_t> progress;
  // Undo reports replay progress through the callback. The test expects two reports, the last at
  // 1024.
  project_.Undo([&](int32_t p) { progress.push_back(p); });
  EXPECT_EQ(engine_->stream.length(), before - 307);
  EXPECT_EQ(project_.commandCount(), 2);
  EXPECT_EQ(project_.byteCount(), 7);
  EXPECT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress.back(), 1024);
  EXPECT_EQ(test::Pixel(*engine_, 0, kRed, 128, 128), 255);
  // Every byte from the new length up to capacity must be zero. Otherwise a record later cut short
  // could read the removed text's bytes as operands; the cut-record test below relies on this.
  for (int64_t i = 7; i < engine_->stream.capacity(); ++i) ASSERT_EQ(engine_->stream.peek(i), 0);
}

TEST_F(ProjectTest, UndoTwiceOnOneCommand) {
  project_.Commit(MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}));
  project_.Undo();
  EXPECT_EQ(engine_->stream.length(), 0);
  EXPECT_EQ(project_.commandCount(), 0);
  EXPECT_EQ(test::Pixel(*engine_, 0, kRed, 128, 128), 0);
  // A second Undo on an empty stream changes nothing: the length and both counts stay 0.
  project_.Undo();
  EXPECT_EQ(engine_->stream.length(), 0);
  EXPECT_EQ(project_.commandCount(), 0);
  EXPECT_EQ(project_.byteCount(), 0);
}

TEST_F(ProjectTest, UndoRemovesATrailingUnknownByteOnItsOwn) {
  const std::vector<uint8_t> clear = test::Encoded(CreateClear, {{"layer", 0}, {"mask", 15}});
  std::vector<uint8_t> program = clear;
  // A trailing 0 byte is counted as a record of its own, which gives two commands.
  program.push_back(0);
  project_.Load(program);
  EXPECT_EQ(project_.commandCount(), 2);
  // Undo must remove that one unknown byte, not the clear record before it.
  project_.Undo();
  EXPECT_EQ(Stream(), clear);
  EXPECT_EQ(project_.commandCount(), 1);
}

TEST_F(ProjectTest, OpenOfAClearRecord) {
  test::WriteBytes(dir_ / "clear.bin", test::Encoded(CreateClear, {{"layer", 0}, {"mask", 15}}));
  int32_t last = -1;
  // For a one-record file, the last progress report from Open is 1024.
  ASSERT_TRUE(project_.Open(dir_ / "clear.bin", [&](int32_t p) { last = p; }));
  EXPECT_EQ(engine_->stream.length(), 3);
  EXPECT_EQ(project_.commandCount(), 1);
  EXPECT_EQ(project_.byteCount(), 3);
  EXPECT_EQ(last, 1024);
}

TEST_F(ProjectTest, SaveThenOpenGivesTheSameStreamLayersAndCount) {
  CommitAll({MakeRecord(CreateSub, {{"layer", 0}, {"mask", 15}, {"lattice", 8}, {"seed", 1}}),
             MakeRecord(CreateText, {{"layer", 1}, {"mask", 1}, {"text", std::string(300, 'z')}, {"size", 32},
                                     {"font", 0}}),
             MakeRecord(CreateSine, {{"layer", 2}, {"mask", 6}, {"periods_x", 3}, {"periods_y", 1}})});
  // The byte is appended to the stream without Commit. Save must still write it, and the reopened
  // count includes it as the fourth command.
  engine_->stream.append(200);  // an unknown byte survives as it is
  ASSERT_TRUE(project_.Save(dir_ / "p.bin"));
  EXPECT_EQ(test::ReadBytes(dir_ / "p.bin"), Stream());

  auto other = NewEngine();
  Project reopened(*other);
  ASSERT_TRUE(reopened.Open(dir_ / "p.bin"));
  EXPECT_EQ(reopened.commandCount(), 4);
  EXPECT_EQ(reopened.byteCount(), engine_->stream.length());
  auto b = other->stream.bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), Stream());
  EXPECT_EQ(test::Snapshot(*other), test::Snapshot(*engine_));
}

TEST_F(ProjectTest, SavingAnEmptyStreamWritesAnEmptyFile) {
  ASSERT_TRUE(project_.Save(dir_ / "empty.bin"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "empty.bin"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "empty.bin"), 0u);
}

TEST_F(ProjectTest, CutLastRecordReplaysTheSameWhateverWasOpenBefore) {
  // A long program first leaves non-zero bytes in the buffer; the cut record
  // of the second program must still read its missing operands as 0.
  std::vector<uint8_t> first;
  // Ten copies of the bytes 1, 5, 15, 200 fill the stream buffer with non-zero bytes.
  for (int i = 0; i < 10; ++i)
    for (uint8_t b : {1, 5, 15, 200}) first.push_back(b);
  project_.Load(first);
  // The two-byte program replaces the first one, and its only record is cut short.
  project_.Load(std::vector<uint8_t>{1, 6});
  auto fresh = NewEngine();
  Project alone(*fresh);
  // The same two bytes on a fresh engine give the reference layers.
  alone.Load(std::vector<uint8_t>{1, 6});
  EXPECT_EQ(test::Snapshot(*engine_), test::Snapshot(*fresh));
  // For the two bytes loaded, both the stream length and the byte count report 4, as one command.
  EXPECT_EQ(engine_->stream.length(), 4);
  EXPECT_EQ(project_.byteCount(), 4);
  EXPECT_EQ(project_.commandCount(), 1);
}

TEST_F(ProjectTest, FailedOrEmptyOpenChangesNothing) {
  project_.Commit(MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}));
  const auto layers = test::Snapshot(*engine_);
  const auto stream = Stream();
  // An empty file and a directory with a program's name sit beside the missing file as the rows.
  test::WriteBytes(dir_ / "empty.bin", {});
  std::filesystem::create_directory(dir_ / "folder.bin");
  struct Row { const char* name; std::filesystem::path path; bool ok; const char* says; };
  // An empty file opens with ok true, but its message must still say it is empty.
  const Row rows[] = {
      {"missing file", dir_ / "missing.bin", false, "No such file or directory"},
      {"directory", dir_ / "folder.bin", false, "directory"},
      {"empty file", dir_ / "empty.bin", true, "empty"},
  };
  for (const Row& row : rows) {
    const FileResult r = project_.Open(row.path);
    EXPECT_EQ(r.ok, row.ok) << row.name;
    // Open messages must name the file by its file name.
    EXPECT_NE(r.message.find(row.path.filename().string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(row.says), std::string::npos) << r.message;
    // Whatever the row, the stream, the layers and both counts keep the one committed record.
    EXPECT_EQ(Stream(), stream) << row.name;
    EXPECT_EQ(test::Snapshot(*engine_), layers) << row.name;
    EXPECT_EQ(project_.commandCount(), 1) << row.name;
    EXPECT_EQ(project_.byteCount(), 4) << row.name;
  }
}

TEST_F(ProjectTest, FailedSaveSaysWhyAndKeepsTheTarget) {
  project_.Commit(MakeRecord(CreateEnvirotment, {{"layer", 0}, {"mask", 15}, {"size", 255}}));
  std::filesystem::create_directory(dir_ / "folder.bin");
  struct Row { const char* name; std::filesystem::path path; const char* says; };
  const Row rows[] = {
      {"missing directory", dir_ / "no" / "such.bin", "No such file or directory"},
      {"directory", dir_ / "folder.bin", "directory"},
      {"full device", "/dev/full", "No space left on device"},
  };
  for (const Row& row : rows) {
    const FileResult r = project_.Save(row.path);
    EXPECT_FALSE(r.ok) << row.name;
    // Save messages must contain the whole path, not just the file name that Open messages give.
    EXPECT_NE(r.message.find(row.path.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(row.says), std::string::npos) << r.message;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder.bin"));
  // Nothing but the folder was left behind (no temporary files).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST_F(ProjectTest, SaveReplacesAnExistingFileAndKeepsItsMode) {
  // Eight old bytes and mode 0640 check that Save replaces the content but keeps the permissions.
  test::WriteBytes(dir_ / "old.bin", {9, 9, 9, 9, 9, 9, 9, 9});
  std::filesystem::permissions(dir_ / "old.bin", std::filesystem::perms(0640));
  project_.Commit(MakeRecord(CreateClear, {{"layer", 1}, {"mask", 15}}));
  ASSERT_TRUE(project_.Save(dir_ / "old.bin"));
  // The clear record is written as the bytes 4, 1, 15, and none of the old bytes remain.
  EXPECT_EQ(test::ReadBytes(dir_ / "old.bin"), (std::vector<uint8_t>{4, 1, 15}));
  EXPECT_EQ(std::filesystem::status(dir_ / "old.bin").permissions(), std::filesystem::perms(0640));
}

}  // namespace
}  // namespace qgen
