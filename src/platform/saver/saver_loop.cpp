#include "platform/saver/saver_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/clock/monotonic_clock.h"
#include "platform/device/software_driver.h"

namespace lv {
namespace {

// Wall time a frame's shading may take before it is spread over more threads.
constexpr int32_t kLiveThreadBudgetUs = 15000;

class LoopQuit final : public QuitRequests {
 public:
  void PostQuit(int code) override {
    if (!posted) code_ = code;
    posted = true;
  }
  int Code() const { return code_; }
  bool posted = false;

 private:
  int code_ = 0;
};

class LoopTimer final : public FrameTimer {
 public:
  void StartTimer(uint32_t, uint32_t) override { running = true; }
  void StopTimer(uint32_t) override { running = false; }
  bool running = false;
};

// Counts every presentation on its way to the window, for the default
// procedure, and times it for the frame stats when they are kept.
class CountedWindow final : public Window {
 public:
  CountedWindow(Window& inner, bool timed) : inner_(inner), timed_(timed) {}
  uint32_t* LendPixels(int32_t width, int32_t height, int32_t& pitch) override {
    return inner_.LendPixels(width, height, pitch);
  }
  ClientRect GetClientRect() const override { return inner_.GetClientRect(); }
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override {
    if (timed_) {
      const auto start = std::chrono::steady_clock::now();
      inner_.ShowPixels(pixels, pitch, width, height);
      presentUs += MicrosecondsSince(start);
    } else {
      inner_.ShowPixels(pixels, pitch, width, height);
    }
    ++shown;
  }
  NativeWindow Native() const override { return inner_.Native(); }
  void ShownNatively(uint32_t us) override {
    inner_.ShownNatively(us);
    presentUs += us;
    ++shown;
  }
  uint64_t shown = 0;
  uint32_t presentUs = 0;

