#include "platform/device/span_pipeline.h"
namespace lv::gfx::raster {
bool CpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
SpanFunction SelectSpanAvx2(const SpanSetup&) { return nullptr; }
}  // namespace lv::gfx::raster
