// The views' arithmetic and data without a graphics card: matrices, the
// camera keys, the wall and preview geometry, the arrays' growth and the
// texel order of an upload.
#include <gtest/gtest.h>

#include <cmath>

#include "render/camera.h"
#include "render/geometry.h"
#include "render/layer_texture.h"
#include "render/matrix.h"
#include "test_support.h"

namespace qgen {
namespace {

// Treats p as a point (w = 1). The expected values in these tests follow a row vector times the
// matrix, so translation sits in row 3, as in the perspective and ortho entries below.
Vec4 Project(Vec3 p, const Mat4& m) { return Transform({p.x, p.y, p.z, 1.0f}, m); }

// Compares all four components separately and tags each failure with what, so the failing case in
// a table can be found.
void ExpectNear(Vec4 actual, Vec4 expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
  EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

// Compares element by element with a fixed tolerance of 1e-6 and reports the failing [i][j].
void ExpectMatrix(const Mat4& actual, const float (&expected)[4][4], const std::string& what) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(actual.m[i][j], expected[i][j], 1e-6f) << what << " [" << i << "][" << j << "]";
}

TEST(Matrices, LookAtPutsTheEyeAtTheOriginLookingAlongPlusZ) {
  struct Case {
    const char* name;
    Vec3 eye, at, up, point, expected;
  };
  // Each expected point is the input as seen from the eye: x right, y up, z distance ahead. For
  // "from +x toward the origin" the eye is at (3, 0, 0) facing -x, so (0, 0, 1) lies 3 ahead and 1
  // along +z, which is to the right. That gives (1, 0, 3).
  const Case cases[] = {
      {"start camera, wall corner", {0, 0, -15}, {0, 0, -5}, {0, 1, 0}, {-4, 4, 0}, {-4, 4, 15}},
      {"looking along +x, -z is to the right", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}},
      {"looking along +x, ahead", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, 2}},
      {"from +x toward the origin", {3, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 3}},
      {"up along +x", {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"eye off the origin", {1, 2, 3}, {1, 2, 13}, {0, 1, 0}, {1, 2, 3}, {0, 0, 0}},
  };
  // Every case expects w to stay 1, since a view matrix only rotates and translates.
  for (const Case& c : cases) {
    const Vec4 v = Project(c.point, LookAtLH(c.eye, c.at, c.up));
    ExpectNear(v, {c.expected.x, c.expected.y, c.expected.z, 1.0f}, 1e-5f, c.name);
  }
  // With row vectors the columns hold the camera axes: column 0 is right (0, 0, -1), column 1 is
  // up, column 2 is forward (1, 0, 0). Row 3 is zero because the eye is at the origin.
  const float lookingAlongX[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}};
  ExpectMatrix(LookAtLH({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), lookingAlongX, "look along +x");
}

TEST(Matrices, PerspectiveFovHasTheStandardLeftHandedEntries) {
  // cot(pi/8) = 2.41421356; far / (far - near) = 500 / 499.75.
  const float start[4][4] = {{2.4142136f, 0, 0, 0},
                             {0, 2.4142136f, 0, 0},
                             {0, 0, 1.00050025f, 1},
                             {0, 0, -0.25012506f, 0}};
  // A field of view of pi/4 and aspect 1; the entry -0.25012506 is -near × far / (far - near) =
  // -0.25 × 500 / 499.75.
  ExpectMatrix(PerspectiveFovLH(0.7853982f, 1.0f, 0.25f, 500.0f), start, "texture window");
  // Doubling the aspect halves only the x scale: 2.4142136 / 2 = 1.2071068. The y scale keeps the
  // field of view.
  const Mat4 wide = PerspectiveFovLH(0.7853982f, 2.0f, 0.25f, 500.0f);
  EXPECT_NEAR(wide.m[0][0], 1.2071068f, 1e-6f);
  EXPECT_NEAR(wide.m[1][1], 2.4142136f, 1e-6f);

  // Depth 0 at the near plane, 1 at the far plane.
  const Mat4 p = PerspectiveFovLH(1.0f, 1.5f, 2.0f, 50.0f);
  // Dividing z by w gives the depth after the perspective divide.
  const Vec4 nearPoint = Project({0, 0, 2}, p);
  const Vec4 farPoint = Project({0, 0, 50}, p);
  EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-6f);
  EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);
}

