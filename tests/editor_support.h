#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "program/engine.h"
#include "program/record_walker.h"
#include "tests/test_support.h"

namespace qgen::test {

// What clearing everything and replaying the whole program gives: a fresh
// engine after the replay (its stream as the replay leaves it).
inline std::unique_ptr<Engine> FullReplay(std::span<const uint8_t> program) {
  auto engine = NewEngine();
  engine->stream.assign(program);
  engine->ClearAllLayers();
  engine->replay();
  return engine;
}

// The first layer whose bytes differ, or -1.
inline int FirstDifferentLayer(const LayerSet& a, const LayerSet& b) {
  const size_t plane = static_cast<size_t>(a.width()) * a.height();
  for (int n = 0; n < a.layerCount(); ++n)
    for (int c = 0; c < 4; ++c)
      if (std::memcmp(a.plane(n, c), b.plane(n, c), plane) != 0) return n;
  return -1;
}

inline bool SameLayer(const Layer& a, const Layer& b) {
  const size_t plane = static_cast<size_t>(a.width) * a.height;
  for (int c = 0; c < 4; ++c)
    if (std::memcmp(a.plane(c), b.plane(c), plane) != 0) return false;
  return true;
}

inline bool SameObjects(const Engine& a, const Engine& b) {
  if (a.currentObject != b.currentObject || a.objects.capacity() != b.objects.capacity()) return false;
  for (int32_t n = 0; n < a.objects.capacity(); ++n) {
    const ObjectRecord& x = a.objects.at(static_cast<uint16_t>(n));
    const ObjectRecord& y = b.objects.at(static_cast<uint16_t>(n));
    if (x.firstCounter != y.firstCounter || x.secondCounter != y.secondCounter ||
        x.vertices.capacity() != y.vertices.capacity() || x.indices.capacity() != y.indices.capacity())
      return false;
    for (int32_t i = 0; i < x.vertices.capacity(); ++i)
      if (std::memcmp(&x.vertices[i], &y.vertices[i], sizeof(Vertex)) != 0) return false;
    for (int32_t i = 0; i < x.indices.capacity(); ++i)
      if (x.indices[i] != y.indices[i]) return false;
  }
  return true;
}

// A layer of the engine's size, for step-through results.
struct OwnLayer {
  Layer layer;
  OwnLayer() { AllocateLayer(layer, 256, 256); }
  ~OwnLayer() { ReleaseLayer(layer); }
};

// The records of a program, each as its bytes.
inline std::vector<std::vector<uint8_t>> SplitRecords(std::span<const uint8_t> program) {
  std::vector<std::vector<uint8_t>> records;
  for (const RecordView& r : Records(program))
    records.emplace_back(program.begin() + r.offset, program.begin() + r.offset + r.presentLength());
  return records;
}

inline std::vector<uint8_t> JoinRecords(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> program;
  for (const auto& r : records) program.insert(program.end(), r.begin(), r.end());
  return program;
}

}  // namespace qgen::test
