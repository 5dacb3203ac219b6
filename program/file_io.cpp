#include "program/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qgen {
namespace {

// Programs are small; anything larger is not one of ours and would only
// exhaust memory.
constexpr int64_t kMaxFileSize = int64_t{1} << 30;

std::string Quote(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

FileResult ReadError(const std::filesystem::path& path, const std::string& cause) {
  return FileResult::Failure("Cannot read " + Quote(path) + ": " + cause);
}

FileResult WriteError(const std::filesystem::path& path, const std::string& cause) {
  return FileResult::Failure("Cannot write " + Quote(path) + ": " + cause);
}

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports whether the close succeeded (it can report a
  // delayed write error).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

FileResult ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ReadError(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ReadError(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return ReadError(path, "it is a directory");
  const bool regular = S_ISREG(st.st_mode);
  if (regular && st.st_size > kMaxFileSize) return ReadError(path, "the file is too large");

  std::vector<uint8_t> data;
  data.reserve(regular ? static_cast<size_t>(st.st_size) : 0);
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadError(path, std::strerror(errno));
    }
    if (n == 0) break;
    data.insert(data.end(), chunk, chunk + n);
    if (static_cast<int64_t>(data.size()) > kMaxFileSize)
      return ReadError(path, "the file is too large");
  }
  if (regular && static_cast<int64_t>(data.size()) != st.st_size)
    return ReadError(path, "the file changed size while it was read");
  bytes = std::move(data);
  return FileResult::Success();
}

FileResult WriteWholeFile(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
  std::error_code ec;
  // Write through a symbolic link to the file it names.
  std::filesystem::path path = target;
  if (std::filesystem::is_symlink(target, ec)) {
    path = std::filesystem::weakly_canonical(target, ec);
    if (ec) return WriteError(target, ec.message());
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return WriteError(target, "it is a directory");

  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe cannot be replaced by renaming; write to it directly.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) return WriteError(target, std::strerror(errno));
    if (!WriteAll(fd.get(), bytes) || !fd.close()) return WriteError(target, std::strerror(errno));
    return FileResult::Success();
  }

  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  FileDescriptor fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return WriteError(target, std::strerror(errno));
  auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return WriteError(target, std::strerror(error));
  };
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (!WriteAll(fd.get(), bytes)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (!fd.close()) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return FileResult::Success();
}

}  // namespace qgen
