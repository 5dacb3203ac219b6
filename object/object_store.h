#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "object/vertex.h"

namespace qgen {

// A growable array that doubles its capacity (starting at 5) whenever an
// element at or past it is asked for; new elements are zero.
template <typename T>
class GrowableArray {
 public:
  static constexpr int32_t kInitialCapacity = 5;

  GrowableArray() : data_(kInitialCapacity) {}
  int32_t capacity() const { return static_cast<int32_t>(data_.size()); }
  T& element(int32_t i) {
    size_t capacity = data_.size();
    while (static_cast<size_t>(i) >= capacity) capacity *= 2;
    data_.resize(capacity);
    return data_[static_cast<size_t>(i)];
  }
  const T& operator[](int32_t i) const { return data_[static_cast<size_t>(i)]; }

 private:
  std::vector<T> data_;
};

// One mesh of the object generator.
struct ObjectRecord {
  int32_t firstCounter = 0;
  int32_t secondCounter = 0;
  GrowableArray<Vertex> vertices;
  GrowableArray<int32_t> indices;
};

// The object generator's meshes, indexed by object number; 5 records at the
// start, doubling whenever a number at or past the capacity is used. Existing
// records keep their contents when it grows.
class ObjectStore {
 public:
  static constexpr int32_t kInitialCapacity = 5;
  static constexpr uint16_t kPreviewObject = 65535;

  ObjectStore();
  // A deep copy: every record with its own arrays.
  ObjectStore(const ObjectStore& other);
  ObjectStore& operator=(const ObjectStore& other);
  ObjectStore(ObjectStore&&) = default;
  ObjectStore& operator=(ObjectStore&&) = default;

  int32_t capacity() const { return static_cast<int32_t>(records_.size()); }
  ObjectRecord& record(uint16_t number);
  const ObjectRecord& at(uint16_t number) const { return *records_[number]; }

  // Writes the sphere into object `number`. The generator is at an early
  // stage: every sphere is the same single triangle, whatever its segments
  // and radius.
  void BuildSphere(uint16_t number, uint8_t segments, uint8_t radius);

 private:
  std::vector<std::unique_ptr<ObjectRecord>> records_;
};

}  // namespace qgen
