// Saving over what the user already has. A save changes the file's content
// as a plain overwrite would and nothing else: it follows symbolic links,
// keeps hard links, the owner and the mode, refuses a file the user may not
// write, works for names up to the system's limit, and on any failure leaves
// the file exactly as it was with no temporary beside it.
//
// The tests run as root in CI, and root may write any file. So the cases
// that depend on the kernel's permission checks run in a child process as
// the user nobody (test::InChild), and a file whose mode lets nobody write it
// is refused by the save itself, root included.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

#include "program/file_io.h"
#include "tests/child_process.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

struct stat Lstat(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

mode_t Mode(const fs::path& path) { return Lstat(path).st_mode & 07777; }

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void MakeFile(const fs::path& path, const Bytes& bytes, mode_t mode) {
  test::WriteBytes(path, bytes);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

class FileSave : public ::testing::Test {
 protected:
  // A fresh directory of the given mode for one case.
  fs::path Folder(const std::string& name, mode_t mode = 0755) {
    const fs::path path = dir_ / name;
    fs::create_directory(path);
    ::chmod(path.c_str(), mode);
    return path;
  }
  void SetUp() override { ::chmod(dir_.path().c_str(), 0755); }  // nobody must reach it
  test::TempDir dir_;
};

TEST_F(FileSave, AFileTheUserMayNotWriteIsRefusedAndKept) {
  struct Row {
    const char* name;
    mode_t mode;
    bool asAnotherUser;  // the file stays root's; the check runs as nobody
  };
  const Row rows[] = {
      {"no write permission for anyone, saved by its owner", 0444, false},
      {"no write permission for anyone, executable", 0555, false},
      {"writable by its owner only, saved by another user", 0644, true},
      {"writable by its group only, saved by another user", 0464, true},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.asAnotherUser && ::geteuid() != 0) continue;  // needs a second user
    // The directory lets anyone create files: only the file's own
    // permission stands in the way, as for a plain overwrite.
    const fs::path folder = Folder("case" + std::to_string(index++), 0777);
    const fs::path file = folder / "program.bin";
    MakeFile(file, {1, 2, 3}, row.mode);
    const std::string failure = test::InChild(
        [&]() -> std::string {
          const FileResult r = WriteWholeFile(file, Pattern(100, 9));
          if (r.ok) return "the save succeeded";
          if (!Contains(r.message, "Permission denied") || !Contains(r.message, "program.bin"))
            return "message: " + r.message;
          return {};
        },
        row.asAnotherUser);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(test::ReadBytes(file), (Bytes{1, 2, 3}));
    EXPECT_EQ(Mode(file), row.mode);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"program.bin"});
  }
}

TEST_F(FileSave, AWritableFileInAReadOnlyDirectoryIsRewrittenInPlace) {
  const fs::path folder = Folder("locked");
  const fs::path file = folder / "program.bin";
  MakeFile(file, Pattern(300, 1), 0640);
  ASSERT_EQ(::chown(file.c_str(), test::UnprivilegedUid(), test::UnprivilegedGid()), 0);
  ::chmod(folder.c_str(), 0555);
  const struct stat before = Lstat(file);
  const std::string failure = test::InChild(
      [&]() -> std::string {
        for (const Bytes& bytes : {Pattern(100000, 2), Pattern(10, 3)})
          if (const FileResult r = WriteWholeFile(file, bytes); !r.ok) return r.message;
        return {};
      },
      /*unprivileged=*/true);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(test::ReadBytes(file), Pattern(10, 3));
  const struct stat after = Lstat(file);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"program.bin"});

  // A file that does not exist yet cannot be made there.
  const std::string refused = test::InChild(
      [&]() -> std::string {
        const FileResult r = WriteWholeFile(folder / "new.bin", Bytes{1});
        return !r.ok && Contains(r.message, "Permission denied") ? "" : "new file: " + r.message;
      },
      true);
  EXPECT_EQ(refused, "");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"program.bin"});
}

