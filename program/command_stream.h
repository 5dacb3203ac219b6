#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace qgen {

// The recorded program: a growable byte buffer of back-to-back records. The
// capacity starts at 5 and only ever doubles; new bytes are zero, and the
// operations that shorten the stream zero what they drop, so the bytes past
// the length are zero.
class CommandStream {
 public:
  static constexpr int64_t kInitialCapacity = 5;

  CommandStream();

  int64_t length() const { return length_; }
  int64_t capacity() const { return capacity_; }
  std::span<const uint8_t> bytes() const { return {data_.get(), static_cast<size_t>(length_)}; }

  // The byte at index, growing the buffer first when index is at or past the
  // capacity: reading past the end never fails and yields zero.
  uint8_t& at(int64_t index);
  // The byte at index without growing (zero past the capacity).
  uint8_t peek(int64_t index) const { return index < capacity_ ? data_[index] : 0; }

  void append(uint8_t value);
  void append(std::span<const uint8_t> bytes);
  // Zeroes the used bytes; the capacity stays.
  void clear();
  // Zeroes the bytes from position to the length and makes position the length.
  void truncate(int64_t position);
  // Sets the length without touching any byte (replay's final adjustment).
  void setLength(int64_t length) { length_ = length; }
  // Replaces the whole content: the bytes, then zeros up to the capacity.
  void assign(std::span<const uint8_t> bytes);

  // Length of the record whose opcode byte is at position: the fixed length
  // of a known opcode, 7 + n for a text record, 1 for any other byte.
  int64_t RecordLength(int64_t position) const;

 private:
  void Grow(int64_t index);

  int64_t capacity_;
  std::unique_ptr<uint8_t[]> data_;
  int64_t length_ = 0;
};

}  // namespace qgen
