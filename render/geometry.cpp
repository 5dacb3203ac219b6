/*
 * Writes the squares of the texture window's wall and of the preview into a vertex array and an
 * index array, four corners and six indices per square. SetSquare puts square q at vertices
 * 4q..4q+3 and indices 6q..6q+5, so squares never share slots in either array. Each builder locks
 * both arrays around its writes so that the unlock publishes one new revision of each.
 */
#include "render/geometry.h"

namespace qgen {
namespace {

void SetVertex(VertexArray& vertices, int32_t index, float x, float y, float u, float v) {
  Vertex& vertex = vertices.element(index);
  vertex.x = x;
  vertex.y = y;
  vertex.z = 0.0f;
  vertex.u = u;
  vertex.v = v;
}

// Square q: corners 4q..4q+3 clockwise from the top left, two triangles.
void SetSquare(VertexArray& vertices, IndexArray& indices, int32_t q, float left, float top,
               float size) {
  // For example, square 1 uses vertices 4..7 and indices 6..11.
  const int32_t v = 4 * q;
  SetVertex(vertices, v, left, top, 0.0f, 0.0f);
  SetVertex(vertices, v + 1, left + size, top, 1.0f, 0.0f);
  SetVertex(vertices, v + 2, left + size, top - size, 1.0f, 1.0f);
  SetVertex(vertices, v + 3, left, top - size, 0.0f, 1.0f);
  // Triangles 0-1-2 and 0-2-3 split the square along its diagonal from the top left to the bottom
  // right.
  const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
  for (int32_t k = 0; k < 6; ++k)
    indices.element(6 * q + k) = static_cast<uint16_t>(v + corners[k]);
}

}  // namespace

void BuildWall(VertexArray& vertices, IndexArray& indices) {
  vertices.lock();
  indices.lock();
  for (int32_t q = 0; q < 64; ++q) {
    // Square 9 is row 1, column 1, so its left edge is at -3 and its top at 3.
    const int32_t row = q / 8;
    const int32_t column = q % 8;
    SetSquare(vertices, indices, q, static_cast<float>(column - 4), static_cast<float>(4 - row),
              1.0f);
  }
  vertices.unlock();
  indices.unlock();
}

void BuildPreviewQuad(VertexArray& vertices, IndexArray& indices) {
  vertices.lock();
  indices.lock();
  SetSquare(vertices, indices, 0, -1.0f, 1.0f, 2.0f);
  vertices.unlock();
  indices.unlock();
}

}  // namespace qgen