TEST(Matrices, OrthoHasTheStandardLeftHandedEntries) {
  // The entries are 2 / width, 2 / height, 1 / (far - near) and -near / (far - near), which here
  // are 1 / 99.9 and -0.1 / 99.9.
  const float preview[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.01001001f, 0}, {0, 0, -0.001001001f, 1}};
  ExpectMatrix(OrthoLH(2.0f, 2.0f, 0.1f, 100.0f), preview, "preview");
  // Worked: 2 / 4 = 0.5, 2 / 8 = 0.25, 1 / (11 - 1) = 0.1, and -1 / 10 = -0.1.
  const float box[4][4] = {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.1f, 0}, {0, 0, -0.1f, 1}};
  ExpectMatrix(OrthoLH(4.0f, 8.0f, 1.0f, 11.0f), box, "4 x 8 box");
}

TEST(Matrices, GlClipKeepsThePictureAndMapsDepthToMinusOneToOne) {
  const Mat4 projection = PerspectiveFovLH(0.7853982f, 1.0f, 0.25f, 500.0f);
  // ToGlClip multiplies on the right, so with row vectors it acts after the projection, on clip
  // coordinates.
  const Mat4 gl = projection * ToGlClip();
  // The points lie at the near plane, at the far plane and in between.
  for (const Vec3 p : {Vec3{0, 0, 0.25f}, Vec3{1, -2, 500}, Vec3{-3, 1, 17}}) {
    const Vec4 d = Project(p, projection);
    const Vec4 g = Project(p, gl);
    // x, y and w pass through unchanged, so the picture and the perspective divide stay the same.
    // Only the depth d becomes 2d - 1.
    EXPECT_FLOAT_EQ(g.x, d.x);
    EXPECT_FLOAT_EQ(g.y, d.y);
    EXPECT_FLOAT_EQ(g.w, d.w);
    EXPECT_NEAR(g.z / g.w, 2.0f * (d.z / d.w) - 1.0f, 1e-5f);
  }
  const Vec4 nearPoint = Project({0, 0, 0.25f}, gl);
  const Vec4 farPoint = Project({0, 0, 500}, gl);
  EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
  EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

// Where a point of the wall lands on screen, in normalised device
// coordinates (x right, y up).
Vec4 OnScreen(const Camera& camera, Vec3 p) {
  // Aspect 1, the square window that the expected corners assume.
  const Vec4 c = Project(p, camera.view() * Camera::projection(1.0f));
  return {c.x / c.w, c.y / c.w, c.z / c.w, c.w};
}

TEST(Camera, StartCameraShowsTheWholeWallWithLayerZeroTopLeft) {
  const Camera camera;
  // The wall's corners: 4 / (15 tan(pi/8)) = 0.6437 of the half-window.
  const Vec4 topLeft = OnScreen(camera, {-4, 4, 0});
  const Vec4 bottomRight = OnScreen(camera, {4, -4, 0});
  EXPECT_NEAR(topLeft.x, -0.64377f, 1e-4f);
  EXPECT_NEAR(topLeft.y, 0.64377f, 1e-4f);
  EXPECT_NEAR(bottomRight.x, 0.64377f, 1e-4f);
  EXPECT_NEAR(bottomRight.y, -0.64377f, 1e-4f);
  // A depth strictly between 0 and 1 means the wall falls between the near and far planes.
  EXPECT_GT(topLeft.z, 0.0f);
  EXPECT_LT(topLeft.z, 1.0f);
}

TEST(Camera, HeldKeysStepTheCameraOnEveryKeyDown) {
  struct Case {
    const char* name;
    std::vector<CameraKey> held;
    int keyDowns;
    Camera expected;
  };
  // The expected numbers mean each key-down moves x or y by 0.1 and the distance by 0.2. Five Left
  // steps give -0.5, 75 Closer steps take -15 to 0, and ten Farther steps take it to -17.
  const Case cases[] = {
      {"left five times", {CameraKey::Left}, 5, {-0.5f, 0.0f, -15.0f}},
      {"right and up held: diagonal", {CameraKey::Right, CameraKey::Up}, 3, {0.3f, 0.3f, -15.0f}},
      {"down", {CameraKey::Down}, 2, {0.0f, -0.2f, -15.0f}},
      {"keypad plus 75 times reaches the wall", {CameraKey::Closer}, 75, {0.0f, 0.0f, 0.0f}},
      {"keypad minus", {CameraKey::Farther}, 10, {0.0f, 0.0f, -17.0f}},
      {"left and right cancel", {CameraKey::Left, CameraKey::Right}, 4, {0.0f, 0.0f, -15.0f}},
  };
  // Each case starts from a default camera and a fresh set of held keys, so no case leaks into the
  // next.
  for (const Case& c : cases) {
    HeldKeys keys;
    for (CameraKey k : c.held) keys.press(k);
    Camera camera;
    // One StepCamera call stands for one key-down, and every held key acts on it, which is why two
    // held keys move diagonally.
    for (int i = 0; i < c.keyDowns; ++i) StepCamera(camera, keys);
    EXPECT_NEAR(camera.x, c.expected.x, 1e-5f) << c.name;
    EXPECT_NEAR(camera.y, c.expected.y, 1e-5f) << c.name;
    EXPECT_NEAR(camera.distance, c.expected.distance, 1e-4f) << c.name;
  }

  // The eye moved left, so the wall moves right on screen.
  HeldKeys left;
  left.press(CameraKey::Left);
  Camera moved;
  for (int i = 0; i < 5; ++i) StepCamera(moved, left);
  EXPECT_GT(OnScreen(moved, {0, 0, 0}).x, 0.0f);

  // A released key no longer moves it.
  left.release(CameraKey::Left);
  const float x = moved.x;
  StepCamera(moved, left);
  EXPECT_EQ(moved.x, x);
}

TEST(Camera, PreviewSquareFillsTheWindow) {
  // The expected depth 0.9 / 99.9 equals (1 - 0.1) / (100 - 0.1): the square is one unit ahead in
  // the same 0.1 to 100 box as the ortho test's preview matrix.
  const Mat4 m = PreviewView() * PreviewProjection();
  const Vec4 topLeft = Project({-1, 1, 0}, m);
  const Vec4 bottomRight = Project({1, -1, 0}, m);
  ExpectNear(topLeft, {-1, 1, 0.9f / 99.9f, 1}, 1e-6f, "top left");
  ExpectNear(bottomRight, {1, -1, 0.9f / 99.9f, 1}, 1e-6f, "bottom right");
}

// Exact equality is used because the expected coordinates are small whole numbers that floats hold
// exactly, and every vertex lies in the plane z = 0.
void ExpectVertex(const Vertex& v, float x, float y, float u, float tv, const std::string& what) {
  EXPECT_EQ(v.x, x) << what;
  EXPECT_EQ(v.y, y) << what;
  EXPECT_EQ(v.z, 0.0f) << what;
  EXPECT_EQ(v.u, u) << what;
  EXPECT_EQ(v.v, tv) << what;
}

TEST(Geometry, WallHas64SquaresRowByRowFromTheTopLeft) {
  VertexArray vertices;
  IndexArray indices;
  BuildWall(vertices, indices);
  EXPECT_EQ(vertices.size(), 256);
  // The capacities follow doubling from a first capacity of 10: in 10, 20, 40, 80, 160, 320, the
  // value 320 is the first to hold 256 vertices, and 640 is the first to hold 384 indices.
  EXPECT_EQ(vertices.capacity(), 320);
  EXPECT_EQ(indices.size(), 384);
  EXPECT_EQ(indices.capacity(), 640);
  EXPECT_FALSE(vertices.locked());
  EXPECT_FALSE(indices.locked());

  // Square q is column q % 8 and row q / 8, one square per layer. Square 9 is column 1, row 1,
  // with its top left at (-3, 3).
  for (int q = 0; q < 64; ++q) {
    const float c = static_cast<float>(q % 8), r = static_cast<float>(q / 8);
    const std::string what = "square " + std::to_string(q);
    const Vertex* v = vertices.data() + 4 * q;
    // The corners go clockwise from the top left, with v growing downwards so texture row 0 is at
    // the top.
    ExpectVertex(v[0], c - 4, 4 - r, 0, 0, what);
    ExpectVertex(v[1], c - 3, 4 - r, 1, 0, what);
    ExpectVertex(v[2], c - 3, 3 - r, 1, 1, what);
    ExpectVertex(v[3], c - 4, 3 - r, 0, 1, what);
    const uint16_t* i = indices.data() + 6 * q;
    const int b = 4 * q;
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal from the top left to the bottom right.
    EXPECT_EQ(std::vector<int>(i, i + 6), (std::vector<int>{b, b + 1, b + 2, b, b + 2, b + 3})) << what;
  }
  // Layer 0 top left, 7 top right, 63 bottom right.
  ExpectVertex(vertices.data()[0], -4, 4, 0, 0, "layer 0");
  // 4 × 7 + 1 is the top right corner of square 7.
  ExpectVertex(vertices.data()[4 * 7 + 1], 4, 4, 1, 0, "layer 7");
  ExpectVertex(vertices.data()[4 * 63 + 2], 4, -4, 1, 1, "layer 63");
}

TEST(Geometry, PreviewIsOneSquareInTheFirstCapacity) {
  VertexArray vertices;
  IndexArray indices;
  BuildPreviewQuad(vertices, indices);
  EXPECT_EQ(vertices.size(), 4);
  // Four vertices and six indices fit in the first capacity of 10, so nothing grows.
  EXPECT_EQ(vertices.capacity(), 10);
  EXPECT_EQ(indices.size(), 6);
  EXPECT_EQ(indices.capacity(), 10);
  ExpectVertex(vertices.data()[0], -1, 1, 0, 0, "0");
  ExpectVertex(vertices.data()[1], 1, 1, 1, 0, "1");
  ExpectVertex(vertices.data()[2], 1, -1, 1, 1, "2");
  ExpectVertex(vertices.data()[3], -1, -1, 0, 1, "3");
  EXPECT_EQ(std::vector<int>(indices.data(), indices.data() + 6), (std::vector<int>{0, 1, 2, 0, 2, 3}));
}

TEST(Geometry, GrowingDoublesKeepsContentsAndTheLockState) {
  for (const bool lockedWhileGrowing : {true, false}) {
    SCOPED_TRACE(lockedWhileGrowing ? "locked" : "unlocked");
    IndexArray a;
    // Both cases fill while locked; only the lock state at the moment of growth differs.
    a.lock();
    for (int i = 0; i < 10; ++i) a.element(i) = static_cast<uint16_t>(100 + i);
    if (!lockedWhileGrowing) a.unlock();
    const uint64_t revision = a.revision();
    a.element(10) = 7;  // one past the capacity of 10
    // Writing index 10 doubles the capacity from 10 to 20.
    EXPECT_EQ(a.capacity(), 20);
    EXPECT_EQ(a.locked(), lockedWhileGrowing);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.data()[i], 100 + i);
    EXPECT_EQ(a.data()[10], 7);
    // A window uploads an unlocked array that grew; a locked one waits for
    // its unlock.
    EXPECT_EQ(a.revision() != revision, !lockedWhileGrowing);
    a.element(45);  // doubles as often as needed
    // Index 45 needs 46 slots: 20 doubles to 40, which is still short, then to 80. The size
    // becomes the highest index touched plus one.
    EXPECT_EQ(a.capacity(), 80);
    EXPECT_EQ(a.size(), 46);
  }
}

