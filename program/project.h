#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "program/engine.h"
#include "program/file_io.h"

namespace qgen {

// The project commands (new, undo, save, open, and committing a record) and
// the two counters the main window shows: the stream's length in bytes and
// its number of commands. No user interface: callers ask their questions
// and show the results.
class Project {
 public:
  explicit Project(Engine& engine) : engine_(engine) {}

  Engine& engine() { return engine_; }
  int64_t byteCount() const { return bytes_; }
  int64_t commandCount() const { return commands_; }

  // Empties the stream and clears all layers. Objects are left alone.
  void New();
  // Drops exactly the last record, clears all layers and replays the rest.
  void Undo(const ProgressCallback& progress = {});
  // Writes the stream's bytes. Nothing changes on failure.
  FileResult Save(const std::filesystem::path& path) const;
  // Reads a program and replays it. An empty file changes nothing; a file
  // that cannot be read changes nothing and says why.
  FileResult Open(const std::filesystem::path& path, const ProgressCallback& progress = {});
  // Replaces the stream by `program` and replays it, as Open does after
  // reading the file. An empty program changes nothing.
  void Load(std::span<const uint8_t> program, const ProgressCallback& progress = {});

  // Appends the record and runs it on the live layers.
  void Commit(const Record& record);

 private:
  Engine& engine_;
  int64_t bytes_ = 0;
  int64_t commands_ = 0;
};

}  // namespace qgen
