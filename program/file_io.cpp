#include "program/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "program/quote.h"

namespace qgen {
namespace {

// A file rewritten in place is held in memory meanwhile, so that it can be
// put back; larger files are not ours to rewrite.
constexpr int64_t kMaxInPlaceSize = int64_t{1} << 30;

std::string Quote(const std::filesystem::path& path) { return QuotePath(path.string()); }

std::string SizeText(int64_t bytes) {
  if (bytes % (int64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes % (int64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (int64_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

FileResult ReadError(const std::filesystem::path& path, const std::string& cause) {
  return FileResult::Failure("Cannot read " + Quote(path) + ": " + cause);
}

FileResult WriteError(const std::filesystem::path& path, const std::string& cause) {
  return FileResult::Failure("Cannot write " + Quote(path) + ": " + cause);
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

// Makes the file's content exactly `bytes` and syncs it.
bool Overwrite(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

// Reads up to `limit` + 1 bytes, so that the caller can tell a file over the
// limit; grows the buffer only as bytes arrive, from room for `expected`.
bool ReadUpTo(int fd, int64_t limit, int64_t expected, std::vector<uint8_t>& data) {
  const size_t most = static_cast<size_t>(limit) + 1;
  const size_t first = std::max<size_t>(static_cast<size_t>(expected) + 1, 65536);
  size_t size = 0;
  while (size < most) {
    if (data.size() == size) data.resize(std::min(most, std::max(size * 2, first)));
    const ssize_t n = ::read(fd, data.data() + size, data.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  data.resize(size);
  return true;
}

// The path a write through `path` reaches: symbolic links followed to the
// last target, which need not exist yet.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path, int& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      error = errno;
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
      if (n < 0) {
        error = errno;
        return std::nullopt;
      }
      if (static_cast<size_t>(n) < target.size()) {
        target.resize(static_cast<size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    const std::filesystem::path next(target);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  error = ELOOP;
  return std::nullopt;
}

// Creates a new file with a short random name in `dir`. The name is short so
// that a target whose own name is near the system's limit still gets one.
int CreateTemporary(const std::filesystem::path& dir, mode_t mode, std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t random[8] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    std::string leaf = ".qgen-";
    for (uint8_t r : random) leaf += kLetters[r % (sizeof kLetters - 1)];
    name = (dir / leaf).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Whether the user may write the existing file `file`, as a plain overwrite
// would decide. A privileged process (root) passes every permission check,
// but a file whose mode lets nobody write it was made read-only on purpose:
// a save refuses it too, and the user changes its mode first if it must go.
FileResult CheckPermission(const std::filesystem::path& target, const std::filesystem::path& file,
                           const struct stat& st) {
  if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
    return WriteError(target, std::strerror(errno));
  if ((st.st_mode & 0222) == 0)
    return WriteError(target, std::string(std::strerror(EACCES)) + " (the file is read-only)");
  return FileResult::Success();
}

// Gives the temporary the old file's owner, group and mode. Fails when the
// system does not let us (an ordinary user cannot give a file away, nor
// always keep its group or set-group-ID bit).
bool TakeOver(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
    return false;
  if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &now) != 0) return false;
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid && (now.st_mode & 07777) == (old.st_mode & 07777);
}

void SyncDirectory(const std::filesystem::path& dir) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// Rewrites the existing regular file `file` in place, keeping its inode and
// with it every link, its owner, mode and attributes. The old bytes are held
// until the new ones are written and synced, and put back if that fails.
FileResult WriteInPlace(const std::filesystem::path& target, const std::filesystem::path& file,
                        std::span<const uint8_t> bytes) {
  FileDescriptor fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == EACCES && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
      return WriteError(target, std::string(std::strerror(error)) +
                                    " (it must be rewritten in place, and it cannot be read to keep "
                                    "its old content meanwhile)");
    return WriteError(target, std::strerror(error));
  }
  const auto tooLarge = [&] {
    return WriteError(target, "it must be rewritten in place, and it is larger than " + SizeText(kMaxInPlaceSize));
  };
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return WriteError(target, std::strerror(errno));
  if (st.st_size > kMaxInPlaceSize) return tooLarge();
  std::vector<uint8_t> old;
  if (!ReadUpTo(fd.get(), kMaxInPlaceSize, st.st_size, old)) return WriteError(target, std::strerror(errno));
  if (static_cast<int64_t>(old.size()) > kMaxInPlaceSize) return tooLarge();
  if (Overwrite(fd.get(), bytes)) return FileResult::Success();
  const int error = errno;
  if (Overwrite(fd.get(), old)) return WriteError(target, std::strerror(error));
  return WriteError(target, std::string(std::strerror(error)) + "; its old content could not be put back (" +
                                std::strerror(errno) + ")");
}

// Writes a new file, or a regular file that is replaced whole, through a
// temporary beside it that is renamed over it.
FileResult WriteByRenaming(const std::filesystem::path& target, const std::filesystem::path& file,
                           const struct stat* old, std::span<const uint8_t> bytes) {
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : ".";
  std::string temp;
  // A new file gets the mode a plain create would: 0666 less the umask
  // (or the directory's default ACL), applied by the system.
  FileDescriptor fd(CreateTemporary(dir, old ? 0600 : 0666, temp));
  if (fd.get() < 0) {
    const int error = errno;
    if (old && (error == EACCES || error == EPERM)) return WriteInPlace(target, file, bytes);
    return WriteError(target, std::strerror(error));
  }
  if (old && !TakeOver(fd.get(), *old)) {
    ::unlink(temp.c_str());
    return WriteInPlace(target, file, bytes);
  }
  const auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return WriteError(target, std::strerror(error));
  };
  if (!WriteAll(fd.get(), bytes)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (!fd.close()) return fail(errno);
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(errno);
  SyncDirectory(dir);
  return FileResult::Success();
}

FileResult WriteToDevice(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
  FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (fd.get() < 0) return WriteError(target, std::strerror(errno));
  if (!WriteAll(fd.get(), bytes) || !fd.close()) return WriteError(target, std::strerror(errno));
  return FileResult::Success();
}

}  // namespace

FileResult ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, int64_t limit) {
  const std::string tooLarge = "it is larger than the limit of " + SizeText(limit);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return ReadError(path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ReadError(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return ReadError(path, "it is a directory");
  const bool regular = S_ISREG(st.st_mode);
  if (regular && st.st_size > limit) return ReadError(path, tooLarge);

  std::vector<uint8_t> data;
  if (!ReadUpTo(fd.get(), limit, regular ? st.st_size : 0, data)) return ReadError(path, std::strerror(errno));
  if (static_cast<int64_t>(data.size()) > limit) return ReadError(path, tooLarge);
  if (regular && static_cast<int64_t>(data.size()) != st.st_size)
    return ReadError(path, "the file changed size while it was read");
  bytes = std::move(data);
  return FileResult::Success();
}

FileResult CheckWritable(const std::filesystem::path& target) {
  struct stat st {};
  int error = 0;
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return WriteError(target, std::strerror(errno));
    const auto file = FollowLinks(target, error);
    if (!file) return WriteError(target, std::strerror(error));
    const std::filesystem::path dir = file->has_parent_path() ? file->parent_path() : ".";
    if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
      return WriteError(target, std::strerror(errno));
    return FileResult::Success();
  }
  if (S_ISDIR(st.st_mode)) return WriteError(target, "it is a directory");
  if (!S_ISREG(st.st_mode)) {
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
      return WriteError(target, std::strerror(errno));
    return FileResult::Success();
  }
  return CheckPermission(target, target, st);
}

FileResult WriteWholeFile(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return WriteError(target, std::strerror(errno));
    // A new file, or the missing target of a symbolic link.
    int error = 0;
    const auto file = FollowLinks(target, error);
    if (!file) return WriteError(target, std::strerror(error));
    return WriteByRenaming(target, *file, nullptr, bytes);
  }
  if (S_ISDIR(st.st_mode)) return WriteError(target, "it is a directory");
  // A device or pipe cannot be replaced by renaming; write to it directly.
  if (!S_ISREG(st.st_mode)) return WriteToDevice(target, bytes);

  int error = 0;
  const auto followed = FollowLinks(target, error);
  if (!followed) return WriteError(target, std::strerror(error));
  struct stat reached {};
  const bool samePath = ::lstat(followed->c_str(), &reached) == 0 && reached.st_dev == st.st_dev &&
                        reached.st_ino == st.st_ino;
  // A link that names no path of its own (/dev/stdout of a process whose
  // output is a deleted file) can only be written through.
  const std::filesystem::path file = samePath ? *followed : target;
  if (FileResult allowed = CheckPermission(target, file, st); !allowed) return allowed;
  if (!samePath) return WriteInPlace(target, file, bytes);
  // Renaming would split the links.
  if (st.st_nlink > 1) return WriteInPlace(target, file, bytes);
  return WriteByRenaming(target, file, &st, bytes);
}

}  // namespace qgen
