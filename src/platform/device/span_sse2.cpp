#include "platform/device/span_pipeline.h"
namespace lv::gfx::raster {
SpanFunction SelectSpanSse2(const SpanSetup&) { return nullptr; }
}  // namespace lv::gfx::raster
