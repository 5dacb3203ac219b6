/*
 * Holds program bytes in a growable buffer with a separate length. Every write goes through at,
 * which grows the buffer by doubling whenever an index falls past the capacity. The bytes past the
 * length are zeroed by the constructor, Grow, truncate and assign.
 */
#include "program/command_stream.h"

#include <cstring>
#include <new>

#include "engine/fatal.h"
#include "program/opcodes.h"

namespace qgen {

CommandStream::CommandStream()
    : capacity_(kInitialCapacity), data_(new uint8_t[kInitialCapacity]()) {}

void CommandStream::Grow(int64_t index) {
  int64_t capacity = capacity_;
  while (index >= capacity) capacity *= 2;
  // Uses nothrow new and reports a failed allocation through Fatal, instead of letting bad_alloc
  // escape.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[capacity]);
  if (!data) Fatal("stream memory");
  std::memcpy(data.get(), data_.get(), capacity_);
  // For example, capacity 8 and index 20 give a capacity of 32, and the new tail is zeroed.
  std::memset(data.get() + capacity_, 0, capacity - capacity_);
  data_ = std::move(data);
  capacity_ = capacity;
}

uint8_t& CommandStream::at(int64_t index) {
  if (index >= capacity_) Grow(index);
  return data_[index];
}

void CommandStream::append(uint8_t value) {
  at(length_) = value;
  ++length_;
}

void CommandStream::append(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  // Touching the last index first grows the buffer once to fit the whole span before memcpy.
  at(length_ + static_cast<int64_t>(bytes.size()) - 1);
  std::memcpy(data_.get() + length_, bytes.data(), bytes.size());
  length_ += static_cast<int64_t>(bytes.size());
}

void CommandStream::clear() { truncate(0); }

void CommandStream::truncate(int64_t position) {
  if (position < length_) std::memset(data_.get() + position, 0, length_ - position);
  length_ = position;
}

void CommandStream::assign(std::span<const uint8_t> bytes) {
  if (!bytes.empty()) at(static_cast<int64_t>(bytes.size()) - 1);
  // Clears the whole buffer, not just the old length, before copying.
  std::memset(data_.get(), 0, capacity_);
  if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
  length_ = static_cast<int64_t>(bytes.size());
}

int64_t CommandStream::RecordLength(int64_t position) const {
  // Bytes the record needs after its opcode are read through peek, relative to position.
  return RecordLengthOf(peek(position), [&](int k) -> int { return peek(position + k); });
}

}  // namespace qgen
