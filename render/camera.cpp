/*
 * Builds the matrices for the texture window's moving camera and for the preview's fixed one, and
 * moves the camera one step for each held key.
 */
#include "render/camera.h"

namespace qgen {

Mat4 Camera::view() const {
  // Aiming at a point 10 units further along z keeps the view direction +z wherever the camera
  // stands.
  return LookAtLH({x, y, distance}, {x, y, distance + 10.0f}, {0.0f, 1.0f, 0.0f});
}

Mat4 Camera::projection(float aspect) { return PerspectiveFovLH(0.7853982f, aspect, 0.25f, 500.0f); }

Mat4 PreviewView() { return LookAtLH({0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}); }

Mat4 PreviewProjection() { return OrthoLH(2.0f, 2.0f, 0.1f, 100.0f); }

void StepCamera(Camera& camera, const HeldKeys& keys) {
  if (keys.held(CameraKey::Left)) camera.x -= 0.1f;
  if (keys.held(CameraKey::Right)) camera.x += 0.1f;
  if (keys.held(CameraKey::Up)) camera.y += 0.1f;
  if (keys.held(CameraKey::Down)) camera.y -= 0.1f;
  // Closer raises distance because the camera starts at z = -15 looking toward +z, so a larger
  // value is nearer the wall at z = 0.
  if (keys.held(CameraKey::Closer)) camera.distance += 0.2f;
  if (keys.held(CameraKey::Farther)) camera.distance -= 0.2f;
}

}  // namespace qgen
