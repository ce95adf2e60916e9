#include "render/headless_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string_view>

#include "platform/console/frame_stats.h"
#include "platform/console/progress_line.h"
#include "platform/device/png_file.h"
#include "platform/device/software_driver.h"
#include "platform/device/trace_driver.h"
#include "platform/files/atomic_file.h"
#include "platform/gdi/fonts.h"
#include "platform/video/video_file.h"
#include "render/display.h"
#include "render/state_dump.h"

namespace lv {
namespace {

// At this limit a frame of 32-bit pixels takes 16384 x 16384 x 4 bytes, 1 GiB, which still fits a
// signed 32-bit count.
constexpr int32_t kLargestSide = 16384;

std::string FrameName(uint32_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06u.png", frame);
  return name;
}

// Reads the seed at set-up; the run moves it one frame interval before each
// frame, and it stands still while a frame is composed.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t start) : now(start) {}
  // Both readings ComposeFrame takes in a frame are equal, so LastFrameTime stays 0 and the
  // picture does not depend on how fast the machine draws.
  uint32_t TickCount() override { return now; }
  // Returns at once and leaves the time alone; RunHeadless moves it.
  void Sleep(uint32_t) override {}
  uint32_t now;
};

class StandardErrorMessages final : public MessageBoxes {
 public:
  // The views need not end in a zero byte, so their lengths are passed along.
  void Show(std::string_view text, std::string_view caption) override {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
};

// Turns a quit request into a flag, since there is no message loop to end. RunHeadless reads it
// right after set-up; the request ReleaseDevice posts at the end comes after that and changes
// nothing.
class QuitRecord final : public QuitRequests {
 public:
  void PostQuit(int) override { posted = true; }
  bool posted = false;
};

// The headless "window": its client area is the requested size, and every
// presented frame goes into the next numbered PNG file when a folder is set,
// and into the video when one is open. The time spent there is the frame's
// presentation.
class OutputWindow final : public Window {
 public:
  OutputWindow(int32_t width, int32_t height, std::string folder)
      : width_(width), height_(height), folder_(std::move(folder)) {}

  // The video is opened once the settings give the frame rate.
  void SetVideo(VideoFile* video) { video_ = video; }

  ClientRect GetClientRect() const override { return {0, 0, width_, height_}; }

  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    const auto start = std::chrono::steady_clock::now();
    ++presented_;
    if (!error_.empty()) return;
    if (!folder_.empty()) {
      const std::string path = folder_ + "/" + FrameName(presented_);
      std::string error;
      // The folder's stale temporary files were cleared before the first frame.
      if (!WritePng(path, pixels, pitch, width, height, &error, StaleTemporaries::Leave)) error_ = path + ": " + error;
    }
    // The video was opened at the client's size, which every presentation shows.
    if (video_ != nullptr && error_.empty() && width == width_ && height == height_ && !video_->AddFrame(pixels, pitch)) {
      videoFailed_ = true;
    }
    lastPresent_ = MicrosecondsSince(start);
  }

  const std::string& Error() const { return error_; }
  bool VideoFailed() const { return videoFailed_; }
  // The time the last frame spent here, in microseconds.
  uint32_t TakePresentTime() {
    // Reading clears the value, so a frame that presents nothing counts as 0 and does not repeat
    // the previous time.
    const uint32_t us = lastPresent_;
    lastPresent_ = 0;
    return us;
  }

 private:
  int32_t width_;
  int32_t height_;
  std::string folder_;
  VideoFile* video_ = nullptr;
  uint32_t presented_ = 0;
  uint32_t lastPresent_ = 0;
  std::string error_;
  bool videoFailed_ = false;
};

// Returns the exit code, so that a caller can report and leave in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "lumivanta: %s\n", message.c_str());
  return 1;
}

// A file written at the end must be writable from the start, so that a bad
// path fails before any frame.
bool CheckOutput(const std::string& path, std::string& error) {
  // An empty path means the output is not wanted, which counts as success.
  if (path.empty()) return true;
  std::string why;
  if (CanReplaceFile(path, &why)) return true;
  error = "cannot write " + path + ": " + why;
  return false;
}

// The frame number of a name "frame-NNNNNN.png", 0 for any other name.
uint32_t FrameNumberOf(std::string_view name) {
  constexpr std::string_view kStart = "frame-", kEnd = ".png";
  if (name.size() < kStart.size() + 6 + kEnd.size() || name.substr(0, kStart.size()) != kStart ||
      name.substr(name.size() - kEnd.size()) != kEnd) {
    return 0;
  }
  const std::string_view digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  uint64_t number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9' || number > 0xFFFFFFFFu) return 0;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return number <= 0xFFFFFFFFu && FrameName(static_cast<uint32_t>(number)) == name ? static_cast<uint32_t>(number) : 0;
}

// The folder of the frames, made when missing, must take them all before
// the first is drawn: it takes new files, and no name of a frame to come
// holds anything but a regular file or a link. Temporary files of frames
// that killed runs left are removed here, once for the whole run.
bool CheckFrameFolder(const std::string& folder, uint32_t frames, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) {
    error = "cannot create " + folder + ": " + code.message();
    return false;
  }
  std::string why;
  const std::string first = folder + "/" + FrameName(1);
  if (!CanReplaceFile(first, &why)) {
    error = "cannot write " + first + ": " + why;
    return false;
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int listing = dir >= 0 ? dup(dir) : -1;
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    error = "cannot read " + folder + ": " + std::strerror(errno);
    if (listing >= 0) close(listing);
    if (dir >= 0) close(dir);
    return false;
  }
  ClearStaleTemporaries(dir, [](std::string_view name) { return FrameNumberOf(name) != 0; }, ".tmp");
  rewinddir(entries);  // the listing shares its place with the sweep's
  bool ok = true;
  while (const dirent* entry = readdir(entries)) {
    const uint32_t number = FrameNumberOf(entry->d_name);
    if (number == 0 || number > frames || CheckReplaceable(dir, entry->d_name, &why)) continue;
    error = "cannot write " + folder + "/" + entry->d_name + ": " + why;
    ok = false;
    break;
  }
  closedir(entries);
  close(dir);
  return ok;
}

