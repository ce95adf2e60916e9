// Rasteriser speed at 1920 x 1080, in pixels per second.
//
// Two plain SIMD loops give the limits to compare with: a constant colour
// alpha-blended over the whole surface, and a bilinear grey sprite added over
// the same number of pixels. Then the device itself: the full-screen fade
// quad, and many small additive textured sprites drawn the way the spark
// passes draw them (64 sprites of two quads per indexed draw).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/device/raster.h"
#include "platform/device/software_driver.h"

namespace {

using namespace lv::gfx;

// Measures drawing speed in two ways that share one surface size and one px/s counter. The limit
// benchmarks run hand-written SSE2 and AVX2 loops straight over a vector of pixels. The device
// benchmarks build a DeviceRig at a chosen raster level, prepare their vertices outside the timed
// loop and then send the same draws in every iteration. Since the work per iteration is fixed,
// SetRate needs just the pixel count or quad area of one iteration.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

std::vector<uint32_t> SpriteTexels() {
  std::vector<uint32_t> t(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float dx = static_cast<float>(x - 32), dy = static_cast<float>(y - 32);
      // A cone of light: 255 at the texel (32, 32), 8 less for each whole texel of distance.
      // Distance 31 gives 7; from 32 on the value would be negative and is held at 0, which leaves
      // the corners black.
      int level = 255 - 8 * static_cast<int>(std::sqrt(dx * dx + dy * dy));
      if (level < 0) level = 0;
      // The multiplication copies the level into red, green and blue, so 7 becomes 0x070707.
      t[static_cast<size_t>(y * 64 + x)] = static_cast<uint32_t>(level) * 0x010101u;
    }
  }
  return t;
}

void SetRate(benchmark::State& state, int64_t pixelsPerIteration) {
  // The argument is the work of one iteration; the library scales it by the iterations and divides
  // by the elapsed time.
  state.counters["px/s"] =
      benchmark::Counter(static_cast<double>(pixelsPerIteration), benchmark::Counter::kIsIterationInvariantRate);
}

// ---- limits: plain loops ----

void AlphaConstantSse2(uint32_t* p, int64_t n, uint32_t colour, uint32_t alpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
  const __m128i a = _mm_set1_epi16(static_cast<short>(alpha)), ia = _mm_set1_epi16(static_cast<short>(255 - alpha));
  const __m128i r = _mm_set1_epi16(128), m = _mm_set1_epi16(257);
  // The source's share is the same for all pixels and is computed once, leaving one multiplication
  // by the inverse alpha per channel in the loop.
  const __m128i sa = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(c, a), r), m);
  for (int64_t i = 0; i < n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia), r), m);
    const __m128i hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia), r), m);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(_mm_add_epi16(lo, sa), _mm_add_epi16(hi, sa)));
  }
}

// The same arithmetic on eight pixels, so n must be a multiple of 8. The attribute lets this
// function use AVX2 whatever the build's base target is, which is why callers must check the
// processor first.
__attribute__((target("avx2"))) void AlphaConstantAvx2(uint32_t* p, int64_t n, uint32_t colour, uint32_t alpha) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(colour)), zero);
  const __m256i a = _mm256_set1_epi16(static_cast<short>(alpha));
  const __m256i ia = _mm256_set1_epi16(static_cast<short>(255 - alpha));
  const __m256i r = _mm256_set1_epi16(128), m = _mm256_set1_epi16(257);
  const __m256i sa = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(c, a), r), m);
  for (int64_t i = 0; i < n; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i lo =
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), ia), r), m);
    const __m256i hi =
        _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), ia), r), m);
    // The unpack instructions work within 128-bit halves and so does this pack, so the pixels
    // return to their own places without a permute.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i),
                        _mm256_packus_epi16(_mm256_add_epi16(lo, sa), _mm256_add_epi16(hi, sa)));
  }
}