TEST_F(FileSave, SymbolicLinksAreWrittenThroughAndKept) {
  struct Row {
    const char* name;
    const char* link;  // the link's path in the case's folder
    const char* text;  // what the link says; "@" stands for the folder's absolute path
    bool targetExists;
  };
  const Row rows[] = {
      {"absolute link", "link.bin", "@/files/target.bin", true},
      {"relative link", "link.bin", "files/target.bin", true},
      {"link from another directory", "links/link.bin", "../files/target.bin", true},
      {"dangling link: the target is made", "link.bin", "files/target.bin", false},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = Folder("case" + std::to_string(index++));
    fs::create_directories(folder / "files");
    fs::create_directories(folder / "links");
    const fs::path target = folder / "files" / "target.bin";
    if (row.targetExists) MakeFile(target, {5, 5}, 0604);
    std::string text = row.text;
    if (text[0] == '@') text = folder.string() + text.substr(1);
    const fs::path link = folder / row.link;
    fs::create_symlink(text, link);
    // And a link to that link.
    const fs::path chain = link.parent_path() / "chain.bin";
    fs::create_symlink(link.filename(), chain);

    uint8_t seed = 0;
    for (const fs::path& written : {link, chain}) {
      const Bytes bytes = Pattern(50, ++seed);
      const FileResult r = WriteWholeFile(written, bytes);
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(test::ReadBytes(target), bytes);
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), text);
    }
    EXPECT_EQ(Entries(folder / "files"), std::vector<std::string>{"target.bin"});
    if (row.targetExists) {
      EXPECT_EQ(Mode(target), 0604u);
    }
  }
}

TEST_F(FileSave, HardLinkedNamesAllSeeTheNewContent) {
  const fs::path folder = Folder("linked");
  fs::create_directory(folder / "other");
  MakeFile(folder / "a.bin", Pattern(1000, 1), 0640);
  fs::create_hard_link(folder / "a.bin", folder / "other" / "b.bin");
  for (const Bytes& bytes : {Pattern(5000, 2), Pattern(7, 3)}) {
    const FileResult r = WriteWholeFile(folder / "a.bin", bytes);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(test::ReadBytes(folder / "other" / "b.bin"), bytes);
  }
  ASSERT_TRUE(WriteWholeFile(folder / "other" / "b.bin", Pattern(20, 4)));
  EXPECT_EQ(test::ReadBytes(folder / "a.bin"), Pattern(20, 4));
  EXPECT_EQ(Lstat(folder / "a.bin").st_nlink, 2u);
  EXPECT_EQ(Lstat(folder / "a.bin").st_ino, Lstat(folder / "other" / "b.bin").st_ino);
  EXPECT_EQ(Mode(folder / "a.bin"), 0640u);
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.bin", "other"}));
}

TEST_F(FileSave, NamesUpToTheSystemsLimit) {
  const fs::path folder = Folder("long");
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 16);
  const std::string name = std::string(static_cast<size_t>(limit) - 4, 'n') + ".bin";
  for (const Bytes& bytes : {Pattern(10, 1), Pattern(20, 2)}) {  // made, then replaced
    const FileResult r = WriteWholeFile(folder / name, bytes);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(test::ReadBytes(folder / name), bytes);
  }
  EXPECT_EQ(Entries(folder), std::vector<std::string>{name});

  const FileResult tooLong = WriteWholeFile(folder / ("x" + name), Bytes{1});
  EXPECT_FALSE(tooLong.ok);
  EXPECT_TRUE(Contains(tooLong.message, "File name too long")) << tooLong.message;
  EXPECT_EQ(Entries(folder), std::vector<std::string>{name});
}

TEST_F(FileSave, ModeAndOwnerAreKept) {
  const bool root = ::geteuid() == 0;
  std::vector<mode_t> modes = {0600, 0640, 0755, 0604, 0666};
  if (root) modes.push_back(02750);  // set-group-ID, which only a member of the group may keep
  const fs::path folder = Folder("modes");
  for (mode_t mode : modes) {
    SCOPED_TRACE(mode);
    const fs::path file = folder / ("m" + std::to_string(mode));
    MakeFile(file, {1}, mode);
    // Root gives the file away first; the save must give it back.
    if (root) {
      ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    const struct stat before = Lstat(file);
    ASSERT_TRUE(WriteWholeFile(file, Pattern(30, 1)));
    const struct stat after = Lstat(file);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }

  // A new file gets what a plain create gives: 0666 less the umask.
  const mode_t old = ::umask(027);
  const FileResult made = WriteWholeFile(folder / "new.bin", Bytes{1});
  ::umask(old);
  ASSERT_TRUE(made.ok) << made.message;
  EXPECT_EQ(Mode(folder / "new.bin"), 0640u);
}

TEST_F(FileSave, AnotherUsersFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
  // nobody may write root's file and create files in the folder, but cannot
  // give a new file to root: the save rewrites the file in place instead.
  const fs::path folder = Folder("shared", 0777);
  const fs::path file = folder / "program.bin";
  MakeFile(file, Pattern(100, 1), 0666);
  const struct stat before = Lstat(file);
  const std::string failure = test::InChild(
      [&]() -> std::string {
        const FileResult r = WriteWholeFile(file, Pattern(40, 2));
        return r.ok ? "" : r.message;
      },
      true);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(test::ReadBytes(file), Pattern(40, 2));
  const struct stat after = Lstat(file);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"program.bin"});
}

