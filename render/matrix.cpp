/*
 * Implements the row-vector matrix helpers: products and point transforms multiply a row on the
 * left. The view and projection builders lay out their matrices so that row 3 holds the
 * translation, as the header's convention requires.
 */
#include "render/matrix.h"

#include <cmath>

namespace qgen {
namespace {

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalize(Vec3 v) {
  // A zero vector gives length 0 and NaN components, so LookAtLH needs eye and at to differ and up
  // not to lie along the view direction.
  const float length = static_cast<float>(std::sqrt(static_cast<double>(Dot(v, v))));
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

Mat4 Mat4::Identity() {
  return {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
           {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// r[i][j] is row i of a times column j of b; with row vectors, p * (a * b) applies a first, then
// b.
Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

// out[j] is the row p times column j of m, so row 3 of m adds the translation scaled by p.w.
Vec4 Transform(const Vec4& p, const Mat4& m) {
  const float in[4] = {p.x, p.y, p.z, p.w};
  float out[4];
  for (int j = 0; j < 4; ++j) {
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) sum += in[k] * m.m[k][j];
    out[j] = sum;
  }
  return {out[0], out[1], out[2], out[3]};
}

Mat4 LookAtLH(Vec3 eye, Vec3 at, Vec3 up) {
  // z is the forward axis, and x = up x z is the right-hand axis in this left-handed frame. y = z
  // x x is already unit length because z and x are unit vectors at right angles.
  const Vec3 z = Normalize(Sub(at, eye));
  const Vec3 x = Normalize(Cross(up, z));
  const Vec3 y = Cross(z, x);
  // The axes become columns and the last row moves eye to the origin: for eye (0, 0, -15) looking
  // along +z, that row is (0, 0, 15, 1).
  return {{{x.x, y.x, z.x, 0.0f},
           {x.y, y.y, z.y, 0.0f},
           {x.z, y.z, z.z, 0.0f},
           {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1.0f}}};
}

Mat4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  const float yScale = static_cast<float>(1.0 / std::tan(static_cast<double>(fovY) * 0.5));
  const float xScale = yScale / aspect;
  // z' = depth * (z - zNear), and the 1 in row 2 copies view z into w. A point at zNear gets z' =
  // 0; one at zFar gets z' = zFar with w = zFar, so z'/w runs 0..1.
  const float depth = zFar / (zFar - zNear);
  return {{{xScale, 0.0f, 0.0f, 0.0f},
           {0.0f, yScale, 0.0f, 0.0f},
           {0.0f, 0.0f, depth, 1.0f},
           {0.0f, 0.0f, -zNear * depth, 0.0f}}};
}

Mat4 OrthoLH(float width, float height, float zNear, float zFar) {
  const float depth = 1.0f / (zFar - zNear);
  return {{{2.0f / width, 0.0f, 0.0f, 0.0f},
           {0.0f, 2.0f / height, 0.0f, 0.0f},
           {0.0f, 0.0f, depth, 0.0f},
           {0.0f, 0.0f, -zNear * depth, 1.0f}}};
}

Mat4 ToGlClip() {
  Mat4 r = Mat4::Identity();
  // Column 2 takes 2 times the input z and -1 times the input w from row 3, giving z' = 2z - w.
  r.m[2][2] = 2.0f;
  r.m[3][2] = -1.0f;
  return r;
}

}  // namespace qgen