 private:
  Window& inner_;
  bool timed_;
};

SaverMessage MessageFor(HostEventKind kind) {
  switch (kind) {
    case HostEventKind::MouseMove: return SaverMessage::MouseMove;
    case HostEventKind::KeyDown: return SaverMessage::KeyDown;
    case HostEventKind::ButtonDown: return SaverMessage::ButtonDown;
    case HostEventKind::FocusGained: return SaverMessage::FocusGained;
    case HostEventKind::FocusLost: return SaverMessage::FocusLost;
    case HostEventKind::CloseRequest: return SaverMessage::CloseRequest;
    default: return SaverMessage::Other;
  }
}

}  // namespace

int TimerWaitMs(uint32_t now, uint32_t lastTimer, uint32_t lastFrameStart, uint32_t intervalMs) {
  // The window procedure's own test, in its unsigned arithmetic: a timer
  // message now would reset a wrapped start or compose a frame.
  const uint32_t due = lastFrameStart + intervalMs;
  if (now < lastFrameStart || now >= due) return now == lastTimer ? 1 : 0;
  return static_cast<int>(due - now);
}

int32_t HostDefaultProcedure::DefScreenSaverProc(Window&, SaverMessage message, uint64_t wparam, int64_t) {
  switch (message) {
    case SaverMessage::CloseRequest:
      closeRequested_ = true;
      break;
    case SaverMessage::KeyDown:
      if (kind_ == WindowKind::FullScreen) closeRequested_ = true;
      if (kind_ == WindowKind::Desktop && (wparam == 'q' || wparam == 'Q' || wparam == kKeyEscape)) {
        closeRequested_ = true;
      }
      break;
    case SaverMessage::ButtonDown:
      if (kind_ == WindowKind::FullScreen && wparam >= 1 && wparam <= 3) closeRequested_ = true;
      break;
    case SaverMessage::FocusGained:
      // A second gain without a loss in between interrupts nothing.
      if (!focused_) focusedSince_ = clock_.TickCount();
      focused_ = true;
      break;
    case SaverMessage::FocusLost:
      // Only a focus the window had can be lost; a window manager that never
      // gave it focus does not end the display at once, nor one that takes it
      // back while it maps the window. The ticks wrap after 49 days: their
      // difference does not.
      if (kind_ == WindowKind::FullScreen && focused_ && framesShown_ > 0 &&
          clock_.TickCount() - focusedSince_ >= kSettledFocusMs) {
        closeRequested_ = true;
      }
      focused_ = false;
      break;
    default:
      break;
  }
  return 0;
}

SaverLoopResult RunSaverLoop(HostWindow& window, SaverClient& client, const SaverLoopConfig& config) {
  LoopQuit quit;
  LoopTimer timer;
  CountedWindow target(window, config.stats != nullptr);
  HostDefaultProcedure defaultProc(window.Kind(), *config.clock, target.shown);

  std::unique_ptr<gfx::DriverFactory> drivers;
  std::shared_ptr<std::string> deviceNote;
  // Auto refused GL once for good: a new size or a restart keeps the
  // software device. Where it took GL, it stays auto, so that a GL device
  // that cannot be made again still falls back to software.
  gfx::DeviceKind device = config.failAt != gfx::FailPoint::None ? gfx::DeviceKind::Software : config.device;
  auto send = [&](SaverMessage message, uint64_t wparam = 0) { client.WindowProc(target, message, wparam, 0); };

  // The render surface has the screen's size, or the window's where that
  // is larger.
  auto makeDrivers = [&] {
    const ClientRect rect = window.GetClientRect();
    gfx::SoftwareDriverOptions options;
    window.ScreenSize(options.screenWidth, options.screenHeight);
    options.screenWidth = std::max(options.screenWidth, rect.right - rect.left);
    options.screenHeight = std::max(options.screenHeight, rect.bottom - rect.top);
    options.failAt = config.failAt;
    options.threads = config.threads;
    // A saver runs for hours: frames that one thread shades well within
    // the interval stay on fewer threads, which costs less CPU in all.
    options.threadBudgetUs = kLiveThreadBudgetUs;
    gfx::DeviceChoice choice = gfx::ChooseDevice(device, options);
    drivers = std::move(choice.drivers);
    // The first choice says why; a GL device's note tells what it runs on.
    if (!deviceNote || choice.gl) deviceNote = choice.note;
    if (!choice.gl) device = gfx::DeviceKind::Software;
  };
  // Window creation.
  // Window creation. A set-up again first ends the client's run, before the
  // drivers it was made from go away.
  bool begun = false;
  auto setUp = [&] {
    window.Prepare();
    if (begun) client.End();
    makeDrivers();
    client.Begin(SaverClientServices{config.clock, &quit, &timer, &defaultProc, config.messages, drivers.get()});
    begun = true;
    send(SaverMessage::Create);
  };

  SaverLoopResult result;
  setUp();
  if (config.onRunning && !quit.posted) config.onRunning();
  // The client runs without what it could not get (the display without its
  // logo's text) rather than not at all, but says once what is missing.
  if (const std::string warning = client.SetUpWarning(); !warning.empty()) {
    std::fprintf(stderr, "lumivanta: %s\n", warning.c_str());
  }
  bool mapped = window.Mapped();
  uint32_t lastTimer = config.clock->TickCount();

  while (!quit.posted) {
    int endSignal = 0;
    bool restart = false;
    if (config.takeSignals) config.takeSignals(endSignal, restart);
    if (endSignal != 0 && result.endSignal == 0) {
      result.endSignal = endSignal;
      send(SaverMessage::CloseRequest);
    }

    bool gone = false;
    bool resized = false;
    HostEvent event;
    while (!defaultProc.CloseRequested() && !gone && window.NextEvent(event)) {
      switch (event.kind) {
        case HostEventKind::Resized:
          if (event.width != client.Timing().clientWidth || event.height != client.Timing().clientHeight) {
            resized = true;
          }
          break;
        case HostEventKind::Mapped:
          mapped = true;
          break;
        case HostEventKind::Unmapped:
          mapped = false;
          break;
        case HostEventKind::Gone:
          gone = true;
          break;
        default:
          send(MessageFor(event.kind), event.code);
          break;
      }
    }

    if (defaultProc.CloseRequested() || gone) {
      send(SaverMessage::Destroy);
      window.Destroy();
      break;
    }
    if (restart) {
      send(SaverMessage::Destroy);
      quit = LoopQuit{};
      defaultProc.Reset();
      setUp();
      mapped = window.Mapped();
      continue;
    }
    if (resized) {
      // The show goes on at the new size: only the surfaces and what hangs on
      // the client size are made again.
      window.Prepare();
      client.ReleaseSurfaces();
      makeDrivers();
      client.RemakeSurfaces(drivers.get(), target);
      if (quit.posted) break;
    }

    // Timer messages while the window is mapped, at most one per tick; in
    // between, the loop sleeps until one would start a frame.
    int waitMs = -1;
    if (timer.running && mapped) {
      uint32_t now = config.clock->TickCount();
      if (now != lastTimer) {
        lastTimer = now;
        const uint64_t shownBefore = target.shown;
        target.presentUs = 0;
        const auto start = std::chrono::steady_clock::now();
        send(SaverMessage::Timer);
        if (config.stats != nullptr && target.shown != shownBefore) {
          const uint32_t whole = MicrosecondsSince(start);
          RecordDuration(config.stats->compose, whole > target.presentUs ? whole - target.presentUs : 0);
          RecordDuration(config.stats->present, target.presentUs);
        }
        if (quit.posted) break;
        now = config.clock->TickCount();
      }
      const SaverClientTiming timing = client.Timing();
      waitMs = TimerWaitMs(now, lastTimer, timing.lastFrameStart, timing.frameIntervalMs);
    }
    window.Wait(waitMs, config.wakeFd);
  }

  result.exitCode = quit.Code();
  if (deviceNote) {
    result.deviceLine = "device: " + *deviceNote + "\n";
    result.drewWithGl = gfx::NoteSaysGl(*deviceNote);
  }
  result.simulationTicks = client.End();
  return result;
}

}  // namespace lv
