#pragma once

#include <cstdint>
#include <iterator>
#include <span>

#include "program/opcodes.h"

namespace qgen {

// One record of a program as it lies in the bytes: where it starts, how long
// its opcode and length field say it is, and whether the program ends before
// it does. Bytes past the end of the program read as zero, as replay reads
// them.
struct RecordView {
  std::span<const uint8_t> program;
  int64_t offset = 0;
  int64_t length = 1;
  const OpcodeInfo* info = nullptr;  // nullptr for a byte that is no operation

  uint8_t opcode() const { return byteAt(0); }
  int64_t end() const { return offset + length; }
  bool cutShort() const { return end() > static_cast<int64_t>(program.size()); }
  // Bytes of the record the program holds (all of them unless cut short).
  int64_t presentLength() const {
    return cutShort() ? static_cast<int64_t>(program.size()) - offset : length;
  }
  int byteAt(int64_t k) const {
    const uint64_t i = static_cast<uint64_t>(offset + k);
    return i < program.size() ? program[i] : 0;
  }
  // The operation's operands; a record of an unknown byte decodes to that
  // opcode with no operands.
  Record Decode() const;
};

// The records of a program from its first byte to its end, in order: every
// walk over a program (replay, undo, counting, listing) goes through this.
//   for (const RecordView& r : Records(bytes)) ...
class Records {
 public:
  explicit Records(std::span<const uint8_t> program) : program_(program) {}

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = RecordView;
    using difference_type = std::ptrdiff_t;
    using pointer = const RecordView*;
    using reference = const RecordView&;

    iterator() = default;
    explicit iterator(std::span<const uint8_t> program) { view_.program = program; load(0); }
    const RecordView& operator*() const { return view_; }
    const RecordView* operator->() const { return &view_; }
    iterator& operator++() {
      load(view_.end());
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const {
      return view_.offset >= static_cast<int64_t>(view_.program.size());
    }

   private:
    void load(int64_t offset);
    RecordView view_;
  };

  iterator begin() const { return iterator(program_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  std::span<const uint8_t> program_;
};

// The record that starts at `offset` (which must be a record boundary below
// the program's size).
RecordView RecordAt(std::span<const uint8_t> program, int64_t offset);

// Number of records, unknown one-byte records and a record cut short included.
int64_t CountRecords(std::span<const uint8_t> program);

}  // namespace qgen
