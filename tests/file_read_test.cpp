// Reading a program never holds more than the limit: a regular file over it
// is refused by its size, a stream (pipe, device) as soon as more than the
// limit has come, and the message names the limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "program/file_io.h"
#include "tests/test_support.h"

namespace qgen {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Writes `size` bytes into a named pipe from another thread while it is read.
class PipeWriter {
 public:
  PipeWriter(const fs::path& fifo, size_t size) {
    std::signal(SIGPIPE, SIG_IGN);  // the reader stops early on purpose
    thread_ = std::thread([fifo, size] {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      const std::vector<uint8_t> chunk(65536, 7);
      for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, chunk.data(), std::min(chunk.size(), size - done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    });
  }
  ~PipeWriter() { thread_.join(); }

 private:
  std::thread thread_;
};

TEST(FileRead, AFileOverTheLimitIsRefused) {
  test::TempDir dir;
  const auto fifo = dir / "stream";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* name;
    size_t size;
    bool stream;
    bool accepted;
  };
  const Row rows[] = {
      {"file at the limit", 1000, false, true},
      {"file over the limit", 1001, false, false},
      {"stream at the limit", 1000, true, true},
      {"stream over the limit", 300000, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::path path = fifo;
    std::optional<PipeWriter> writer;
    if (row.stream) {
      writer.emplace(fifo, row.size);
    } else {
      path = dir / "file.bin";
      test::WriteBytes(path, std::vector<uint8_t>(row.size, 7));
    }
    std::vector<uint8_t> bytes = {1, 2, 3};
    const FileResult r = ReadWholeFile(path, bytes, 1000);
    EXPECT_EQ(r.ok, row.accepted) << r.message;
    if (row.accepted) {
      EXPECT_EQ(bytes, std::vector<uint8_t>(row.size, 7));
    } else {
      EXPECT_TRUE(Contains(r.message, "larger than the limit of 1000 bytes")) << r.message;
      EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    }
  }
}

TEST(FileRead, ProgramsAreLimitedTo64MiB) {
  test::TempDir dir;
  // A sparse file just over the limit: refused by its size, nothing read.
  const auto big = dir / "big.bin";
  test::WriteBytes(big, {});
  ASSERT_EQ(::truncate(big.c_str(), kMaxProgramSize + 1), 0);
  for (const fs::path& path : {big, fs::path("/dev/zero")}) {
    std::vector<uint8_t> bytes;
    const FileResult r = ReadWholeFile(path, bytes);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_TRUE(Contains(r.message, "larger than the limit of 64 MiB")) << r.message;
    EXPECT_TRUE(bytes.empty());
  }
}

}  // namespace
}  // namespace qgen
