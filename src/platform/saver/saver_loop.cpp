#include "platform/saver/saver_loop.h"

#include <algorithm>
#include <cstdio>

#include "host/display_binding.h"
#include "platform/device/software_driver.h"

namespace lv {
namespace {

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
      hadFocus_ = true;
      break;
    case SaverMessage::FocusLost:
      // Only a focus the window had can be lost; a window manager that never
      // gave it focus does not end the display at once.
      if (kind_ == WindowKind::FullScreen && hadFocus_) closeRequested_ = true;
      break;
    default:
      break;
  }
  return 0;
}

SaverLoopResult RunSaverLoop(HostWindow& window, const SaverLoopConfig& config) {
  LoopQuit quit;
  LoopTimer timer;
  HostDefaultProcedure defaultProc(window.Kind());

  DisplayServices displayServices;
  displayServices.messages = config.messages;
  displayServices.quit = &quit;
  displayServices.clock = config.clock;
  displayServices.settingsDir = config.settingsDir;
  displayServices.openFont = config.openFont;

  std::unique_ptr<gfx::DriverFactory> drivers;
  DisplayBinding display(displayServices);
  ScreenSaverState state;
  const ScreenSaverServices services{config.clock, &quit, &timer, &defaultProc, &display};
  auto send = [&](SaverMessage message, uint64_t wparam = 0) {
    ScreenSaverProc(state, services, window, message, wparam, 0);
  };

  // Window creation. The render surface has the screen's size, or the
  // window's where that is larger.
  auto setUp = [&] {
    window.Prepare();
    const ClientRect rect = window.GetClientRect();
    gfx::SoftwareDriverOptions options;
    window.ScreenSize(options.screenWidth, options.screenHeight);
    options.screenWidth = std::max(options.screenWidth, rect.right - rect.left);
    options.screenHeight = std::max(options.screenHeight, rect.bottom - rect.top);
    options.failAt = config.failAt;
    options.threads = config.threads;
    display.Clear();
    drivers = gfx::CreateSoftwareDriverFactory(options);
    displayServices.drivers = drivers.get();
    display.Reset(displayServices);
    state = ScreenSaverState{};
    send(SaverMessage::Create);
  };

  SaverLoopResult result;
  setUp();
  // The display runs without its logo's text rather than not at all, but
  // says once what is missing.
  if (const std::string& fontError = display.Current().logoFontError; !fontError.empty()) {
    std::fprintf(stderr, "lumivanta: %s\n", fontError.c_str());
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
    HostEvent event;
    while (!defaultProc.CloseRequested() && !gone && window.NextEvent(event)) {
      switch (event.kind) {
        case HostEventKind::Resized:
          // Sizes are taken only at creation: a new size is a new window.
          if (event.width != state.ClientWidth || event.height != state.ClientHeight) restart = true;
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

    // Timer messages while the window is mapped, at most one per tick.
    if (timer.running && mapped) {
      const uint32_t now = config.clock->TickCount();
      if (now != lastTimer) {
        lastTimer = now;
        send(SaverMessage::Timer);
        if (quit.posted) break;
      }
    }
    window.Wait(timer.running && mapped ? 1 : -1, config.wakeFd);
  }

  result.exitCode = quit.Code();
  return result;
}

}  // namespace lv
