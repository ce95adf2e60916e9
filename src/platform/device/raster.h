// The software rasteriser: draws pre-transformed triangles of ScreenVertex
// into a 32-bit XRGB pixel buffer.
//
// Rules it keeps:
// - Pixel centres at integer coordinates; the top-left fill rule decided
//   exactly on vertex positions snapped to 1/256 pixel.
// - Nothing is written outside the target. A primitive whose vertices all have
//   rhw > 0 and lie within the guard band (|x|, |y| <= kGuardBand) is
//   rasterised directly and scissored; any other goes back to homogeneous
//   coordinates (x * w, y * w, w), w = 1 / rhw, is clipped against w >= 1e-5
//   and the guard band and projected again. rhw = 0 or non-finite counts as
//   w = 1; a triangle with a NaN or infinite position, or whose homogeneous
//   coordinates overflow, is dropped. z is ignored.
// - Colour and texture coordinates are interpolated perspective-correct;
//   equal rhw on all corners is plain affine interpolation. A primitive whose
//   corners all carry the same diffuse colour uses exactly that colour.
// - Two consecutive triangles that share an edge and whose attributes lie in
//   one plane (every sprite quad) are set up once and shaded as one
//   primitive; an axis-aligned one is walked as a plain rectangle.
// - No culling; draw order is kept for every pixel.
// The per-pixel arithmetic is described in span_pipeline.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/device.h"

namespace lv::gfx {

enum class RasterLevel { Scalar, Sse2, Avx2, Best };

// The best level this processor runs.
RasterLevel DetectRasterLevel();
// The level that runs for a requested one: Best detected, Avx2 only where
// the processor has it.
RasterLevel ResolveRasterLevel(RasterLevel level);

constexpr float kGuardBand = 16384.0f;

struct UniformTiles;  // uniform_tiles.h

struct RasterTarget {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  // Optional, for a target of this size: kept up to date by every draw, and
  // lets constant fills skip the tiles they would leave as they are.
  UniformTiles* uniform = nullptr;
};

struct RasterState {
  bool blendEnable = false;
  BlendFactor srcBlend = BlendFactor::One;
  BlendFactor dstBlend = BlendFactor::Zero;
  // Null, or a texture with no pixels, draws with the vertex colour alone.
  const Surface* texture = nullptr;
  // Optional, from BuildGreyQuads for that texture: lets the fast paths
  // sample a grey texture with one load per pixel. It must describe the
  // texture's current pixels.
  const uint32_t* textureGreyQuads = nullptr;
  // False: the stage's alpha is the texture's alone, which is opaque.
  bool alphaFromDiffuse = true;
  RasterLevel level = RasterLevel::Best;
};

// For a texture of power-of-two size whose every texel is grey (red = green
// = blue), fills quads with each texel's wrapped 2x2 neighbourhood of grey
// levels and returns true; otherwise returns false. quads keeps its capacity
// from call to call.
bool BuildGreyQuads(const Surface& texture, std::vector<uint32_t>& quads);

// The grey quads of a texture kept from one bind to the next, rebuilt only
// when the texture's size or pixels differ from those they were built from.
struct GreyQuadCache {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> texels;  // the pixels the quads describe
  std::vector<uint32_t> quads;
  bool grey = false;
  bool built = false;
};

// The grey quads of texture as BuildGreyQuads makes them, or null when it
// has none.
const uint32_t* CachedGreyQuads(GreyQuadCache& cache, const Surface& texture);

// A cache kept for one of several textures, known by its address.
struct TextureGreyQuads {
  const Surface* texture = nullptr;
  GreyQuadCache cache;
};

struct PrimitiveRecording;  // raster_primitive.h

// Draws a triangle list (three vertices per triangle, a remainder is
// ignored) or strip. indices may be null: then the vertices are taken in
// order and count counts vertices; otherwise count counts indices, and a
// triangle with an index >= vertexCount is skipped. With a record, the
// primitives are set up and appended to it instead, to be shaded later by
// ShadeRecorded; the vertices, indices and state are not needed after the
// call, but the texture's pixels and grey quads are.
void DrawTriangles(const RasterTarget& target, const RasterState& state, PrimitiveType type,
                   const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t count,
                   PrimitiveRecording* record = nullptr);

// A draw call split into pieces that can be set up apart: consecutive
// triangles that share an edge may become one primitive, so a piece begins
// only at a triangle that cannot join the one before it.
uint32_t TriangleCount(PrimitiveType type, const uint16_t* indices, uint32_t vertexCount, uint32_t count);
bool BeginsPiece(PrimitiveType type, const uint16_t* indices, uint32_t vertexCount, uint32_t count, uint32_t t);
// DrawTriangles for triangles [firstTriangle, endTriangle) alone, where
// BeginsPiece holds for both ends (or endTriangle is past the last): their
// pixels are exactly those of the whole call's.
void DrawTriangleRange(const RasterTarget& target, const RasterState& state, PrimitiveType type,
                       const ScreenVertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t count,
                       uint32_t firstTriangle, uint32_t endTriangle, PrimitiveRecording* record);

}  // namespace lv::gfx
