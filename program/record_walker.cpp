#include "program/record_walker.h"

namespace qgen {

Record RecordView::Decode() const {
  if (!info) return Record{static_cast<uint8_t>(opcode()), {}, {}};
  return DecodeRecordWith(*info, [this](int k) { return byteAt(k); });
}

void Records::iterator::load(int64_t offset) {
  view_.offset = offset;
  if (offset >= static_cast<int64_t>(view_.program.size())) return;
  view_.info = FindOpcode(static_cast<uint8_t>(view_.opcode()));
  view_.length = RecordLengthOf(static_cast<uint8_t>(view_.opcode()),
                                [this](int k) { return view_.byteAt(k); });
}

int64_t CountRecords(std::span<const uint8_t> program) {
  int64_t count = 0;
  for (auto it = Records(program).begin(); it != std::default_sentinel; ++it) ++count;
  return count;
}

}  // namespace qgen
