// Builds without the SIMD pixel pipelines (any processor but x86-64, or
// LUMIVANTA_SIMD off): no level has an instantiation, so the scalar
// reference draws everything, with the same pixels.
#if !LUMIVANTA_SIMD

#include "platform/device/span_pipeline.h"

namespace lv::gfx::raster {

bool CpuHasAvx2() { return false; }
SpanFunction SelectSpanSse2(const SpanSetup&) { return nullptr; }
SpanFunction SelectSpanAvx2(const SpanSetup&) { return nullptr; }

}  // namespace lv::gfx::raster

#endif
