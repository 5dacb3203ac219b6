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

// Reads the whole file into `bytes`; `bytes` is untouched on failure.
FileResult ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

// Writes `bytes` as the new content of the file at path. A regular file is
// written to a temporary file beside it and renamed over it, so on failure
// whatever stood at the path is left as it was.
FileResult WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace qgen
