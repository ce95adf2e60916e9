#include "render/camera.h"

#include <math.h>

namespace lv {

namespace {

// One step of at most 100 towards the target, ending exactly on it rather
// than passing it.
uint32_t StepTowards(uint32_t value, uint32_t target) {
  if (value < target) return target - value <= 100u ? target : value + 100u;
  if (value > target) return value - target <= 100u ? target : value - 100u;
  return value;
}

}  // namespace

void UpdateCamera(Camera& camera, RandomSource& random) {
  if (camera.CameraHeight == camera.CameraHeightTarget && camera.CameraDistance == camera.CameraDistanceTarget) {
    if (camera.CameraWanderCountdown != 0) {
      --camera.CameraWanderCountdown;
    } else {
      const uint32_t r1 = static_cast<uint32_t>(DrawRandom(random));
      const uint32_t r2 = static_cast<uint32_t>(DrawRandom(random));
      const uint32_t r3 = static_cast<uint32_t>(DrawRandom(random));
      camera.CameraDistanceTarget = 20000u + 10u * ((r1 / 10u) * (20000u - 5000u) / 32767u);
      camera.CameraHeightTarget = r2 * 8000u / 3276u;
      camera.CameraWanderCountdown = static_cast<int32_t>(r3 * 3000u / 32767u + 1000u);
    }
  } else {
    // The height first, then the distance; the pause does not count down meanwhile.
    camera.CameraHeight = StepTowards(camera.CameraHeight, camera.CameraHeightTarget);
    camera.CameraDistance = StepTowards(camera.CameraDistance, camera.CameraDistanceTarget);
  }

  const float distance = static_cast<float>(camera.CameraDistance);
  const float eyeX = -cosf(camera.CameraAngle) * distance;
  const float eyeY = static_cast<float>(camera.CameraHeight);
  const float eyeZ = sinf(camera.CameraAngle) * distance;
  SetViewMatrix(camera.ViewMatrix, eyeX, eyeY, eyeZ, 0.0f, 12000.0f, 0.0f);

  // Never wrapped: this frame's view used the angle before the step.
  camera.CameraAngle = camera.CameraAngle + static_cast<float>(camera.OrbitSpeed) * 0.001f;

  SetProjectionMatrix(camera.ProjectionMatrix, 100.0f, 50000.0f, 0.785f, 1.0f);
}

void SetViewMatrix(Matrix& matrix, float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ) {
  float vx = targetX - eyeX, vy = targetY - eyeY, vz = targetZ - eyeZ;
  const float length = sqrtf(vx * vx + vy * vy + vz * vz);
  // An eye on the target (or a NaN) gives no direction: leave the matrix as it was.
  if (!(length >= 0.000001f)) return;
  vx = vx / length;
  vy = vy / length;
  vz = vz / length;

  // The negated part of world up that is perpendicular to the view direction,
  // so view-space y grows down the screen.
  float ux = vy * vx, uy = vy * vy - 1.0f, uz = vy * vz;
  const float upLength = sqrtf(ux * ux + uy * uy + uz * uz);
  // A vertical view direction has no up axis either.
  if (!(upLength >= 0.000001f)) return;
  ux = ux / upLength;
  uy = uy / upLength;
  uz = uz / upLength;

  const float rx = uy * vz - uz * vy;
  const float ry = uz * vx - ux * vz;
  const float rz = ux * vy - uy * vx;

  float(&m)[4][4] = matrix.m;
  m[0][2] = vx;
  m[1][2] = vy;
  m[2][2] = vz;
  m[0][1] = ux;
  m[1][1] = uy;
  m[2][1] = uz;
  m[3][3] = 1.0f;
  m[0][0] = rx;
  m[1][0] = ry;
  m[2][0] = rz;
  m[3][0] = -(rx * eyeX + ry * eyeY + rz * eyeZ);
  m[3][1] = -(ux * eyeX + uy * eyeY + uz * eyeZ);
  m[3][2] = -(vx * eyeX + vy * eyeY + vz * eyeZ);
  // _14, _24 and _34 are left as they are.
}

void SetProjectionMatrix(Matrix& matrix, float nearPlane, float farPlane, float fieldOfView, float aspect) {
  (void)aspect;  // both axes share one scale; the drawing passes keep pixels square
  const float half = fieldOfView / 2.0f;
  const float k = cosf(half) / sinf(half);
  const float q = farPlane / (farPlane - nearPlane);
  matrix = Matrix{};
  matrix.m[0][0] = k;
  matrix.m[1][1] = k;
  matrix.m[2][2] = q;
  matrix.m[2][3] = 1.0f;
  matrix.m[3][2] = -q * nearPlane;
}

}  // namespace lv
