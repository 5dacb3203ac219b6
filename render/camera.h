#pragma once

#include <array>

#include "render/matrix.h"

namespace qgen {

// The keys that move the texture window's camera, in the order their steps
// are applied.
enum class CameraKey { Left, Right, Up, Down, Closer, Farther };
inline constexpr int kCameraKeyCount = 6;

// Camera of the texture window: it stands at (x, y, distance) and looks along
// +z at the wall of layers in the plane z = 0.
struct Camera {
  float x = 0.0f;
  float y = 0.0f;
  float distance = -15.0f;

  Mat4 view() const;
  // Vertical field of view pi/4, near 0.25, far 500.
  static Mat4 projection(float aspect);
};

// The preview window's fixed camera: from (0, 0, -1) toward +z, an
// orthographic 2 x 2 view, so the square from -1 to 1 fills the window.
Mat4 PreviewView();
Mat4 PreviewProjection();

// The camera keys currently held down.
class HeldKeys {
 public:
  void press(CameraKey key) { held_[static_cast<int>(key)] = true; }
  void release(CameraKey key) { held_[static_cast<int>(key)] = false; }
  void clear() { held_.fill(false); }
  bool held(CameraKey key) const { return held_[static_cast<int>(key)]; }

 private:
  std::array<bool, kCameraKeyCount> held_{};
};

// One key-down: every held key moves the camera one step (0.1 sideways and
// up or down, 0.2 in distance), so holding two keys moves diagonally.
void StepCamera(Camera& camera, const HeldKeys& keys);

}  // namespace qgen
