// Draws a fixed random scene through the rasteriser and prints a digest of
// the pixels: test.sh builds it for x86-64 with the SIMD pipelines and for
// aarch64 with the scalar one (run under qemu), and the two must agree.
// Quads of every blend, textured or not, perspective or affine, constant or
// Gouraud colour, many crossing the edges of the target.
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/device/raster.h"

int main() {
  using namespace lv::gfx;
  std::mt19937 rng(7);
  auto uniform = [&](float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(rng() % 1000000u) / 1000000.0f;
  };
  Surface textures[2];
  for (int t = 0; t < 2; ++t) {
    textures[t].width = textures[t].height = 64;
    for (int i = 0; i < 64 * 64; ++i) {
      textures[t].pixels.push_back(t == 0 ? (rng() & 255u) * 0x010101u : rng() & 0x00FFFFFFu);
    }
  }
  std::vector<uint32_t> greyQuads;
  const bool grey = BuildGreyQuads(textures[0], greyQuads);
  constexpr int32_t kWidth = 301, kHeight = 229;
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0u);
  const RasterTarget target{pixels.data(), kWidth, kHeight, kWidth};
  for (int draw = 0; draw < 3000; ++draw) {
    RasterState state;
    const uint32_t blend = rng() % 4;
    state.blendEnable = blend != 0;
    state.srcBlend = blend == 3 ? BlendFactor::One : BlendFactor::SrcAlpha;
    state.dstBlend = blend == 1 ? BlendFactor::One : BlendFactor::InvSrcAlpha;
    const uint32_t t = rng() % 3;
    if (t < 2) {
      state.texture = &textures[t];
      state.textureGreyQuads = t == 0 && grey ? greyQuads.data() : nullptr;
    }
    const float cx = uniform(-30, kWidth + 30), cy = uniform(-30, kHeight + 30);
    const float r = uniform(0.5f, draw % 10 == 0 ? 200.0f : 25.0f);
    const bool perspective = rng() % 2 != 0;
    const float angle = uniform(0, 6.28f), c = std::cos(angle), s = std::sin(angle);
    const uint32_t colour = static_cast<uint32_t>(rng());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    ScreenVertex v[4];
    for (int i = 0; i < 4; ++i) {
      v[i].x = cx + r * (c * corners[i][0] - s * corners[i][1]);
      v[i].y = cy + r * (s * corners[i][0] + c * corners[i][1]);
      v[i].rhw = perspective ? uniform(0.1f, 2.0f) : 1.0f;
      v[i].diffuse = rng() % 2 != 0 ? colour : static_cast<uint32_t>(rng());
      v[i].u = (corners[i][0] + 1) * 0.5f;
      v[i].v = (corners[i][1] + 1) * 0.5f;
    }
    DrawTriangles(target, state, PrimitiveType::TriangleStrip, v, 4, nullptr, 4);
  }
  uint64_t digest = 1469598103934665603ull;
  for (const uint32_t p : pixels) digest = (digest ^ p) * 1099511628211ull;
  std::printf("%016llx\n", static_cast<unsigned long long>(digest));
  return 0;
}
