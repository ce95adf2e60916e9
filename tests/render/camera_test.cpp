/*
 * Fixes how the camera moves from frame to frame and which matrices it builds. While height or
 * distance is off its target, UpdateCamera moves them by at most 100 and leaves the pause alone.
 * Once both are there it counts the pause down, and a call that finds it at 0 draws two new
 * targets and a new pause. The view is built from the angle before that angle grows. The matrix
 * functions are also tested directly, through a small transform that applies their result to a
 * point.
 */
#include "render/camera.h"

#include <gtest/gtest.h>

#include <math.h>

#include "shells/draw_control.h"

namespace lv {
namespace {

using test::Advanced;
using test::SourceWithDraw;

struct Point {
  float x, y, z, w;
};

// Treats the point as a row vector with w = 1: the translation sits in row 3 and the image of each
// axis in rows 0 to 2. Multiplying from the other side would use the transposed matrix. No
// division by w takes place.
Point Transform(const Matrix& m, float x, float y, float z) {
  Point p;
  p.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
  p.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
  p.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
  p.w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
  return p;
}

// A new camera already stands on its targets, 100 and 0, so the first 300 calls do nothing but
// count. The unchanged random state proves that no draw is spent during the wait.
TEST(Camera, OpeningWaitsThreeHundredFramesThenPullsOut) {
  Camera camera;
  RandomSource random{321};
  for (int frame = 1; frame <= 300; ++frame) {
    UpdateCamera(camera, random);
    ASSERT_EQ(camera.CameraWanderCountdown, 300 - frame);
  }
  EXPECT_EQ(camera.CameraDistance, 100u);
  EXPECT_EQ(camera.CameraHeight, 0u);
  EXPECT_EQ(random.state, 321u);
  // Frame 301 draws the targets and does not move.
  UpdateCamera(camera, random);
  // Three draws, in the order distance, height, pause. Another order or number would give every
  // later frame different random values.
  EXPECT_EQ(random.state, Advanced(RandomSource{321}, 3).state);
  EXPECT_EQ(camera.CameraDistance, 100u);
  EXPECT_GE(camera.CameraDistanceTarget, 20000u);
  EXPECT_GE(camera.CameraWanderCountdown, 1000);
  const int32_t pause = camera.CameraWanderCountdown;
  UpdateCamera(camera, random);
  EXPECT_EQ(camera.CameraDistance, 200u);
  EXPECT_EQ(camera.CameraWanderCountdown, pause);  // no counting while travelling
}

// Fixes the range of each draw with the lowest and highest r listed: distance 20000 to 34990,
// height 0 to 80017, pause 1000 to 4000. The middle values catch a change in scaling or rounding;
// r 19, for instance, is still too small to lift the distance above 20000.
TEST(Camera, TargetDraws) {
  struct Case {
    int draw;  // 0: distance target, 1: height target, 2: pause
    int32_t r;
    int64_t value;
  };
  const Case cases[] = {
      {0, 0, 20000}, {0, 32767, 34990}, {0, 19, 20000}, {0, 16384, 27490},
      {1, 0, 0},     {1, 32767, 80017}, {1, 3276, 8000},
      {2, 0, 1000},  {2, 32767, 4000},  {2, 16384, 2500},
  };
  for (const Case& c : cases) {
    Camera camera;
    // With the targets already reached, a countdown of 0 makes the very next call draw.
    camera.CameraWanderCountdown = 0;
    RandomSource random = SourceWithDraw(c.draw, c.r);
    UpdateCamera(camera, random);
    const int64_t values[3] = {camera.CameraDistanceTarget, camera.CameraHeightTarget, camera.CameraWanderCountdown};
    EXPECT_EQ(values[c.draw], c.value) << "draw " << c.draw << " r " << c.r;
    EXPECT_EQ(camera.CameraDistance, 100u);  // no move in the frame that draws
  }
}

// A step is 100 or the rest of the way, whichever is less. From 150 to 90 a full step would give
// 50, past the target, so the height stops at 90. From 50 to 0 an unsigned subtraction of 100
// would wrap round to a huge height.
TEST(Camera, StepsEndExactlyOnTheTarget) {
  struct Case {
    uint32_t height, heightTarget, distance, distanceTarget;
    uint32_t heightAfter, distanceAfter;
  };
  const Case cases[] = {
      {150, 90, 100, 100, 90, 100},          // from above, below 100: lands on it
      {50, 0, 100, 100, 0, 100},             // never below zero
      {0, 250, 100, 20000, 100, 200},        // both move in one frame
      {200, 250, 34990, 34950, 250, 34950},  // short steps up and down
      {80017, 0, 30000, 20000, 79917, 29900},
      {500, 500, 300, 20000, 500, 400},      // only the one off its target moves
  };
  for (const Case& c : cases) {
    Camera camera;
    camera.CameraHeight = c.height;
    camera.CameraHeightTarget = c.heightTarget;
    camera.CameraDistance = c.distance;
    camera.CameraDistanceTarget = c.distanceTarget;
    camera.CameraWanderCountdown = 7;
    RandomSource random{1};
    UpdateCamera(camera, random);
    EXPECT_EQ(camera.CameraHeight, c.heightAfter) << c.height << " -> " << c.heightTarget;
    EXPECT_EQ(camera.CameraDistance, c.distanceAfter) << c.distance << " -> " << c.distanceTarget;
    EXPECT_EQ(camera.CameraWanderCountdown, 7);
    EXPECT_EQ(random.state, 1u);
  }
}

// No frame is lost on arrival: the call that finds both values on target already takes the pause
// from 5 to 4.
TEST(Camera, ReachedTargetsStartThePauseAtOnce) {
  Camera camera;
  camera.CameraHeight = camera.CameraHeightTarget = 4000;
  camera.CameraDistance = camera.CameraDistanceTarget = 25000;
  camera.CameraWanderCountdown = 5;
  RandomSource random{1};
  UpdateCamera(camera, random);
  EXPECT_EQ(camera.CameraWanderCountdown, 4);
  EXPECT_EQ(camera.CameraHeight, 4000u);
}

TEST(Camera, AngleGrowsByTwoThousandthsAfterTheViewIsBuilt) {
  Camera camera;
  RandomSource random{1};
  UpdateCamera(camera, random);
  EXPECT_EQ(camera.CameraAngle, 2.0f * 0.001f);
  // The first view used angle 0: the eye sits at (-100, 0, 0).
  const Point eye = Transform(camera.ViewMatrix, -100.0f, 0.0f, 0.0f);
  EXPECT_NEAR(eye.x, 0.0f, 1e-3f);
  EXPECT_NEAR(eye.y, 0.0f, 1e-3f);
  EXPECT_NEAR(eye.z, 0.0f, 1e-3f);
  // The sum is repeated here step by step in float, because 1000 small additions round differently
  // from one multiplication and the comparison is exact.
  float angle = camera.CameraAngle;
  for (int i = 0; i < 1000; ++i) {
    UpdateCamera(camera, random);
    angle = angle + 2.0f * 0.001f;
  }
  EXPECT_EQ(camera.CameraAngle, angle);
  // Never wrapped: far along, the float step is lost altogether.
  camera.CameraAngle = 100000.0f;
  // Floats near 100000 lie 1/128, about 0.0078, apart. A step of 0.002 is less than half of that,
  // so the sum rounds back to the old value.
  UpdateCamera(camera, random);
  EXPECT_EQ(camera.CameraAngle, 100000.0f);
}

TEST(Camera, ViewLooksAtTheTargetWithScreenYDownward) {
  Matrix view;
  view.m[0][3] = view.m[1][3] = view.m[2][3] = 7.0f;  // never written
  const float eyeX = -20000.0f * cosf(1.0f), eyeY = 3000.0f, eyeZ = 20000.0f * sinf(1.0f);
  SetViewMatrix(view, eyeX, eyeY, eyeZ, 0.0f, 12000.0f, 0.0f);
  EXPECT_EQ(view.m[0][3], 7.0f);
  EXPECT_EQ(view.m[1][3], 7.0f);
  EXPECT_EQ(view.m[2][3], 7.0f);
  EXPECT_EQ(view.m[3][3], 1.0f);
  // Orthonormal axes in the columns.
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const float dot = view.m[0][a] * view.m[0][b] + view.m[1][a] * view.m[1][b] + view.m[2][a] * view.m[2][b];
      EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << a << " " << b;
    }
  }
  // Seen from the eye, the target must lie straight ahead: x and y 0, and z equal to the plain
  // distance between the two points.
  const float dx = -eyeX, dy = 12000.0f - eyeY, dz = -eyeZ;
  const float distance = sqrtf(dx * dx + dy * dy + dz * dz);
  const Point target = Transform(view, 0.0f, 12000.0f, 0.0f);
  EXPECT_NEAR(target.x, 0.0f, 0.01f);
  EXPECT_NEAR(target.y, 0.0f, 0.01f);
  EXPECT_NEAR(target.z, distance, 0.01f);
  // Higher in the world is up on the screen: smaller view y.
  EXPECT_LT(Transform(view, 0.0f, 13000.0f, 0.0f).y, -1.0f);
  // The eye's direction handedness: R = U x V.
  EXPECT_EQ(view.m[0][0], view.m[1][1] * view.m[2][2] - view.m[2][1] * view.m[1][2]);
}