void BM_LimitAlphaConstant(benchmark::State& state) {
  const bool avx2 = state.range(0) != 0;
  // Running the AVX2 function on a processor without it would stop the program with an illegal
  // instruction.
  if (avx2 && !__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2");
    return;
  }
  std::vector<uint32_t> surface(kPixels, 0x00806040u);
  for (auto _ : state) {
    if (avx2) {
      // Alpha 191 is what BM_DeviceFadeQuad gets from an afterimage of 64, so the two rates can be
      // set side by side.
      AlphaConstantAvx2(surface.data(), kPixels, 0x00102030u, 191);
    } else {
      AlphaConstantSse2(surface.data(), kPixels, 0x00102030u, 191);
    }
    // Together with the clobber this makes the compiler treat the pixels as read, so it cannot
    // drop the stores.
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, kPixels);
}
BENCHMARK(BM_LimitAlphaConstant)->ArgName("avx2")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The sprite scaled to 100 x 100 pixels and tiled over the surface: fixed
// point texel steps, the 2x2 grey neighbourhood of each texel in one load,
// bilinear weights by multiply-add, a saturating add of the grey level.
void SpriteRowSse2(uint32_t* p, int n, const uint32_t* quads, uint32_t v16, uint32_t step) {
  const __m128i c128 = _mm_set1_epi32(128), c256 = _mm_set1_epi32(256), m63 = _mm_set1_epi32(63);
  const __m128i m255 = _mm_set1_epi32(255), zero = _mm_setzero_si128();
  const int wy = static_cast<int>(v16 & 255);
  // Both vertical weights sit in one 32-bit lane, 256 - wy low and wy high, as multiply-add
  // expects its pairs. They are constant along a row.
  const __m128i wyPair = _mm_set1_epi32((256 - wy) | (wy << 16));
  const uint32_t* row = quads + ((v16 >> 8) & 63) * 64;
  const int s = static_cast<int>(step);
  __m128i u = _mm_setr_epi32(0, s, 2 * s, 3 * s);
  const __m128i du = _mm_set1_epi32(4 * s);
  for (int i = 0; i < n; i += 4, u = _mm_add_epi32(u, du)) {
    alignas(16) int32_t ix[4];
    // The mask wraps the column at 64, which is what repeats the sprite across the row.
    _mm_store_si128(reinterpret_cast<__m128i*>(ix), _mm_and_si128(_mm_srli_epi32(u, 8), m63));
    const __m128i q = _mm_setr_epi32(static_cast<int>(row[ix[0]]), static_cast<int>(row[ix[1]]),
                                     static_cast<int>(row[ix[2]]), static_cast<int>(row[ix[3]]));
    const __m128i wx = _mm_and_si128(u, m255);
    const __m128i wxPair = _mm_or_si128(_mm_sub_epi32(c256, wx), _mm_slli_epi32(wx, 16));
    // Multiply-add joins the horizontal pairs, giving an upper and a lower value per pixel; the
    // doubled weight applies the same fraction to both. Adding 128 before the shift by 8 rounds,
    // and since the weights sum to 256 the result stays within 255.
    const __m128i hLo = _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(q, zero), _mm_unpacklo_epi32(wxPair, wxPair)), c128), 8);
    const __m128i hHi = _mm_srli_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(q, zero), _mm_unpackhi_epi32(wxPair, wxPair)), c128), 8);
    // Packing brings the upper and lower values of a pixel side by side, so a second multiply-add
    // finishes the vertical blend.
    const __m128i g = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_packs_epi32(hLo, hHi), wyPair), c128), 8);
    // The grey level goes to the three low bytes and the top byte stays 0, so the addition leaves
    // the surface's top byte as it was.
    const __m128i grey = _mm_or_si128(g, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(g, 16)));
    __m128i* d = reinterpret_cast<__m128i*>(p + i);
    _mm_storeu_si128(d, _mm_adds_epu8(_mm_loadu_si128(d), grey));
  }
}

