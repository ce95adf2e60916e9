// The video path's own costs at 1920x1080: the conversion of a frame to
// 4:2:0, which runs on the encoding thread, and handing a frame to an open
// video (the copy that the composing thread pays, the encoder running behind).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video/video_file.h"
#include "platform/video/yuv_conversion.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

std::vector<uint32_t> Picture() {
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  uint32_t state = 1;
  for (uint32_t& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = state >> 8;
  }
  return pixels;
}

void BM_XrgbToYuv420(benchmark::State& state) {
  const std::vector<uint32_t> pixels = Picture();
  std::vector<uint8_t> y(static_cast<size_t>(kWidth) * kHeight), u(y.size() / 4), v(y.size() / 4);
  const lv::YuvPlanes planes{y.data(), u.data(), v.data(), kWidth, kWidth / 2, kWidth / 2};
  for (auto _ : state) {
    lv::XrgbToYuv420(pixels.data(), kWidth, kWidth, kHeight, planes);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_XrgbToYuv420)->Unit(benchmark::kMillisecond);

// A black picture with a little light, as most frames are; the encoder's
// own threads run beside the timed one.
void BM_VideoFileAddFrame(benchmark::State& state) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int i = 0; i < 2000; ++i) pixels[(i * 7919u) % pixels.size()] = 0xFFC080;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("lumivanta-bench-" + std::to_string(getpid()) + ".mp4")).string();
  lv::VideoSettings settings;
  settings.path = path;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.rateNumerator = 100;
  settings.rateDenominator = 3;
  std::string error;
  std::unique_ptr<lv::VideoFile> video = lv::OpenVideoFile(settings, &error);
  if (!video) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) video->AddFrame(pixels.data(), kWidth);
  video->Finish(&error);
  std::filesystem::remove(path);
}
BENCHMARK(BM_VideoFileAddFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
