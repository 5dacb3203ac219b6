// Saving, opening and exporting when the file system says no: each failure
// names the file and the cause, and leaves the stream, the layers, the
// counters and whatever stood at the target exactly as they were.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "export/targa.h"
#include "program/project.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

using enum Opcode;

// The observable state a failed file operation must leave alone: the stream bytes, a snapshot of
// every layer, and the project's byte and command counters. The defaulted == compares all four
// members, so any change to any one of them fails the comparison.
struct State {
  std::vector<uint8_t> stream;
  std::vector<uint8_t> layers;
  int64_t bytes, commands;
  bool operator==(const State&) const = default;
};

// Copies the stream bytes into a vector. Later changes to the engine therefore cannot alter a
// State that was already captured.
State Capture(const Project& project, const Engine& engine) {
  auto b = engine.stream.bytes();
  return {{b.begin(), b.end()}, test::Snapshot(engine), project.byteCount(), project.commandCount()};
}

class FileFaults : public ::testing::Test {
 protected:
  // Two records are committed before before_ is taken. The baseline is a non-empty program with
  // drawn layers, not an empty engine.
  void SetUp() override {
    project_.Commit(MakeRecord(CreateSub, {{"layer", 0}, {"mask", 15}, {"lattice", 8}, {"seed", 4}}));
    project_.Commit(MakeRecord(CreateText, {{"layer", 1}, {"mask", 15}, {"text", "stan"}, {"size", 40},
                                            {"font", 0}}));
    before_ = Capture(project_, *engine_);
  }
  void ExpectUnchanged() { EXPECT_TRUE(Capture(project_, *engine_) == before_); }

  // engine_ must be declared before project_: members initialise in declaration order, and
  // project_ binds to *engine_.
  std::unique_ptr<Engine> engine_ = test::NewEngine();
  Project project_{*engine_};
  State before_;
  test::TempDir dir_;
};

// Runs `check` in a child process without root's right to ignore file
// permissions; returns the child's exit code (0 = passed).
int AsUnprivilegedUser(const std::function<bool()>& check) {
  // Exit codes: 0 means the check passed, 1 means it failed, 3 means dropping privileges failed,
  // and the parent reports 2 if the child did not exit normally, for example when killed by a
  // signal.
  const pid_t pid = fork();
  if (pid == 0) {
    // The group is set before the user, because once the user id is dropped the process may no
    // longer change its group. A non-root run skips the switch.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST_F(FileFaults, NoPermissionToReadOrWrite) {
  const auto locked = dir_ / "locked";
  std::filesystem::create_directory(locked);
  test::WriteBytes(locked / "p.bin", test::Encoded(CreateClear, {{"layer", 0}, {"mask", 15}}));
  test::WriteBytes(locked / "old.tga", {1, 2, 3});
  // The directory lets other users enter and list it but not create files, so new.bin cannot be
  // made. p.bin at 0600 is readable only by its owner.
  std::filesystem::permissions(locked, std::filesystem::perms(0755));
  std::filesystem::permissions(locked / "p.bin", std::filesystem::perms(0600));
  // The test directory itself must be passable for the other user.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
  const int result = AsUnprivilegedUser([&] {
    const FileResult open = project_.Open(locked / "p.bin");
    const FileResult save = project_.Save(locked / "new.bin");
    const FileResult tga = WriteTarga(engine_->layers, 0, locked / "old.tga");
    // This comparison must run inside the child. Any change the failed calls made to the project
    // or engine lives only in the child's memory, and the parent never sees it.
    return !open.ok && open.message.find("Permission denied") != std::string::npos &&
           open.message.find("p.bin") != std::string::npos && !save.ok &&
           save.message.find("Permission denied") != std::string::npos && !tga.ok &&
           tga.message.find("old.tga") != std::string::npos &&
           Capture(project_, *engine_) == before_;
  });
  EXPECT_EQ(result, 0);
  // The file system is shared, so the parent can check that nothing was created or overwritten.
  EXPECT_FALSE(std::filesystem::exists(locked / "new.bin"));
  EXPECT_EQ(test::ReadBytes(locked / "old.tga"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(FileFaults, AFileWhoseSizeChangesWhileItIsReadIsRefused) {
  // Files in /proc report a size of 0 but deliver content: the size seen
  // before reading is not what arrives.
  const FileResult r = project_.Open("/proc/self/status");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("changed size"), std::string::npos) << r.message;
  ExpectUnchanged();
}

TEST_F(FileFaults, AFullDiskKeepsTheOldFile) {
  const auto small = dir_ / "small";
  std::filesystem::create_directory(small);
  // Mounting needs privilege; without it the case is skipped rather than failed.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  // The unmount runs on every exit from the test body. It runs before the fixture's temporary
  // directory is removed.
  struct Unmount {
    std::filesystem::path path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{small};

  const std::vector<uint8_t> clear = test::Encoded(CreateClear, {{"layer", 0}, {"mask", 15}});
  test::WriteBytes(small / "program.bin", clear);
  test::WriteBytes(small / "layer.tga", {7, 7, 7});
  project_.Commit(MakeRecord(CreateText, {{"layer", 1}, {"mask", 15}, {"text", std::string(30000, 'x')},
                                          {"size", 40}, {"font", 0}}));
  // The extra 30000-character record changes the state, so before_ no longer applies and this
  // capture becomes the baseline.
  const State big = Capture(project_, *engine_);

  const FileResult save = project_.Save(small / "program.bin");
  EXPECT_FALSE(save.ok);
  EXPECT_NE(save.message.find("No space left on device"), std::string::npos) << save.message;
  EXPECT_NE(save.message.find("program.bin"), std::string::npos) << save.message;
  EXPECT_EQ(test::ReadBytes(small / "program.bin"), clear);

  const FileResult tga = WriteTarga(engine_->layers, 0, small / "layer.tga");
  EXPECT_FALSE(tga.ok);
  EXPECT_EQ(test::ReadBytes(small / "layer.tga"), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_TRUE(Capture(project_, *engine_) == big);
  // No temporary files are left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small), {}), 2);
}

TEST_F(FileFaults, NonAsciiPathsWorkAndAreNamedInMessages) {
  const auto path = dir_ / "zażółć gęślą jaźń.bin";
  ASSERT_TRUE(project_.Save(path));
  auto other = test::NewEngine();
  Project reopened(*other);
  ASSERT_TRUE(reopened.Open(path));
  // Reopening into a separate engine must reproduce exactly the layers captured in SetUp.
  EXPECT_EQ(test::Snapshot(*other), before_.layers);
  ASSERT_TRUE(WriteTarga(engine_->layers, 1, dir_ / "warstwa ąę.tga"));

  // The message must quote the non-ASCII name as given, not a mangled form of it.
  const FileResult missing = project_.Open(dir_ / "brak pliku ó.bin");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("brak pliku ó.bin"), std::string::npos) << missing.message;
  ExpectUnchanged();
}

}  // namespace
}  // namespace qgen