bool WriteOutput(const std::string& path, const std::string& text, std::string& error) {
  if (path.empty()) return true;
  std::string why;
  if (ReplaceFile(path, text, &why)) return true;
  error = "cannot write " + path + ": " + why;
  return false;
}

// Frames per second of a frame interval in milliseconds, as a reduced fraction.
void FrameRateOf(uint32_t intervalMs, int32_t& numerator, int32_t& denominator) {
  // An interval of 60 ms has the divisor 20 and gives 50/3 frames per second, exact where a
  // rounded decimal would drift. The interval must not be 0, or the denominator would be 0.
  const uint32_t divisor = std::gcd(1000u, intervalMs);
  numerator = static_cast<int32_t>(1000u / divisor);
  denominator = static_cast<int32_t>(intervalMs / divisor);
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
  if (options.width < 1 || options.height < 1 || options.width > kLargestSide || options.height > kLargestSide) {
    return Fail("--size must be between 1x1 and " + std::to_string(kLargestSide) + "x" +
                std::to_string(kLargestSide));
  }
  std::string error;
  if (!CheckOutput(options.stateFile, error) || !CheckOutput(options.traceFile, error)) return Fail(error);
  if (!options.pngDir.empty() && !CheckFrameFolder(options.pngDir, options.frames, error)) return Fail(error);

  VirtualClock clock(options.seed);
  StandardErrorMessages messages;
  QuitRecord quit;
  gfx::SoftwareDriverOptions software;
  software.screenWidth = options.width;
  software.screenHeight = options.height;
  software.threads = options.threads;
  const gfx::DeviceChoice device = gfx::ChooseDevice(options.device, software);
  gfx::TraceRecorder recorder;
  std::unique_ptr<gfx::DriverFactory> traceDrivers;
  if (!options.traceFile.empty()) traceDrivers = gfx::CreateTraceDriverFactory(*device.drivers, recorder);

  FrameStats stats;
  std::unique_ptr<VideoFile> video;
  OutputWindow window(options.width, options.height, options.pngDir);
  auto display = std::make_unique<Display>();
  display->services.drivers = traceDrivers ? traceDrivers.get() : device.drivers.get();
  display->services.messages = &messages;
  display->services.quit = &quit;
  display->services.clock = &clock;
  display->services.settingsDir = options.settingsDir;
  display->services.overrides = options.overrides;
  display->services.openFont = gdi::OpenFont;

  // The order of window creation.
  SetUpOnWindow(*display, window);
  ReadDisplaySettings(*display);
  if (quit.posted) return Fail("the display could not be set up");
  if (!display->logoFontError.empty()) return Fail(display->logoFontError);

  const uint32_t interval = 30u * (display->params.FrameRate + 1u);
  if (!options.videoFile.empty()) {
    VideoSettings settings;
    settings.path = options.videoFile;
    settings.width = options.width;
    settings.height = options.height;
    FrameRateOf(interval, settings.rateNumerator, settings.rateDenominator);
    settings.quality = options.videoQuality;
    settings.stopRequested = options.stopRequested;
    video = OpenVideoFile(settings, &error);
    if (!video) return Fail(error);
  }
  window.SetVideo(video.get());

  ProgressLine progress = StartProgressLine(2, options.frames, options.quiet);
  bool stopped = false;
  for (uint32_t frame = 1; frame <= options.frames; ++frame) {
    clock.now += interval;
    if (traceDrivers && frame == options.frames) recorder.BeginFrame(frame);
    const auto start = std::chrono::steady_clock::now();
    ComposeFrame(*display, window);
    if (options.stats) {
      const uint32_t whole = MicrosecondsSince(start);
      const uint32_t present = window.TakePresentTime();
      RecordDuration(stats.compose, whole > present ? whole - present : 0);
      RecordDuration(stats.present, present);
    }
    if (!window.Error().empty()) {
      EndProgressLine(progress);
      return Fail("cannot write " + window.Error());
    }
    if (window.VideoFailed()) break;
    UpdateProgressLine(progress, frame);
    if (options.stopRequested != nullptr && options.stopRequested()) {
      stopped = true;
      break;
    }
  }
  EndProgressLine(progress);
  recorder.Stop();

  if (video && !video->Finish(&error)) return Fail(error);
  if (options.stats) std::fputs(("device: " + *device.note + "\n").c_str(), stderr);
  if (options.stats) std::fputs(FormatFrameStats(stats, gfx::NoteSaysGl(*device.note) ? 0 : gfx::DrawingThreadCount(options.threads), "present").c_str(), stderr);
  if (stopped) return 0;
  if (!WriteOutput(options.stateFile, FormatStateDump(*display, options.frames), error) ||
      !WriteOutput(options.traceFile, recorder.Text(), error)) {
    return Fail(error);
  }
  ReleaseDevice(*display);
  return 0;
}

}  // namespace lv