// loads: the neighbourhoods fetched by eight loads rather than vpgatherdd,
// as the device's pipelines do.
__attribute__((target("avx2"))) void SpriteRowAvx2(uint32_t* p, int n, const uint32_t* quads, uint32_t v16,
                                                   uint32_t step, bool loads) {
  const __m256i c128 = _mm256_set1_epi32(128), c256 = _mm256_set1_epi32(256), m63 = _mm256_set1_epi32(63);
  const __m256i m255 = _mm256_set1_epi32(255), zero = _mm256_setzero_si256();
  const int wy = static_cast<int>(v16 & 255);
  const __m256i wyPair = _mm256_set1_epi32((256 - wy) | (wy << 16));
  const int* row = reinterpret_cast<const int*>(quads + ((v16 >> 8) & 63) * 64);
  const int s = static_cast<int>(step);
  __m256i u = _mm256_setr_epi32(0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s);
  const __m256i du = _mm256_set1_epi32(8 * s);
  for (int i = 0; i < n; i += 8, u = _mm256_add_epi32(u, du)) {
    const __m256i index = _mm256_and_si256(_mm256_srli_epi32(u, 8), m63);
    __m256i q;
    // Both branches fetch the same values, so the difference in time is that of the fetch alone.
    if (loads) {
      alignas(32) int32_t ix[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(ix), index);
      q = _mm256_setr_epi32(row[ix[0]], row[ix[1]], row[ix[2]], row[ix[3]], row[ix[4]], row[ix[5]], row[ix[6]],
                            row[ix[7]]);
    } else {
      q = _mm256_i32gather_epi32(row, index, 4);
    }
    const __m256i wx = _mm256_and_si256(u, m255);
    const __m256i wxPair = _mm256_or_si256(_mm256_sub_epi32(c256, wx), _mm256_slli_epi32(wx, 16));
    const __m256i hLo = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(q, zero), _mm256_unpacklo_epi32(wxPair, wxPair)), c128),
        8);
    const __m256i hHi = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(q, zero), _mm256_unpackhi_epi32(wxPair, wxPair)), c128),
        8);
    // The low and high unpacks hold pixels 0, 1, 4, 5 and 2, 3, 6, 7; packing within the 128-bit
    // halves puts them back in the order 0 to 7.
    const __m256i g =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_packs_epi32(hLo, hHi), wyPair), c128), 8);
    const __m256i grey = _mm256_or_si256(g, _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(g, 16)));
    __m256i* d = reinterpret_cast<__m256i*>(p + i);
    _mm256_storeu_si256(d, _mm256_adds_epu8(_mm256_loadu_si256(d), grey));
  }
}

void BM_LimitAdditiveSprite(benchmark::State& state) {
  const bool avx2 = state.range(0) != 0;
  if (avx2 && !__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2");
    return;
  }
  Surface sprite;
  sprite.width = sprite.height = 64;
  sprite.pixels = SpriteTexels();
  std::vector<uint32_t> tex;
  BuildGreyQuads(sprite, tex);
  std::vector<uint32_t> surface(kPixels, 0);
  // Integer division makes this 163 rather than 163.84, so a sprite spans slightly more than 100
  // pixels.
  const uint32_t step = 64 * 256 / 100;
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      uint32_t* row = surface.data() + static_cast<int64_t>(y) * kWidth;
      if (avx2) {
        // The row number times the step gives the vertical position in the same fixed-point form,
        // and the row functions wrap it at 64 texels.
        SpriteRowAvx2(row, kWidth, tex.data(), static_cast<uint32_t>(y) * step, step, state.range(0) == 2);
      } else {
        SpriteRowSse2(row, kWidth, tex.data(), static_cast<uint32_t>(y) * step, step);
      }
    }
    benchmark::DoNotOptimize(surface.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, kPixels);
}
// avx2: 0 SSE2, 1 AVX2 with vpgatherdd, 2 AVX2 with eight loads.
BENCHMARK(BM_LimitAdditiveSprite)->ArgName("avx2")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// ---- the device ----

RasterLevel LevelArg(int64_t v) {
  // Any value other than 0 and 1 selects AVX2.
  return v == 0 ? RasterLevel::Scalar : v == 1 ? RasterLevel::Sse2 : RasterLevel::Avx2;
}

// A device with its target and sprite, set up for blending by source alpha; the benchmarks choose
// the destination factor through Blend. Members are destroyed in reverse order, so the device goes
// before the surfaces it was given and the driver goes last.
struct DeviceRig {
  std::unique_ptr<Driver> driver;
  std::unique_ptr<Surface> render, sprite;
  std::unique_ptr<Device> device;

  explicit DeviceRig(RasterLevel level) {
    SoftwareDriverOptions options;
    options.screenWidth = kWidth;
    options.screenHeight = kHeight;
    options.rasterLevel = level;
    driver = CreateSoftwareDriverFactory(options)->CreateDriver();
    render = driver->CreateRenderSurface(kWidth, kHeight);
    sprite = driver->CreateTexture(64, 64, TextureRole::Sprite);
    sprite->pixels = SpriteTexels();
    device = driver->CreateDevice(*render);
    // The alpha used for blending is the texture's times the vertex's.
    device->SetTextureStageState(0, TextureStageState::AlphaOp, kTopModulate);
    device->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
    device->SetTextureStageState(0, TextureStageState::AlphaArg2, kTaDiffuse);
    device->SetRenderState(RenderState::AlphaBlendEnable, 1);
    device->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::SrcAlpha));
  }
  void Blend(BlendFactor dst) { device->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(dst)); }
};

