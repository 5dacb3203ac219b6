/*
 * Keeps the project's command stream, its record and byte counters and the engine's layers and
 * objects in step. New empties everything. Undo drops the last record, then replays the rest onto
 * cleared layers. Load replaces the stream and replays it. Commit appends one record and runs it
 * alone. Undo and Load update the counters only once their replay finishes. Checkpoints copy the
 * stream, every layer plane, the objects and the counters, and Restore puts them back.
 */
#include "program/project.h"

#include <cstring>

#include "program/record_walker.h"

namespace qgen {

void Project::New() {
  engine_.stream.clear();
  commands_ = 0;
  bytes_ = 0;
  engine_.ClearAllLayers();
}

ReplayEnd Project::Undo(const ProgressCallback& progress, const std::atomic<bool>* stop) {
  CommandStream& stream = engine_.stream;
  int64_t start = 0, end = 0;
  // The walk leaves start and end at the last record's extent; on an empty stream both stay 0, so
  // nothing is dropped and only the replay runs.
  for (const RecordView& record : Records(stream.bytes())) {
    start = record.offset;
    end = record.end();
  }
  // The record may have been cut short: make sure its whole extent exists
  // before zeroing it.
  if (end > 0) stream.at(end - 1);
  stream.setLength(end);
  stream.truncate(start);
  engine_.ClearAllLayers();
  if (engine_.replay(progress, stop) == ReplayEnd::Stopped) return ReplayEnd::Stopped;
  // Reached only after a finished replay; at zero commands the counter stays at zero.
  if (commands_ > 0) {
    --commands_;
    bytes_ = stream.length();
  }
  return ReplayEnd::Finished;
}

FileResult Project::Save(const std::filesystem::path& path) const {
  return WriteWholeFile(path, engine_.stream.bytes());
}

FileResult Project::ReadProgram(const std::filesystem::path& path, std::vector<uint8_t>& program) {
  if (FileResult read = ReadWholeFile(path, program); !read) return read;
  if (program.empty()) {
    // Appended piece by piece: gcc 12's -O3 warns falsely about the
    // overlap of a literal + string + literal expression.
    std::string note = "\"";
    note += path.string();
    note += "\" is empty; nothing was opened.";
    return FileResult::Success(std::move(note));
  }
  return FileResult::Success();
}

FileResult Project::Open(const std::filesystem::path& path, const ProgressCallback& progress) {
  std::vector<uint8_t> program;
  FileResult read = ReadProgram(path, program);
  if (read && !program.empty()) Load(program, progress);
  return read;
}

ReplayEnd Project::Load(std::span<const uint8_t> program, const ProgressCallback& progress,
                       const std::atomic<bool>* stop) {
  if (program.empty()) return ReplayEnd::Finished;
  // Everything past the program is zeroed, so a record cut short at the end
  // reads its missing bytes as 0 whatever was open before.
  engine_.stream.assign(program);
  engine_.ClearAllLayers();
  if (engine_.replay(progress, stop) == ReplayEnd::Stopped) return ReplayEnd::Stopped;
  // Counted from the stream as assigned, so a record cut short at the end counts too.
  commands_ = CountRecords(engine_.stream.bytes());
  bytes_ = engine_.stream.length();
  return ReplayEnd::Finished;
}

void Project::Commit(const Record& record) {
  engine_.stream.append(EncodeRecord(record));
  // Runs on the live layers as they stand, with no replay, so they must already match the stream
  // before it.
  engine_.Execute(record);
  ++commands_;
  bytes_ = engine_.stream.length();
}

Project::Checkpoint Project::TakeCheckpoint() const {
  Checkpoint saved;
  const auto stream = engine_.stream.bytes();
  saved.stream.assign(stream.begin(), stream.end());
  const LayerSet& layers = engine_.layers;
  // Bytes in one channel of one layer; the copy is laid out layer by layer, four channels each,
  // e.g. 256x256 layers: 65536 * 4 * 64 = 16 MiB for 64 layers.
  const size_t plane = static_cast<size_t>(layers.width()) * static_cast<size_t>(layers.height());
  saved.layers.resize(plane * 4 * static_cast<size_t>(layers.layerCount()));
  uint8_t* to = saved.layers.data();
  for (int n = 0; n < layers.layerCount(); ++n)
    for (int c = 0; c < 4; ++c, to += plane) std::memcpy(to, layers.plane(n, c), plane);
  saved.objects = engine_.objects;
  saved.currentObject = engine_.currentObject;
  saved.bytes = bytes_;
  saved.commands = commands_;
  return saved;
}

void Project::Restore(const Checkpoint& saved) {
  engine_.stream.assign(saved.stream);
  LayerSet& layers = engine_.layers;
  const size_t plane = static_cast<size_t>(layers.width()) * static_cast<size_t>(layers.height());
  // Reads in the same layer-then-channel order TakeCheckpoint wrote, so the layers must have the
  // size and count they had then.
  const uint8_t* from = saved.layers.data();
  for (int n = 0; n < layers.layerCount(); ++n)
    for (int c = 0; c < 4; ++c, from += plane) std::memcpy(layers.plane(n, c), from, plane);
  engine_.objects = saved.objects;
  engine_.currentObject = saved.currentObject;
  bytes_ = saved.bytes;
  commands_ = saved.commands;
}

}  // namespace qgen
