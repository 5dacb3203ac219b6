/*
 * Tests the object store both by replaying encoded records and by direct calls. A select record
 * sets the current object from a 16-bit number, and a sphere record stores the same triangle into
 * the current object whatever its operands. Storage grows by doubling, both the records of the
 * store and the elements of each growable array, and keeps what was already there. Play puts the
 * given bytes into the engine's stream and replays them; PlayRecords encodes the records and joins
 * them first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/test_support.h"

namespace qgen::test {
namespace {

using enum Opcode;

// Only the positions and the first three indices are compared; other vertex fields and later
// indices are left to the callers.
void ExpectTriangle(const ObjectRecord& r) {
  const float expected[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.vertices[i].x, expected[i][0]) << i;
    EXPECT_EQ(r.vertices[i].y, expected[i][1]) << i;
    EXPECT_EQ(r.vertices[i].z, expected[i][2]) << i;
    EXPECT_EQ(r.indices[i], i);
  }
}

void Play(Engine& e, const std::vector<uint8_t>& bytes) {
  e.stream.assign(bytes);
  e.replay();
}

void PlayRecords(Engine& e, std::initializer_list<Record> records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) {
    const std::vector<uint8_t> record = EncodeRecord(r);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  Play(e, bytes);
}

Record Sphere(int segments, int radius) {
  return MakeRecord(ObjectSphere, {{"segments", segments}, {"radius", radius}});
}
Record Select(int object) { return MakeRecord(ObjectSelect, {{"object", object}}); }

TEST(ObjectStore, SelectRecordIsItsNumberHighByteFirst) {
  // 300 is 0x012C, so opcode 24 is followed by 1 and 44; the sphere's two operands take one byte
  // each.
  EXPECT_EQ(EncodeRecord(Select(300)), (std::vector<uint8_t>{24, 1, 44}));
  EXPECT_EQ(EncodeRecord(Sphere(0, 128)), (std::vector<uint8_t>{25, 0, 128}));
  auto e = NewEngine();
  Play(*e, {24, 1, 44});
  EXPECT_EQ(e->currentObject, 300);
  EXPECT_EQ(e->stream.length(), 3);
}

TEST(ObjectStore, SphereIsOneTriangleWhateverItsParameters) {
  auto e = NewEngine();
  // Normals and texture coordinates are not the sphere's business.
  e->objects.record(0).vertices.element(1).nx = 0.5f;
  e->objects.record(0).vertices.element(2).u = 0.25f;
  PlayRecords(*e, {Sphere(0, 128)});
  ExpectTriangle(e->objects.at(0));
  EXPECT_EQ(e->objects.at(0).vertices[1].nx, 0.5f);
  EXPECT_EQ(e->objects.at(0).vertices[2].u, 0.25f);
  EXPECT_EQ(e->objects.at(0).firstCounter, 0);
  EXPECT_EQ(e->objects.at(0).secondCounter, 0);
  // A second build with other values stores the same mesh again.
  PlayRecords(*e, {Sphere(200, 3)});
  ExpectTriangle(e->objects.at(0));
  // Building object 0 needs no growth, so capacity stays at its initial 5.
  EXPECT_EQ(e->objects.capacity(), 5);
}

TEST(ObjectStore, GrowsByDoublingAndKeepsExistingRecords) {
  struct Case {
    uint16_t object;
    int32_t capacity;
  };
  // Capacity starts at 5 and doubles until the selected number fits: 4 fits in 5, 5 and 7 need 10,
  // 10 needs 20, and 65535 needs 5 * 2^14 = 81920.
  for (const Case& c : {Case{4, 5}, Case{5, 10}, Case{7, 10}, Case{10, 20}, Case{65535, 81920}}) {
    SCOPED_TRACE(c.object);
    auto e = NewEngine();
    PlayRecords(*e, {Sphere(0, 0)});
    // Marks in records 3 and 4 must survive the growth; writing index 9 also doubles record 4's
    // index array from 5 to 10.
    e->objects.record(3).vertices.element(0).z = 7.0f;
    e->objects.record(4).indices.element(9) = 42;
    PlayRecords(*e, {Select(c.object), Sphere(3, 9)});
    EXPECT_EQ(e->objects.capacity(), c.capacity);
    EXPECT_EQ(e->currentObject, c.object);
    ExpectTriangle(e->objects.at(0));
    ExpectTriangle(e->objects.at(c.object));
    EXPECT_EQ(e->objects.at(3).vertices[0].z, 7.0f);
    EXPECT_EQ(e->objects.at(4).indices[9], 42);
    EXPECT_EQ(e->objects.at(4).indices.capacity(), 10);
    // A record made by the growth starts fresh.
    const ObjectRecord& fresh = e->objects.at(static_cast<uint16_t>(c.capacity - 1));
    // When the selected object is the last one the growth made, it holds the triangle, so the
    // fresh-record checks are skipped.
    if (c.capacity - 1 != c.object) {
      EXPECT_EQ(fresh.vertices.capacity(), 5);
      EXPECT_EQ(fresh.indices.capacity(), 5);
      EXPECT_EQ(fresh.vertices[0].x, 0.0f);
    }
  }
}

TEST(ObjectStore, ArraysDoubleUntilTheIndexFitsAndKeepTheirElements) {
  GrowableArray<int32_t> a;
  EXPECT_EQ(a.capacity(), 5);
  a.element(4) = 4;
  // Index 5 doubles 5 to 10; index 21 then doubles twice, 10 to 20 to 40, since 20 still does not
  // hold it.
  a.element(5) = 5;
  EXPECT_EQ(a.capacity(), 10);
  a.element(21) = 21;
  EXPECT_EQ(a.capacity(), 40);
  EXPECT_EQ(a[4], 4);
  EXPECT_EQ(a[5], 5);
  EXPECT_EQ(a[21], 21);
  // Slots made by growth read 0.
  EXPECT_EQ(a[20], 0);
  EXPECT_EQ(a[39], 0);
}

// The sphere page's preview: build into object 65535 and go back.
TEST(ObjectStore, PreviewObjectLeavesTheCurrentObjectAsItWas) {
  auto e = NewEngine();
  PlayRecords(*e, {Select(2), Sphere(0, 128)});
  const uint16_t current = e->currentObject;
  // Grows the store to 81920 as selecting 65535 would, yet currentObject stays at 2.
  e->objects.BuildSphere(ObjectStore::kPreviewObject, 10, 20);
  EXPECT_EQ(e->currentObject, current);
  EXPECT_EQ(e->objects.capacity(), 81920);
  ExpectTriangle(e->objects.at(2));
  ExpectTriangle(e->objects.at(65535));
}

}  // namespace
}  // namespace qgen::test
