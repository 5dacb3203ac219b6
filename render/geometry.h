#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "engine/fatal.h"
#include "object/vertex.h"

namespace qgen {

// A growable array of geometry elements as a view keeps it before handing it
// to the graphics card: room for 10 elements when made, doubled while an
// element past the capacity is asked for. Writes go through `element`
// between `lock` and `unlock`; every unlock publishes a new revision that the
// owning window uploads before it next draws. Growing keeps the contents at
// the start and the lock state the caller had.
template <typename T>
class GpuArray {
 public:
  static constexpr int32_t kInitialCapacity = 10;

  GpuArray() : data_(Allocate(kInitialCapacity)), capacity_(kInitialCapacity) {}

  void lock() { locked_ = true; }
  void unlock() {
    if (locked_) ++revision_;
    locked_ = false;
  }
  bool locked() const { return locked_; }

  T& element(int32_t index) {
    while (index >= capacity_) Grow();
    if (index >= size_) size_ = index + 1;
    return data_[index];
  }

  int32_t capacity() const { return capacity_; }
  // One past the highest element written so far.
  int32_t size() const { return size_; }
  const T* data() const { return data_.get(); }
  // Bumped by every unlock: a window uploads when this differs from the
  // revision it last uploaded.
  uint64_t revision() const { return revision_; }

 private:
  static std::unique_ptr<T[]> Allocate(int32_t count) {
    std::unique_ptr<T[]> storage(new (std::nothrow) T[count]());
    if (!storage) Fatal("Unable to create vertex buffer");
    return storage;
  }

  void Grow() {
    std::unique_ptr<T[]> bigger = Allocate(capacity_ * 2);
    std::memcpy(bigger.get(), data_.get(), sizeof(T) * static_cast<size_t>(capacity_));
    data_ = std::move(bigger);
    capacity_ *= 2;
    // An unlocked array's contents change only through unlock; a grow while
    // unlocked counts as one so the window uploads the bigger buffer.
    if (!locked_) ++revision_;
  }

  std::unique_ptr<T[]> data_;
  int32_t capacity_;
  int32_t size_ = 0;
  bool locked_ = false;
  uint64_t revision_ = 0;
};

using VertexArray = GpuArray<Vertex>;
using IndexArray = GpuArray<uint16_t>;

// The texture window's wall: one square per layer in an 8 x 8 grid spanning
// -4..4 in x and y at z = 0, layer 0 top left, filled row by row.
void BuildWall(VertexArray& vertices, IndexArray& indices);

// The preview's one square from -1 to 1, texture (0, 0) at the top left.
void BuildPreviewQuad(VertexArray& vertices, IndexArray& indices);

}  // namespace qgen