// The 3 is a marker that any write would replace. An eye on the target gives a direction of length
// 0, and one straight below it looks along the vertical, which leaves no sideways axis.
TEST(Camera, ViewWithoutADirectionLeavesTheMatrixAlone) {
  Matrix view;
  view.m[0][0] = 3.0f;
  SetViewMatrix(view, 0.0f, 12000.0f, 0.0f, 0.0f, 12000.0f, 0.0f);
  EXPECT_EQ(view.m[0][0], 3.0f);
  SetViewMatrix(view, 0.0f, 0.0f, 0.0f, 0.0f, 12000.0f, 0.0f);  // straight up
  EXPECT_EQ(view.m[0][0], 3.0f);
  SetViewMatrix(view, NAN, 0.0f, 0.0f, 0.0f, 12000.0f, 0.0f);
  EXPECT_EQ(view.m[0][0], 3.0f);
}

TEST(Camera, Projection) {
  Matrix a, b;
  a.m[0][1] = b.m[1][0] = 9.0f;  // cleared
  SetProjectionMatrix(a, 100.0f, 50000.0f, 0.785f, 1.0f);
  SetProjectionMatrix(b, 100.0f, 50000.0f, 0.785f, 1.7777f);  // aspect unused
  // k is the cotangent of half the field of view, about 2.4156. With q = 50000 / 49900, depth
  // after the division by w runs from 0 at z = 100 to 1 at z = 50000.
  const float k = cosf(0.785f / 2.0f) / sinf(0.785f / 2.0f);
  const float q = 50000.0f / (50000.0f - 100.0f);
  const float expected[4][4] = {{k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, q, 1}, {0, 0, -q * 100.0f, 0}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(a.m[i][j], expected[i][j]) << i << j;
      EXPECT_EQ(b.m[i][j], expected[i][j]) << i << j;
    }
  }
  EXPECT_NEAR(k, 2.41557f, 1e-4f);
  EXPECT_NEAR(a.m[3][2], -100.2004f, 1e-3f);
  Camera camera;
  RandomSource random{1};
  UpdateCamera(camera, random);
  EXPECT_EQ(camera.ProjectionMatrix.m[0][0], k);
  EXPECT_EQ(camera.ProjectionMatrix.m[3][2], a.m[3][2]);
}

}  // namespace
}  // namespace lv