// Indices for 128 quads, built at the first call and shared afterwards. The second quad reads 4,
// 5, 6, 6, 5, 7 and the last ends at vertex 511, so one draw may use at most 512 vertices and 768
// indices.
const uint16_t* QuadIndices() {
  static const std::vector<uint16_t> indices = [] {
    std::vector<uint16_t> v;
    for (uint16_t b = 0; b < 512; b += 4) {
      for (uint16_t k : {0, 1, 2, 2, 1, 3}) v.push_back(static_cast<uint16_t>(b + k));
    }
    return v;
  }();
  return indices.data();
}

// The fade quad: alpha 255 - AfterImage, black, rhw 0 as in the first frames.
// A clear (AfterImage 0) over a surface it has cleared already skips every
// tile, so it alternates with a clear to a blue of 1, as if each frame had
// drawn over every tile.
void BM_DeviceFadeQuad(benchmark::State& state) {
  DeviceRig rig(LevelArg(state.range(0)));
  rig.Blend(BlendFactor::InvSrcAlpha);
  rig.device->SetTexture(0, nullptr);
  const uint32_t alpha = static_cast<uint32_t>(255 - state.range(1));
  ScreenVertex v[4];
  // Corners run left to right, then top to bottom, as the order 0, 1, 2, 2, 1, 3 needs to form a
  // rectangle.
  const float xy[4][2] = {{0, 0}, {kWidth, 0}, {0, kHeight}, {kWidth, kHeight}};
  for (int i = 0; i < 4; ++i) {
    v[i].x = xy[i][0];
    v[i].y = xy[i][1];
    v[i].z = 1;
    v[i].diffuse = alpha << 24;
  }
  std::fill(rig.render->pixels.begin(), rig.render->pixels.end(), 0x00C08040u);
  uint32_t blue = 0;
  for (auto _ : state) {
    // Alpha is 255 exactly when the afterimage argument is 0; the blue bit then flips before each
    // draw, starting with 1.
    if (alpha == 255) {
      blue ^= 1;
      for (ScreenVertex& corner : v) corner.diffuse = (alpha << 24) | blue;
    }
    rig.device->DrawIndexedPrimitive(PrimitiveType::TriangleList, kScreenVertexFormat, v, 4, QuadIndices(), 6);
    benchmark::ClobberMemory();
  }
  SetRate(state, kPixels);
}
BENCHMARK(BM_DeviceFadeQuad)
    ->ArgNames({"level", "afterimage"})
    ->ArgsProduct({{0, 1, 2}, {0, 64}})
    ->Unit(benchmark::kMillisecond);

