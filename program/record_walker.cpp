/*
 * Fills RecordView values from the opcode table: LoadView sets where a record starts, which
 * operation its first byte names and how long it is. The Records iterator and RecordAt both go
 * through LoadView, so a walk and a direct lookup agree.
 */
#include "program/record_walker.h"

namespace qgen {

Record RecordView::Decode() const {
  // An unknown byte has no table entry to decode with, so it becomes a record of that opcode with
  // no operands.
  if (!info) return Record{static_cast<uint8_t>(opcode()), {}, {}};
  return DecodeRecordWith(*info, [this](int k) { return byteAt(k); });
}

namespace {

void LoadView(RecordView& view, int64_t offset) {
  view.offset = offset;
  // At or past the end the view only marks the end; info and length keep their old values, and the
  // sentinel test looks only at the offset.
  if (offset >= static_cast<int64_t>(view.program.size())) return;
  view.info = FindOpcode(static_cast<uint8_t>(view.opcode()));
  // The length is read through byteAt, so a length field that lies past the program's end reads as
  // zero.
  view.length = RecordLengthOf(static_cast<uint8_t>(view.opcode()), [&view](int k) { return view.byteAt(k); });
}

}  // namespace

void Records::iterator::load(int64_t offset) { LoadView(view_, offset); }

RecordView RecordAt(std::span<const uint8_t> program, int64_t offset) {
  RecordView view;
  view.program = program;
  LoadView(view, offset);
  return view;
}

int64_t CountRecords(std::span<const uint8_t> program) {
  int64_t count = 0;
  for (auto it = Records(program).begin(); it != std::default_sentinel; ++it) ++count;
  return count;
}

}  // namespace qgen
