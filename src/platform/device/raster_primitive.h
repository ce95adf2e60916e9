// Primitives of the software rasteriser once they are set up: the exact edge
// functions, the walking bounds and the span set-up. A primitive recorded
// this way is shaded later over any band of rows, each pixel exactly as if it
// had been drawn at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/device/raster.h"
#include "platform/device/span_pipeline.h"

namespace lv::gfx::raster {

// Edge function in pixel units: pixel (i, j) is on the inner side when
// A * i + B * j + C >= 0; the top-left rule is folded into C.
struct Edge {
  int64_t A, B, C;
};

// A triangle ready for walking: positive orientation, three edges, bounds in
// whole pixels (inclusive).
struct Triangle {  // filled by SetupTriangle
  Edge edge[3];
  int from[3], to[3];  // the corners (0..2, as given) each edge joins
  int64_t minX, maxX, minY, maxY;
};

// A convex quad split along its diagonal: on every row that no end of the
// diagonal lies on, the two triangles together cover exactly the pixels
// inside the quad's four outer edges, which are walked instead of six.
struct ConvexQuad {
  Edge outer[4];
  int64_t specialRow[2];  // rows through an end of the diagonal, or -1
};

enum class PrimitiveKind : uint8_t { Rectangle, Triangle, Pair, ConvexPair };

// One primitive as set up: rows [row0, row1] of the target are touched.
struct RecordedPrimitive {
  PrimitiveKind kind = PrimitiveKind::Triangle;
  int32_t row0 = 0, row1 = -1;
  int32_t left = 0, right = 0;  // Rectangle: columns [left, right)
  SpanFunction fn = nullptr;
  SpanSetup setup;
  Triangle t1, t2;  // Triangle: t1; Pair and ConvexPair: both
  ConvexQuad quad;  // ConvexPair
};

}  // namespace lv::gfx::raster

namespace lv::gfx {

// The primitives of draw calls in submission order; keeps its capacity.
struct PrimitiveRecording {
  std::vector<raster::RecordedPrimitive> primitives;
};

// Shades rows [row0, row1] of a recorded primitive into target, the target
// it was set up for.
void ShadeRecorded(const RasterTarget& target, const raster::RecordedPrimitive& primitive, int64_t row0,
                   int64_t row1);

}  // namespace lv::gfx
