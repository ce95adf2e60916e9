// The orbiting camera and its view and projection matrices.
#pragma once

#include <cstdint>

#include "math/matrix.h"
#include "math/random_source.h"

namespace lv {

struct Camera {
  float CameraAngle = 0.0f;
  int32_t OrbitSpeed = 2;
  uint32_t CameraDistance = 100;
  uint32_t CameraDistanceTarget = 100;
  uint32_t CameraHeight = 0;
  uint32_t CameraHeightTarget = 0;
  int32_t CameraWanderCountdown = 300;
  Matrix ViewMatrix;
  Matrix ProjectionMatrix;
};

// Once per frame: wander, view matrix, angle step, projection matrix.
void UpdateCamera(Camera& camera, RandomSource& random);

void SetViewMatrix(Matrix& matrix, float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ);
void SetProjectionMatrix(Matrix& matrix, float nearPlane, float farPlane, float fieldOfView, float aspect);

}  // namespace lv