// Sprites as the spark pass sends them: per sprite a turned core square and
// a glow square three times larger, additive, textured, constant colour.
// The px/s counter counts the area of the quads.
void BM_DeviceSmallSprites(benchmark::State& state) {
  DeviceRig rig(LevelArg(state.range(0)));
  rig.Blend(BlendFactor::One);
  rig.device->SetTexture(0, rig.sprite.get());
  const int sprites = static_cast<int>(state.range(1));
  // Spread over the whole screen, or clustered the way one burst's sparks are.
  const bool clustered = state.range(2) != 0;
  // A fixed seed gives the same sprites at every raster level, so the levels can be compared.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> px(clustered ? 800.0f : 0.0f, clustered ? 1100.0f : kWidth);
  std::uniform_real_distribution<float> py(clustered ? 400.0f : 0.0f, clustered ? 700.0f : kHeight);
  std::uniform_real_distribution<float> half(1.0f, 5.0f), angle(0, 6.2831853f);
  // Eight vertices per sprite: four for the core, then four for the glow.
  std::vector<ScreenVertex> v(static_cast<size_t>(sprites) * 8);
  double area = 0;
  for (int s = 0; s < sprites; ++s) {
    const float x = px(rng), y = py(rng), a = angle(rng), h = half(rng);
    const uint32_t colour = (static_cast<uint32_t>(rng() % 256) << 24) | (rng() & 0x00FFFFFFu);
    for (int q = 0; q < 2; ++q) {
      // The vector from the centre to the first corner; the others are its quarter turns. h is
      // therefore half the diagonal, not half the side.
      const float hx = h * (q == 0 ? 1.0f : 3.0f) * std::cos(a), hy = h * (q == 0 ? 1.0f : 3.0f) * std::sin(a);
      const float cx[4] = {x + hx, x - hy, x + hy, x - hx}, cy[4] = {y + hy, y + hx, y - hx, y - hy};
      const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int k = 0; k < 4; ++k) {
        ScreenVertex& sv = v[static_cast<size_t>(s * 8 + q * 4 + k)];
        sv.x = cx[k];
        sv.y = cy[k];
        sv.z = 1;
        // One rhw for all corners, so the texture coordinates run linearly across the quad.
        sv.rhw = 1.0f / 20000.0f;
        sv.diffuse = colour;
        sv.u = uv[k][0];
        sv.v = uv[k][1];
      }
      // A square with half diagonal r has the area 2 * r * r: with h = 5 the core adds 50 and the
      // glow 450. Parts beyond the screen edge are included.
      area += 2.0 * (hx * hx + hy * hy);
    }
  }
  std::fill(rig.render->pixels.begin(), rig.render->pixels.end(), 0u);
  for (auto _ : state) {
    for (int s = 0; s < sprites; s += 64) {
      // The last batch may be short: 6000 sprites make 93 batches of 64 and one of 48.
      const int n = std::min(64, sprites - s);
      // Moving the vertex pointer on by whole sprites lets each batch use the shared indices from
      // 0 again.
      rig.device->DrawIndexedPrimitive(PrimitiveType::TriangleList, kScreenVertexFormat, &v[static_cast<size_t>(s) * 8],
                                       static_cast<uint32_t>(n * 8), QuadIndices(), static_cast<uint32_t>(n * 12));
    }
    benchmark::ClobberMemory();
  }
  SetRate(state, static_cast<int64_t>(area));
  state.counters["sprites/s"] = benchmark::Counter(sprites, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeviceSmallSprites)
    ->ArgNames({"level", "sprites", "clustered"})
    ->ArgsProduct({{0, 1, 2}, {6000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A few very large sprites (flashes, mirrored glows) of up to 500 pixels.
void BM_DeviceLargeSprites(benchmark::State& state) {
  DeviceRig rig(LevelArg(state.range(0)));
  rig.Blend(BlendFactor::One);
  rig.device->SetTexture(0, rig.sprite.get());
  std::vector<ScreenVertex> v;
  double area = 0;
  for (int s = 0; s < 8; ++s) {
    // Centres run from x = 200 to 1600 at mid-height, 200 apart, so the sprites, 500 across the
    // diagonal, overlap heavily.
    const float x = 200.0f + 200.0f * s, y = 540.0f, h = 250.0f, a = 0.3f * s;
    const float hx = h * std::cos(a), hy = h * std::sin(a);
    const float cx[4] = {x + hx, x - hy, x + hy, x - hx}, cy[4] = {y + hy, y + hx, y - hx, y - hy};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
      ScreenVertex sv;
      sv.x = cx[k];
      sv.y = cy[k];
      sv.z = 1;
      sv.rhw = 1.0f / 3000.0f;
      sv.diffuse = 0x60FFC080u;
      sv.u = uv[k][0];
      sv.v = uv[k][1];
      v.push_back(sv);
    }
    // 125000 for each sprite, one million for the eight together.
    area += 2.0 * h * h;
  }
  for (auto _ : state) {
    // The whole set is a single draw of 32 vertices, well within the shared index table.
    rig.device->DrawIndexedPrimitive(PrimitiveType::TriangleList, kScreenVertexFormat, v.data(),
                                     static_cast<uint32_t>(v.size()), QuadIndices(), 8 * 6);
    benchmark::ClobberMemory();
  }
  SetRate(state, static_cast<int64_t>(area));
}
BENCHMARK(BM_DeviceLargeSprites)->ArgName("level")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Glows as the storms draw them: 2048 additive sprites of 30 to 70 pixels
// across, turned every way, over the whole surface, of one colour each with
// the given alpha; with trail 1 the last corner of each has its own rhw, as
// a streak's trailing corner does.
void BM_DeviceGlows(benchmark::State& state) {
  DeviceRig rig(LevelArg(state.range(0)));
  rig.Blend(BlendFactor::One);
  rig.device->SetTexture(0, rig.sprite.get());
  const auto alpha = static_cast<uint32_t>(state.range(1));
  const bool trail = state.range(2) != 0;
  std::vector<ScreenVertex> v;
  uint32_t seed = 12345;
  // A small linear congruential generator returning values from 0 to 1 inclusive. Its fixed
  // starting value repeats the same sprites for each combination of arguments.
  const auto next = [&] {
    seed = seed * 214013u + 2531011u;
    return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  double area = 0;
  for (int s = 0; s < 2048; ++s) {
    // h is half the diagonal, from 15 to 35. The calls to next run in the order written, so
    // reordering these variables would change the picture.
    const float x = next() * kWidth, y = next() * kHeight, h = 15.0f + 20.0f * next(), a = 6.2831853f * next();
    const float hx = h * std::cos(a), hy = h * std::sin(a);
    const float cx[4] = {x + hx, x - hy, x + hy, x - hx}, cy[4] = {y + hy, y + hx, y - hx, y - hy};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Red varies while green stays at 0x80 and blue at 0x40.
    const uint32_t colour = (alpha << 24) | ((static_cast<uint32_t>(next() * 255.0f) << 16) | 0x8040u);
    for (int k = 0; k < 4; ++k) {
      ScreenVertex sv;
      sv.x = cx[k];
      sv.y = cy[k];
      sv.z = 1;
      // A differing rhw makes the texture mapping perspective rather than linear over the quad,
      // which lets the two trail settings show what that costs.
      sv.rhw = trail && k == 3 ? 1.0f / 2900.0f : 1.0f / 3000.0f;
      sv.diffuse = colour;
      sv.u = uv[k][0];
      sv.v = uv[k][1];
      v.push_back(sv);
    }
    area += 2.0 * h * h;
  }
  for (auto _ : state) {
    // The 8192 vertices go out as 16 draws of 128 quads, each filling the index table completely.
    for (size_t first = 0; first < v.size(); first += 512) {
      rig.device->DrawIndexedPrimitive(PrimitiveType::TriangleList, kScreenVertexFormat, v.data() + first, 512,
                                       QuadIndices(), 128 * 6);
    }
    benchmark::ClobberMemory();
  }
  SetRate(state, static_cast<int64_t>(area));
}
BENCHMARK(BM_DeviceGlows)
    ->ArgNames({"level", "alpha", "trail"})
    ->ArgsProduct({{1, 2}, {96, 255}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The water: 256 untextured alpha squares of 5000 x 5000 world units on the
// plane under a viewer at height 1000 looking along +z, so that half of them
// lie behind the eye and some straddle it. The px/s counter counts the lower
// half of the screen, which they cover.
void BM_DeviceWaterSquares(benchmark::State& state) {
  DeviceRig rig(LevelArg(state.range(0)));
  rig.Blend(BlendFactor::InvSrcAlpha);
  rig.device->SetTexture(0, nullptr);
  // Half the height is both the projection's scale and the vertical centre; b is the horizontal
  // centre.
  const float a = kHeight / 2.0f, b = kWidth / 2.0f;
  std::vector<ScreenVertex> squares;
  // Sixteen steps in z times sixteen in x give the 256 squares.
  for (float z0 = -40000; z0 < 40000; z0 += 5000) {
    for (float x0 = -40000; x0 < 40000; x0 += 5000) {
      const float corners[4][2] = {{x0, z0}, {x0 + 5000, z0}, {x0, z0 + 5000}, {x0 + 5000, z0 + 5000}};
      for (const auto& c : corners) {
        const float w = c[1] + 1.0f;  // never exactly 0
        ScreenVertex v;
        v.x = c[0] / w * a + b;
        // The plane lies 1000 below the eye, so a corner at z = 5000 lands near y = 648. At z =
        // -5000 the same formula gives about 432 with a negative rhw, a position on the screen
        // that is not really visible. The squares from z = -5000 to 0 have corners of both kinds,
        // with w at -4999 and 1.
        v.y = 1000.0f / w * a + a;
        v.z = 1;
        v.rhw = 1.0f / w;
        v.diffuse = 0x40000080u;
        squares.push_back(v);
      }
    }
  }
  std::fill(rig.render->pixels.begin(), rig.render->pixels.end(), 0x00406080u);
  for (auto _ : state) {
    for (size_t i = 0; i < squares.size(); i += 4) {
      // One strip per square, so an iteration makes 256 separate draws and includes their set-up
      // cost.
      rig.device->DrawPrimitive(PrimitiveType::TriangleStrip, kScreenVertexFormat, &squares[i], 4);
    }
    benchmark::ClobberMemory();
  }
  SetRate(state, kPixels / 2);
}
BENCHMARK(BM_DeviceWaterSquares)->ArgName("level")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
