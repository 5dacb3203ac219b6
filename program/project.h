#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "object/object_store.h"
#include "program/engine.h"
#include "program/file_io.h"

namespace qgen {

// The project commands (new, undo, save, open, and committing a record) and
// the two counters the main window shows: the stream's length in bytes and
// its number of commands. No user interface: callers ask their questions
// and show the results.
//
// The commands that replay (Undo, Load, Open) take an optional stop flag.
// When it stops them they return ReplayEnd::Stopped with the project
// part-way; a caller that lets the user stop a command takes a Checkpoint
// first and restores it then.
class Project {
 public:
  explicit Project(Engine& engine) : engine_(engine) {}

  Engine& engine() { return engine_; }
  int64_t byteCount() const { return bytes_; }
  int64_t commandCount() const { return commands_; }
  // For the program editor, which changes the stream by itself and sets the
  // counters after every step.
  void setCounters(int64_t bytes, int64_t commands) {
    bytes_ = bytes;
    commands_ = commands;
  }

  // Empties the stream and clears all layers. Objects are left alone.
  void New();
  // Drops exactly the last record, clears all layers and replays the rest.
  ReplayEnd Undo(const ProgressCallback& progress = {}, const std::atomic<bool>* stop = nullptr);
  // Writes the stream's bytes. Nothing changes on failure.
  FileResult Save(const std::filesystem::path& path) const;
  // Reads a program and replays it. An empty file changes nothing; a file
  // that cannot be read changes nothing and says why.
  FileResult Open(const std::filesystem::path& path, const ProgressCallback& progress = {});
  // The reading half of Open: a file that cannot be read says why; an empty
  // one succeeds with a note and no bytes.
  static FileResult ReadProgram(const std::filesystem::path& path, std::vector<uint8_t>& program);
  // Replaces the stream by `program` and replays it, as Open does after
  // reading the file. An empty program changes nothing.
  ReplayEnd Load(std::span<const uint8_t> program, const ProgressCallback& progress = {},
                 const std::atomic<bool>* stop = nullptr);

  // Appends the record and runs it on the live layers.
  void Commit(const Record& record);

  // Everything the replaying commands change: the stream, every layer, the
  // objects and the counters.
  struct Checkpoint {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> layers;  // every plane of every layer, in order
    ObjectStore objects;
    uint16_t currentObject = 0;
    int64_t bytes = 0;
    int64_t commands = 0;
  };
  Checkpoint TakeCheckpoint() const;
  void Restore(const Checkpoint& saved);

 private:
  Engine& engine_;
  int64_t bytes_ = 0;
  int64_t commands_ = 0;
};

}  // namespace qgen