TEST(LayerTexture, UploadWritesBlueGreenRedAlphaPerPixelInRowOrder) {
  auto engine = test::NewEngine();
  LayerSet& layers = engine->layers;
  // The last pixel of a 256 × 256 plane, 65535.
  const int last = 256 * 256 - 1;
  const uint8_t values[4][2] = {{10, 1}, {20, 2}, {30, 3}, {40, 4}};  // R, G, B, A at pixel 0 and last
  for (int c = 0; c < 4; ++c) {
    layers.plane(5, c)[0] = values[c][0];
    layers.plane(5, c)[last] = values[c][1];
    layers.plane(5, c)[257] = static_cast<uint8_t>(50 + c);  // x 1, y 1
  }
  LayerTexture texture(256, 256);
  const uint64_t before = texture.revision();
  UploadLayer(texture, layers, 5);
  const uint8_t* t = texture.texels();
  // Texel 0 is pixel 0 stored as B, G, R, A: blue 30, green 20, red 10, alpha 40.
  EXPECT_EQ(std::vector<int>(t, t + 4), (std::vector<int>{30, 20, 10, 40}));
  // Pixel 257 = 256 × 1 + 1 starts at byte 4 × 257.
  EXPECT_EQ(std::vector<int>(t + 4 * 257, t + 4 * 258), (std::vector<int>{52, 51, 50, 53}));
  EXPECT_EQ(std::vector<int>(t + 4 * last, t + 4 * last + 4), (std::vector<int>{3, 2, 1, 4}));
  // Pixel 1 was never written and stays 0, so no neighbour's bytes leaked into it.
  EXPECT_EQ(t[4], 0);
  EXPECT_NE(texture.revision(), before);
}

}  // namespace
}  // namespace qgen
