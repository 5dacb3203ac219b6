#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qgen {

// Outcome of a file operation. On failure `message` names the file and the
// cause; on success it may carry a note for the user.
struct FileResult {
  bool ok = true;
  std::string message;

  explicit operator bool() const { return ok; }
  static FileResult Failure(std::string message) { return {false, std::move(message)}; }
  static FileResult Success(std::string note = {}) { return {true, std::move(note)}; }
};

// The largest program the generator and the player open. Programs are a few
// kilobytes (a 64 KiB one can already take an hour to replay); anything near
// this size is not a program.
inline constexpr int64_t kMaxProgramSize = int64_t{64} << 20;

// Reads the whole file into `bytes`; `bytes` is untouched on failure. A file
// of more than `limit` bytes is refused, a regular file by its size before
// anything is read, a pipe or device once more than `limit` bytes have come;
// at most `limit` + 1 bytes are ever held.
FileResult ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                         int64_t limit = kMaxProgramSize);

// Writes `bytes` as the new content of the file at `path`, as a plain
// overwrite would but without ever leaving a half-written file: on failure
// the file at the path is exactly as it was and no temporary is left.
// - A symbolic link is followed: its target is written, the link stays.
// - An existing file the user may not write is refused. A file whose mode
//   lets nobody write it counts as read-only even for root.
// - A regular file is written to a temporary beside it (a short fixed name,
//   so any name up to the system's limit works), given the old file's owner
//   and exact mode, synced and renamed over it.
// - The file is written in place instead when renaming would change what the
//   user has: it has more than one hard link, the directory does not let us
//   create the temporary, or the owner or mode cannot be carried over. The old
//   bytes are kept until the new ones are written and synced, and put back if
//   the write fails.
// - A device or pipe is written directly.
FileResult WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Whether WriteWholeFile would be allowed to write the file at `path`, as far
// as permissions and the kind of file go; writes nothing. For checking every
// output before long work (it cannot foresee a full disk).
FileResult CheckWritable(const std::filesystem::path& path);

}  // namespace qgen
