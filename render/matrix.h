#pragma once

// 4 x 4 matrices for the views, in the row-vector convention: a point is the
// row (x, y, z, 1) and is transformed as p' = p * M, so M[3] holds the
// translation. Clip space of these matrices is left-handed with depth 0..1;
// ToGlClip converts at the boundary to OpenGL's depth -1..1.
namespace qgen {

struct Vec3 {
  float x, y, z;
};

struct Vec4 {
  float x, y, z, w;
};

struct Mat4 {
  float m[4][4];

  static Mat4 Identity();
};

Mat4 operator*(const Mat4& a, const Mat4& b);
Vec4 Transform(const Vec4& p, const Mat4& m);

// Left-handed view matrix: the camera at `eye` looks toward `at`; +x is to
// its right, +y up and +z forward.
Mat4 LookAtLH(Vec3 eye, Vec3 at, Vec3 up);

// Left-handed perspective projection; fovY is the vertical field of view in
// radians. Depth maps near..far to 0..1.
Mat4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

// Left-handed orthographic projection of a width x height box centred on the
// view axis. Depth maps near..far to 0..1.
Mat4 OrthoLH(float width, float height, float zNear, float zFar);

// Appended to a projection with depth 0..w, gives OpenGL's depth -w..w
// (z' = 2z - w); x, y and w are unchanged, so the picture is the same.
Mat4 ToGlClip();

}  // namespace qgen
