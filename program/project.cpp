#include "program/project.h"

#include "program/record_walker.h"

namespace qgen {

void Project::New() {
  engine_.stream.clear();
  commands_ = 0;
  bytes_ = 0;
  engine_.ClearAllLayers();
}

void Project::Undo(const ProgressCallback& progress) {
  CommandStream& stream = engine_.stream;
  int64_t start = 0, end = 0;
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
  engine_.replay(progress);
  if (commands_ > 0) {
    --commands_;
    bytes_ = stream.length();
  }
}

FileResult Project::Save(const std::filesystem::path& path) const {
  return WriteWholeFile(path, engine_.stream.bytes());
}

FileResult Project::Open(const std::filesystem::path& path, const ProgressCallback& progress) {
  std::vector<uint8_t> program;
  if (FileResult read = ReadWholeFile(path, program); !read) return read;
  if (program.empty())
    return FileResult::Success("\"" + path.string() + "\" is empty; nothing was opened.");
  Load(program, progress);
  return FileResult::Success();
}

void Project::Load(std::span<const uint8_t> program, const ProgressCallback& progress) {
  if (program.empty()) return;
  // Everything past the program is zeroed, so a record cut short at the end
  // reads its missing bytes as 0 whatever was open before.
  engine_.stream.assign(program);
  engine_.ClearAllLayers();
  engine_.replay(progress);
  commands_ = CountRecords(engine_.stream.bytes());
  bytes_ = engine_.stream.length();
}

void Project::Commit(const Record& record) {
  engine_.stream.append(EncodeRecord(record));
  engine_.Execute(record);
  ++commands_;
  bytes_ = engine_.stream.length();
}

}  // namespace qgen
