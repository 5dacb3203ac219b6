// Opens arbitrary bytes as a program in the program editor and applies the
// changes the input describes after it (edits, deletes, moves, inserts,
// undo, redo, stopped replays, step-through, a small budget, programs taken
// as too large to follow record by record), then checks
// the layers and the stream against a full replay. A crash, a sanitizer
// report, a hang or a difference is a bug.
//
// Input: one byte n, then a program of n bytes (less if the input ends),
// then changes of four bytes each: what, row, operand, value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "program/program_editor.h"
#include "program/record_walker.h"

namespace {

using qgen::Engine;
using qgen::ProgramEditor;
using qgen::Record;
using qgen::ReplayEnd;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  std::span<const uint8_t> Take(size_t n) {
    n = std::min(n, size_ - at_);
    const std::span<const uint8_t> taken(data_ + at_, n);
    at_ += n;
    return taken;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A record of any operation with operand `which` set to `value` and the
// others from the row it replaces, or zero.
Record Varied(const ProgramEditor& editor, int64_t row, uint8_t opcode, uint8_t which, uint8_t value) {
  Record record;
  if (row >= 0 && row < editor.rowCount() && editor.row(row).known) record = editor.DecodeRow(row);
  if (!qgen::FindOpcode(record.opcode)) record.opcode = opcode;
  const qgen::OpcodeInfo& info = *qgen::FindOpcode(record.opcode);
  const size_t i = which % info.operands.size();
  if (info.operands[i].kind == qgen::OperandKind::Text) {
    record.text.assign(value % 8, static_cast<char>(value));
    record.args[i] = static_cast<int32_t>(record.text.size());
  } else {
    record.args[i] = value;
  }
  return record;
}

bool SameLayers(const qgen::LayerSet& a, const qgen::LayerSet& b) {
  const size_t plane = static_cast<size_t>(a.width()) * a.height();
  for (int n = 0; n < a.layerCount(); ++n)
    for (int c = 0; c < 4; ++c)
      if (std::memcmp(a.plane(n, c), b.plane(n, c), plane) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto engine = std::make_unique<Engine>();
  static auto full = std::make_unique<Engine>();
  static qgen::Layer out = [] {
    qgen::Layer layer;
    qgen::AllocateLayer(layer, 256, 256);
    return layer;
  }();
  Input input(data, size);
  const std::span<const uint8_t> program = input.Take(input.Next());

  qgen::Project project(*engine);
  project.New();
  ProgramEditor editor(project);
  editor.Load(program);
  editor.Replay();
  while (!input.empty()) {
    const uint8_t what = input.Next();
    const int64_t rows = editor.rowCount();
    const int64_t row = rows ? input.Next() % rows : 0;
    const uint8_t which = input.Next(), value = input.Next();
    const uint8_t opcode = static_cast<uint8_t>(1 + value % 26);
    switch (what % 15) {
      case 0: editor.Replace(row, Varied(editor, row, opcode, which, value)); break;
      case 1: {
        const int64_t gone[] = {row, which % (rows + 1)};
        editor.Delete(gone);
        break;
      }
      case 2: editor.MoveUp(row); break;
      case 3: editor.MoveDown(row); break;
      case 4: editor.Duplicate(row); break;
      case 5: editor.InsertAfter(row - 1, Varied(editor, -1, opcode, which, value)); break;
      case 6: editor.Append(Varied(editor, -1, opcode, which, value)); break;
      case 7: editor.Undo(); break;
      case 8: editor.Redo(); break;
      case 9: {
        // A replay stopped after `value % 4` records.
        std::atomic<bool> stop{value % 4 == 0};
        int left = value % 4;
        editor.Replay([&](int32_t) { stop = --left <= 0; }, &stop);
        break;
      }
      case 10:
        if (!editor.CopyLayerAfter(row, which % 64, out)) editor.ComputeLayerAfter(row, which % 64, out);
        break;
      case 11: editor.ComputeEditedLayer(row, Varied(editor, row, opcode, which, value), out); break;
      case 12: editor.setMemoryBudget(int64_t{value % 8} * 256 * 256 * 4); break;
      case 13: editor.LayersChangedOutside(uint64_t{1} << (which % 64)); break;
      case 14: editor.setTrackedRecordLimitForTesting(1 + value % 16); break;
    }
    if (what & 0x80) editor.Replay();
  }
  if (editor.Replay() != ReplayEnd::Finished) __builtin_trap();

  full->stream.assign(editor.bytes());
  full->ClearAllLayers();
  full->replay();
  const auto a = editor.bytes(), b = full->stream.bytes();
  if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) __builtin_trap();
  if (!SameLayers(engine->layers, full->layers)) __builtin_trap();
  if (project.commandCount() != qgen::CountRecords(a) || project.byteCount() != static_cast<int64_t>(a.size()))
    __builtin_trap();
  return 0;
}
