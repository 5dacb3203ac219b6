#pragma once

// The plain forms of the operations (engine/plain) beside an engine's
// layers: copying layers across, running decoded records, comparing.
#include <cstring>
#include <string>

#include "engine/layer_set.h"
#include "engine/plain/plain_ops.h"
#include "program/opcodes.h"

namespace qgen::test {

// A plain layer structure of one size, released with the object.
class PlainSet {
 public:
  PlainSet(int width, int height) { created_ = plain::CreatePlainLayers(layers_, width, height); }
  ~PlainSet() { plain::ReleasePlainLayers(layers_); }
  PlainSet(const PlainSet&) = delete;
  PlainSet& operator=(const PlainSet&) = delete;

  bool created() const { return created_; }
  plain::PlainLayers& layers() { return layers_; }

 private:
  plain::PlainLayers layers_;
  bool created_;
};

// Runs a record through the plain dispatch, which takes the operand bytes
// as the stream holds them; returns whether it ran.
inline bool ExecutePlain(plain::PlainLayers& p, const Record& record) {
  const std::vector<uint8_t> bytes = EncodeRecord(record);
  return plain::ExecutePlain(p, record.opcode, bytes.data() + 1);
}

// Layers 0..count-1 of an engine over the same layers of the plain
// structure, which has the same size.
inline void CopyToPlain(const LayerSet& from, plain::PlainLayers& to, int count) {
  for (int n = 0; n < count; ++n)
    for (int c = 0; c < 4; ++c) std::memcpy(to.plane(n, c), from.plane(n, c), to.planeSize);
}

// Where layers 0..count-1 of the two sides first differ, or "" when they
// are the same.
inline std::string FirstDifference(const LayerSet& engine, plain::PlainLayers& p, int count) {
  for (int n = 0; n < count; ++n)
    for (int c = 0; c < 4; ++c) {
      const uint8_t* a = engine.plane(n, c);
      const uint8_t* b = p.plane(n, c);
      if (std::memcmp(a, b, p.planeSize) == 0) continue;
      size_t i = 0;
      while (a[i] == b[i]) ++i;
      return "layer " + std::to_string(n) + " channel " + std::to_string(c) + " pixel (" +
             std::to_string(i % p.width) + ", " + std::to_string(i / p.width) + ") of " +
             std::to_string(p.width) + " x " + std::to_string(p.height) + ": engine " +
             std::to_string(a[i]) + ", plain " + std::to_string(b[i]);
    }
  return "";
}

}  // namespace qgen::test
