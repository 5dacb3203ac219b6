#pragma once

namespace qgen {

// The one vertex layout of every view and object mesh: 32 bytes.
struct Vertex {
  float x, y, z;     // position
  float nx, ny, nz;  // normal (part of the layout; lighting is off)
  float u, v;        // texture coordinate
};
static_assert(sizeof(Vertex) == 32);

}  // namespace qgen
