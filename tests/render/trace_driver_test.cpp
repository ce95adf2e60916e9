/*
 * Checks that the tracing driver writes down one chosen frame as text while passing every call on
 * to the driver it wraps. A recording driver stands inside, so one run of calls is judged twice:
 * by the recorder's text, which covers only what falls between BeginFrame and Stop, and by the
 * inner device's counts, which cover everything. A second test checks that floats written to the
 * trace read back exactly.
 */
#include "platform/device/trace_driver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/blend_modes.h"
#include "render/recording_device.h"

namespace lv {
namespace {

TEST(TraceDriver, RecordsOneFrameAndForwardsEverything) {
  testing::RecordingDriverFactory inner(640, 480);
  gfx::TraceRecorder recorder;
  const auto factory = gfx::CreateTraceDriverFactory(inner, recorder);
  auto driver = factory->CreateDriver();
  ASSERT_TRUE(driver);
  testing::FakeWindow window(640, 480);
  ASSERT_TRUE(driver->SetCooperativeLevel(window));
  auto primary = driver->CreatePrimarySurface();
  auto target = driver->CreateRenderSurface(640, 480);
  auto sprite = driver->CreateTexture(64, 64, gfx::TextureRole::Sprite);
  auto logo = driver->CreateTexture(256, 256, gfx::TextureRole::Logo);
  auto device = driver->CreateDevice(*target);
  ASSERT_TRUE(primary && target && sprite && logo && device);

  gfx::ScreenVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    // The sixth value, between the colour and the texture coordinates, does not appear in the
    // trace's vertex lines.
    quad[i] = {static_cast<float>(i), 0.1f, 1.0f, 0.0f, 0xFF00AB01u, 0, 0.5f, 1.0f};
  }
  // Negative zero must keep its sign in the text, and a third needs all nine digits.
  quad[1].x = -0.0f;
  quad[2].y = 1.0f / 3.0f;
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};

  // Before BeginFrame nothing is kept.
  device->BeginScene();
  device->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, gfx::kScreenVertexFormat, quad, 4);
  device->EndScene();
  recorder.BeginFrame(12);
  device->BeginScene();
  device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, gfx::kScreenVertexFormat, quad, 1, indices, 6);
  SetAlphaBlend(*device);
  device->SetTexture(0, logo.get());
  device->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, gfx::kScreenVertexFormat, quad + 3, 1);
  SetAdditiveBlend(*device);
  device->SetTexture(0, sprite.get());
  // An empty draw is forwarded but gets no line in the trace.
  device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, gfx::kScreenVertexFormat, quad, 0, indices, 0);
  device->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, gfx::kScreenVertexFormat, quad + 1, 2, indices, 6);
  device->EndScene();
  driver->Blt(*primary, {0, 0, 640, 480}, *target);
  driver->CopyToWindow(window, *target, 320, 200);
  recorder.Stop();
  device->BeginScene();

  EXPECT_EQ(recorder.Text(),
            "trace 1\n"
            "frame 12\n"
            "scene begin\n"
            "draw list tex=none blend=add verts=1 indices=6\n"
            "v 0 0.100000001 1 0 ff00ab01 0.5 1\n"
            "draw strip tex=logo blend=alpha verts=1 indices=0\n"
            "v 3 0.100000001 1 0 ff00ab01 0.5 1\n"
            "draw list tex=sprite blend=add verts=2 indices=6\n"
            "v -0 0.100000001 1 0 ff00ab01 0.5 1\n"
            "v 2 0.333333343 1 0 ff00ab01 0.5 1\n"
            "scene end\n"
            "present blt 640 480\n"
            "present copy 320 200\n");

  // Every call reached the wrapped driver and device.
  testing::RecordingDevice& inside = *inner.driver->device;
  // Five draws against three in the text: the one before BeginFrame and the empty one are missing
  // there. The three scenes include the one begun after Stop.
  EXPECT_EQ(inside.draws.size(), 5u);
  EXPECT_EQ(inside.scenes, 3);
  // The inner device holds the very pointer the tracing driver returned, so textures are passed
  // through unwrapped.
  EXPECT_EQ(inside.texture, sprite.get());
  EXPECT_EQ(inner.driver->presented.size(), 2u);
  EXPECT_EQ(sprite->role, gfx::TextureRole::Sprite);
}

TEST(TraceDriver, FloatsRoundTrip) {
  // Covers the largest finite float and the smallest normal one; 16777217 is 2^24 + 1, which the
  // literal itself already rounds to 16777216.
  const float values[] = {0.1f, -1e-30f, 16777217.0f, 3.40282347e38f, 1.17549435e-38f, 1.0f / 3.0f};
  for (float f : values) {
    std::string text;
    gfx::AppendFloat(text, f);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
  }
}

}  // namespace
}  // namespace lv