// A write that fails part way, under a file-size limit: the file holds its
// old bytes again and nothing else is left, whichever way it was written.
TEST_F(FileSave, AFailedWriteLeavesTheOldBytes) {
  struct Row {
    const char* name;
    bool hardLink;
    bool readOnlyFolder;
  };
  const Row rows[] = {
      {"a file replaced through a temporary", false, false},
      {"a hard-linked file rewritten in place", true, false},
      {"a file in a read-only directory rewritten in place", false, true},
  };
  int index = 0;
  const Bytes old = Pattern(1000, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = Folder("case" + std::to_string(index++));
    const fs::path file = folder / "program.bin";
    MakeFile(file, old, 0644);
    if (row.hardLink) fs::create_hard_link(file, folder / "link.bin");
    if (row.readOnlyFolder) {
      ASSERT_EQ(::chown(file.c_str(), test::UnprivilegedUid(), test::UnprivilegedGid()), 0);
      ::chmod(folder.c_str(), 0555);
    }
    const std::vector<std::string> entries = Entries(folder);
    const std::string failure = test::InChild(
        [&]() -> std::string {
          std::signal(SIGXFSZ, SIG_IGN);
          const struct rlimit limit = {4096, 4096};
          if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no file-size limit";
          const FileResult r = WriteWholeFile(file, Pattern(20000, 2));
          if (r.ok) return "the write succeeded";
          return Contains(r.message, "File too large") ? "" : "message: " + r.message;
        },
        row.readOnlyFolder);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(test::ReadBytes(file), old);
    EXPECT_EQ(Entries(folder), entries);
    if (row.hardLink) {
      EXPECT_EQ(test::ReadBytes(folder / "link.bin"), old);
    }
  }
}

TEST_F(FileSave, AFullDiskDuringAnInPlaceWriteLeavesTheOldBytes) {
  const fs::path small = Folder("small");
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{small};
  MakeFile(small / "a.bin", Pattern(3000, 1), 0644);
  fs::create_hard_link(small / "a.bin", small / "b.bin");
  const FileResult r = WriteWholeFile(small / "a.bin", Pattern(40000, 2));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(Contains(r.message, "No space left on device")) << r.message;
  EXPECT_EQ(test::ReadBytes(small / "b.bin"), Pattern(3000, 1));
  EXPECT_EQ(Entries(small), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST_F(FileSave, CheckWritableAnswersAsTheWriteWould) {
  const fs::path folder = Folder("check");
  MakeFile(folder / "read_only.bin", {1}, 0444);
  MakeFile(folder / "writable.bin", {1}, 0644);
  fs::create_directory(folder / "dir.tga");
  struct Row {
    const char* name;
    fs::path path;
    const char* says;  // nullptr: allowed
  };
  const Row rows[] = {
      {"writable file", folder / "writable.bin", nullptr},
      {"new file", folder / "new.bin", nullptr},
      {"read-only file", folder / "read_only.bin", "Permission denied"},
      {"directory", folder / "dir.tga", "it is a directory"},
      {"missing directory", folder / "none" / "new.bin", "No such file or directory"},
      {"device", "/dev/null", nullptr},
  };
  for (const Row& row : rows) {
    const FileResult r = CheckWritable(row.path);
    EXPECT_EQ(r.ok, row.says == nullptr) << row.name << ": " << r.message;
    if (row.says) {
      EXPECT_TRUE(Contains(r.message, row.says)) << row.name << ": " << r.message;
    }
  }
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"dir.tga", "read_only.bin", "writable.bin"}));
}

}  // namespace
}  // namespace qgen
