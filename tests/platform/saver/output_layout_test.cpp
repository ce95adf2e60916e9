// One scene over the outputs of a Wayland desktop: where each output's part
// lies, and how a part reaches an output of smaller scale.
#include "platform/saver/output_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace lv {
namespace {

TEST(OutputLayout, TheSceneIsTheBoundingBoxAtTheLargestScale) {
  // A 640x480 output, a HiDPI one of 1280x960 at scale 2 beside it, and one
  // below the first that leaves the bottom right corner empty.
  const SceneLayout layout = LayOutScene({{0, 0, 640, 480, 1}, {640, 0, 640, 480, 2}, {0, 480, 320, 200, 1}});
  EXPECT_EQ(layout.width, 2560);
  EXPECT_EQ(layout.height, 1360);
  EXPECT_EQ(layout.scale120, 240);
  ASSERT_EQ(layout.parts.size(), 3u);
  const struct {
    int32_t x, y, w, h, bw, bh;
  } expected[] = {{0, 0, 1280, 960, 640, 480}, {1280, 0, 1280, 960, 1280, 960}, {0, 960, 640, 400, 320, 200}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const OutputPart& p = layout.parts[i];
    EXPECT_EQ(p.sceneX, expected[i].x);
    EXPECT_EQ(p.sceneY, expected[i].y);
    EXPECT_EQ(p.sceneWidth, expected[i].w);
    EXPECT_EQ(p.sceneHeight, expected[i].h);
    EXPECT_EQ(p.bufferWidth, expected[i].bw);
    EXPECT_EQ(p.bufferHeight, expected[i].bh);
  }
}

TEST(OutputLayout, FractionalScalesRoundEveryEdgeAndPartsStillMeet) {
  // A laptop panel at 1.25 beside a monitor at 1.5: the scene is drawn at
  // 1.5, the panel's part reduced to its own 1.25.
  const SceneLayout layout = LayOutScene({{0, 0, 1229, 768, 2, 150}, {1229, 0, 1280, 720, 2, 180}});
  EXPECT_EQ(layout.scale120, 180);
  EXPECT_EQ(layout.width, (2509 * 180 + 60) / 120);
  EXPECT_EQ(layout.height, 1152);
  const OutputPart& panel = layout.parts[0];
  const OutputPart& monitor = layout.parts[1];
  EXPECT_EQ(panel.sceneX + panel.sceneWidth, monitor.sceneX);
  EXPECT_EQ(monitor.sceneX + monitor.sceneWidth, layout.width);
  EXPECT_EQ(panel.bufferWidth, (1229 * 150 + 60) / 120);
  EXPECT_EQ(panel.bufferHeight, 960);
  EXPECT_EQ(monitor.bufferWidth, monitor.sceneWidth);
  EXPECT_EQ(monitor.bufferHeight, 1080);
  // One output at a fractional scale is its buffer as it is.
  const SceneLayout one = LayOutScene({{0, 0, 1707, 960, 2, 180}});
  EXPECT_EQ(one.parts[0].bufferWidth, one.width);
  EXPECT_EQ(one.parts[0].bufferHeight, one.height);
}

TEST(OutputLayout, NegativePlacesEmptyOutputsAndScenesTooLarge) {
  // Outputs left of and above the origin shift the scene, not the parts' order.
  SceneLayout layout = LayOutScene({{0, 0, 100, 50, 1}, {-100, -50, 100, 50, 1}, {0, 0, 0, 0, 1}});
  EXPECT_EQ(layout.width, 200);
  EXPECT_EQ(layout.height, 100);
  EXPECT_EQ(layout.parts[0].sceneX, 100);
  EXPECT_EQ(layout.parts[0].sceneY, 50);
  EXPECT_EQ(layout.parts[1].sceneX, 0);
  EXPECT_EQ(layout.parts[2].bufferWidth, 0);
  // Nothing usable, or a scene no surface may have.
  EXPECT_EQ(LayOutScene({}).width, 0);
  EXPECT_EQ(LayOutScene({{0, 0, 10, 10, 0}}).width, 0);
  EXPECT_EQ(LayOutScene({{0, 0, 10000, 10000, 2}}).width, 0);
  EXPECT_EQ(LayOutScene({{-2000000000, 0, 10, 10, 1}, {2000000000, 0, 10, 10, 1}}).width, 0);
}

TEST(OutputLayout, PartsAreCopiedAsTheyAreReducedByBlocksOrByNearestPixels) {
  // A 4x4 scene whose pixels tell where they came from.
  std::vector<uint32_t> scene(16);
  for (uint32_t i = 0; i < 16; ++i) scene[i] = i < 8 ? i * 0x000A0B0Cu : 0x00FFFFFFu - i * 0x00010203u;
  const auto at = [&](std::initializer_list<int> indices) {
    std::vector<uint32_t> pixels;
    for (int i : indices) pixels.push_back(scene[static_cast<size_t>(i)]);
    return pixels;
  };
  // Each channel of a 2x2 block's mean, rounded to nearest.
  const auto mean = [&](int x, int y) {
    uint32_t pixel = 0;
    for (int shift : {16, 8, 0}) {
      uint32_t sum = 0;
      for (int i : {0, 1, 4, 5}) sum += (scene[static_cast<size_t>(y * 4 + x + i)] >> shift) & 0xFFu;
      pixel |= ((sum + 2) / 4) << shift;
    }
    return pixel;
  };
  // And of a 3x3 block, the general path, at the top left.
  const auto mean3 = [&] {
    uint32_t pixel = 0;
    for (int shift : {16, 8, 0}) {
      uint32_t sum = 0;
      for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) sum += (scene[static_cast<size_t>(i)] >> shift) & 0xFFu;
      pixel |= ((sum + 4) / 9) << shift;
    }
    return pixel;
  };
  const struct {
    OutputPart part;
    std::vector<uint32_t> buffer;
  } cases[] = {
      {{0, 0, 3, 3, 1, 1}, {mean3()}},
      {{2, 1, 2, 2, 2, 2}, at({6, 7, 10, 11})},
      {{0, 0, 4, 4, 2, 2}, {mean(0, 0), mean(2, 0), mean(0, 2), mean(2, 2)}},
      {{0, 0, 4, 4, 3, 3}, at({0, 2, 3, 8, 10, 11, 12, 14, 15})},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> out(c.buffer.size(), 0xDEADu);
    CopyOutputPart(scene.data(), 4, 4, 4, c.part, out.data(), c.part.bufferWidth);
    EXPECT_EQ(out, c.buffer);
  }
  // A part outside the scene writes nothing.
  std::vector<uint32_t> untouched(4, 7u);
  CopyOutputPart(scene.data(), 4, 4, 4, {3, 3, 2, 2, 2, 2}, untouched.data(), 2);
  EXPECT_EQ(untouched, std::vector<uint32_t>(4, 7u));
}

}  // namespace
}  // namespace lv
