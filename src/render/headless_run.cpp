#include "render/headless_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/device/png_file.h"
#include "platform/device/software_driver.h"
#include "platform/device/trace_driver.h"
#include "platform/gdi/fonts.h"
#include "render/display.h"
#include "render/state_dump.h"

namespace lv {
namespace {

constexpr int32_t kLargestSide = 16384;

// Reads the seed at set-up; the run moves it one frame interval before each
// frame, and it stands still while a frame is composed.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t start) : now(start) {}
  uint32_t TickCount() override { return now; }
  void Sleep(uint32_t) override {}
  uint32_t now;
};

class StandardErrorMessages final : public MessageBoxes {
 public:
  void Show(std::string_view text, std::string_view caption) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
};

class QuitRecord final : public QuitRequests {
 public:
  void PostQuit(int) override { posted = true; }
  bool posted = false;
};

// The headless "window": its client area is the requested size, and every
// presented frame goes into the next numbered PNG file when a folder is set.
class PngWindow final : public Window {
 public:
  PngWindow(int32_t width, int32_t height, std::string folder)
      : width_(width), height_(height), folder_(std::move(folder)) {}

  ClientRect GetClientRect() const override { return {0, 0, width_, height_}; }

  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    ++presented_;
    if (folder_.empty() || !error_.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u.png", presented_);
    const std::string path = folder_ + name;
    std::string error;
    if (!WritePng(path, pixels, pitch, width, height, &error)) error_ = path + ": " + error;
  }

  const std::string& Error() const { return error_; }

 private:
  int32_t width_;
  int32_t height_;
  std::string folder_;
  uint32_t presented_ = 0;
  std::string error_;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int Fail(const std::string& message) {
  std::fprintf(stderr, "lumivanta: %s\n", message.c_str());
  return 1;
}

// Opened before the run so that a path that cannot be written fails at once.
bool OpenOutput(const std::string& path, File& file, std::string& error) {
  if (path.empty()) return true;
  file.reset(std::fopen(path.c_str(), "wb"));
  if (!file) error = "cannot write " + path + ": " + std::strerror(errno);
  return static_cast<bool>(file);
}

bool WriteOutput(File& file, const std::string& path, const std::string& text, std::string& error) {
  if (!file) return true;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) error = "cannot write " + path + ": " + std::strerror(errno);
  return written && closed;
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
  if (options.width < 1 || options.height < 1 || options.width > kLargestSide || options.height > kLargestSide) {
    return Fail("--size must be between 1x1 and " + std::to_string(kLargestSide) + "x" +
                std::to_string(kLargestSide));
  }
  std::string error;
  File stateFile;
  File traceFile;
  if (!OpenOutput(options.stateFile, stateFile, error) || !OpenOutput(options.traceFile, traceFile, error)) {
    return Fail(error);
  }
  if (!options.pngDir.empty()) {
    std::error_code code;
    std::filesystem::create_directories(options.pngDir, code);
    if (code) return Fail("cannot create " + options.pngDir + ": " + code.message());
  }

  VirtualClock clock(options.seed);
  StandardErrorMessages messages;
  QuitRecord quit;
  gfx::SoftwareDriverOptions software;
  software.screenWidth = options.width;
  software.screenHeight = options.height;
  software.threads = options.threads;
  const std::unique_ptr<gfx::DriverFactory> softwareDrivers = gfx::CreateSoftwareDriverFactory(software);
  gfx::TraceRecorder recorder;
  std::unique_ptr<gfx::DriverFactory> traceDrivers;
  if (traceFile) traceDrivers = gfx::CreateTraceDriverFactory(*softwareDrivers, recorder);

  PngWindow window(options.width, options.height, options.pngDir);
  auto display = std::make_unique<Display>();
  display->services.drivers = traceDrivers ? traceDrivers.get() : softwareDrivers.get();
  display->services.messages = &messages;
  display->services.quit = &quit;
  display->services.clock = &clock;
  display->services.settingsDir = options.settingsDir;
  display->services.openFont = gdi::OpenFont;

  // The order of window creation.
  const ClientRect client = window.GetClientRect();
  display->ClientWidth = client.right - client.left;
  display->ClientHeight = client.bottom - client.top;
  InitDirectDraw(*display, window);
  InitDevice(*display);
  ReadDisplaySettings(*display);
  if (quit.posted) return Fail("the display could not be set up");
  if (!display->logoFontError.empty()) return Fail(display->logoFontError);

  const uint32_t interval = 30u * (display->params.FrameRate + 1u);
  for (uint32_t frame = 1; frame <= options.frames; ++frame) {
    clock.now += interval;
    if (traceFile && frame == options.frames) recorder.BeginFrame(frame);
    ComposeFrame(*display, window);
    if (!window.Error().empty()) return Fail("cannot write " + window.Error());
  }
  recorder.Stop();

  if (!WriteOutput(stateFile, options.stateFile, FormatStateDump(*display, options.frames), error) ||
      !WriteOutput(traceFile, options.traceFile, recorder.Text(), error)) {
    return Fail(error);
  }
  ReleaseDevice(*display);
  return 0;
}

}  // namespace lv
