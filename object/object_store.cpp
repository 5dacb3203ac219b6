/*
 * Keeps the object generator's meshes as heap records addressed by number. The store grows by
 * doubling on demand and is copied deeply, so two stores never share a record.
 */
#include "object/object_store.h"

namespace qgen {

ObjectStore::ObjectStore() {
  records_.resize(kInitialCapacity);
  for (auto& r : records_) r = std::make_unique<ObjectRecord>();
}

ObjectStore::ObjectStore(const ObjectStore& other) { *this = other; }

ObjectStore& ObjectStore::operator=(const ObjectStore& other) {
  if (this == &other) return *this;
  // The copy is built whole before it replaces records_, so the old records stay until every new
  // one exists.
  std::vector<std::unique_ptr<ObjectRecord>> records(other.records_.size());
  for (size_t i = 0; i < records.size(); ++i) records[i] = std::make_unique<ObjectRecord>(*other.records_[i]);
  records_ = std::move(records);
  return *this;
}

ObjectRecord& ObjectStore::record(uint16_t number) {
  size_t capacity = records_.size();
  while (number >= capacity) capacity *= 2;
  const size_t old = records_.size();
  records_.resize(capacity);
  for (size_t i = old; i < capacity; ++i) records_[i] = std::make_unique<ObjectRecord>();
  return *records_[number];
}

void ObjectStore::BuildSphere(uint16_t number, uint8_t /*segments*/, uint8_t /*radius*/) {
  ObjectRecord& r = record(number);
  static constexpr float kTriangle[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    Vertex& v = r.vertices.element(i);
    v.x = kTriangle[i][0];
    v.y = kTriangle[i][1];
    v.z = kTriangle[i][2];
    r.indices.element(i) = i;
  }
}

}  // namespace qgen
