#include "platform/saver/display_mode.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <memory>
#include <string>

#include "platform/clock/monotonic_clock.h"
#include "platform/device/software_driver.h"
#include "platform/gdi/fonts.h"
#include "platform/saver/frame_dump.h"
#include "platform/saver/message_boxes.h"
#include "platform/saver/saver_loop.h"
#include "platform/saver/saver_signals.h"
#include "platform/saver/sdl_video_driver.h"
#include "platform/saver/sdl_window.h"
#include "platform/saver/single_instance.h"
#include "platform/saver/wayland_show.h"
#include "platform/saver/window_system.h"
// Xlib last: its macros (None, Status, Bool) would clash with names above.
#include "platform/saver/foreign_window.h"
#include "platform/saver/x_errors.h"

namespace lv {
namespace {

std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  return name && *name ? name : "";
}

int NoCompositor(const char* detail) {
  std::fprintf(stderr, "lumivanta: cannot connect to %s%s%s\n", DescribeWaylandCompositor().c_str(),
               detail && *detail ? ": " : "", detail ? detail : "");
  return 1;
}

int NoDisplay(const char* detail) {
  const std::string name = DisplayName();
  std::fprintf(stderr, "lumivanta: cannot open the X display%s%s%s%s%s\n", name.empty() ? "" : " \"",
               name.c_str(), name.empty() ? " (DISPLAY is not set)" : "\"", detail && *detail ? ": " : "",
               detail ? detail : "");
  return 1;
}

// The display's boxes tell of a set-up that failed. Their text goes to
// standard error as well, into the log of whoever started the display: the
// box itself may be shown where nobody looks (under a lock screen, behind a
// settings pane's preview).
class ReportedMessageBoxes final : public MessageBoxes {
 public:
  explicit ReportedMessageBoxes(MessageBoxes& boxes) : boxes_(boxes) {}
  void Show(std::string_view text, std::string_view caption) override {
    std::fprintf(stderr, "lumivanta: the display could not be set up: %.*s (%.*s)\n", static_cast<int>(text.size()),
                 text.data(), static_cast<int>(caption.size()), caption.data());
    boxes_.Show(text, caption);
  }

 private:
  MessageBoxes& boxes_;
};

void TakeSignals(int& endSignal, bool& restart) {
  const PendingSignals pending = TakePendingSignals();
  endSignal = pending.end;
  restart = pending.restart;
}

int Finish(const SaverLoopResult& result, const SaverLoopConfig& config, const std::string& windowSystem) {
  if (config.stats != nullptr) {
    std::fprintf(stderr, "window system: %s\n", windowSystem.c_str());
    std::fputs(result.deviceLine.c_str(), stderr);
    std::fputs(FormatFrameStats(*config.stats, result.drewWithGl ? 0 : gfx::DrawingThreadCount(config.threads), "present").c_str(), stderr);
  }
  if (result.endSignal != 0) EndBySignal(result.endSignal);
  return result.exitCode;
}

// Brings the running full-screen display to the front.
void RaiseRunning(uint64_t window) {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  x11::InstallErrorHandlers();
  if (x11::IsWindow(display, window)) {
    const ::Window w = static_cast<::Window>(window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XRaiseWindow(display, w);
    XSync(display, False);
  }
  XCloseDisplay(display);
}

bool IsWindowOnDisplay(uint64_t window) {
  if (window == 0) return false;
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  x11::InstallErrorHandlers();
  const bool ok = x11::IsWindow(display, window);
  XCloseDisplay(display);
  return ok;
}

// Takes the full-screen lock, or finds the running display that holds it.
// A holder that is gone or stopped, or shows no window within a few seconds
// (hung in its set-up), is stale: its lock is replaced. True when this
// process goes on; false with *running the window to raise (or 0).
bool TakeFullScreenLock(FullScreenLock& lock, const std::string& lockName, bool (*showing)(uint64_t),
                        uint64_t* running) {
  *running = 0;
  LockHolder holder;
  if (lock.Acquire(lockName, &holder)) return true;
  constexpr int kPollMs = 50;
  constexpr int kSetUpGraceMs = 3000;
  int takeOvers = 0;
  for (int waited = 0;; waited += kPollMs) {
    if (showing(holder.window) && ProcessStateOf(holder.pid) == ProcessState::Running) {
      *running = holder.window;
      return false;
    }
    const ProcessState state = holder.pid != 0 ? ProcessStateOf(holder.pid) : ProcessState::Running;
    if (state != ProcessState::Running || waited >= kSetUpGraceMs) {
      std::fprintf(stderr, "lumivanta: replacing the full-screen lock of process %d, which is %s\n",
                   static_cast<int>(holder.pid),
                   state == ProcessState::Gone      ? "gone"
                   : state == ProcessState::Stopped ? "stopped"
                                                    : "showing no window");
      const LockHolder stale = holder;
      if (lock.TakeOver(lockName, stale, &holder) || ++takeOvers == 3) return true;
      // Someone else replaced it first: that one may be the running display.
      waited = 0;
      continue;
    }
    if (const int end = TakePendingSignals().end; end != 0) EndBySignal(end);
    usleep(kPollMs * 1000);
    if (lock.Acquire(lockName, &holder)) return true;
  }
}

// A Wayland show has no window another client could name: its lock records
// 1 once it runs.
bool WaylandShowRuns(uint64_t window) { return window != 0; }

int RunSdlWindow(const DisplayRequest& command, WindowSystem system, SaverClient& client, SaverLoopConfig& config,
                 HostMessageBoxes& messages) {
  // The managers' signals are ours to handle, and a screen saver must not
  // keep the screen saver from starting.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_APP_NAME, "lumivanta");
  // The pixels come from our own device: the window surface stays a plain
  // software one (shared memory on a local X server), so SDL loads no GL
  // driver with its threads.
  const bool wayland = system == WindowSystem::Wayland;
  // SDL's wayland driver has no window surface of its own: there it is one
  // drawn through a renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, wayland ? "1" : "0");
  // The driver asked for, whatever SDL would fall back to: without it SDL
  // tries its drivers in turn, down to the off-screen one, and the display
  // would run where nobody sees it. A SDL_VIDEODRIVER of the user's stands;
  // an empty one names none, and would win over a hint of normal priority.
  const bool programChose = AskSdlVideoDriver(system);
  if (!wayland && DisplayName().empty()) return NoDisplay(nullptr);
  if (wayland && WaylandLockName().empty()) return NoCompositor(nullptr);

  FullScreenLock lock;
  if (command.target == DisplayTarget::FullScreen) {
    uint64_t running = 0;
    if (!TakeFullScreenLock(lock, DisplayName(), IsWindowOnDisplay, &running)) {
      if (running != 0) RaiseRunning(running);
      return 0;
    }
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return wayland ? NoCompositor(SDL_GetError()) : NoDisplay(SDL_GetError());
  if (const std::string why = SdlDriverMismatch(system, programChose); !why.empty()) {
    SDL_Quit();
    return wayland ? NoCompositor(why.c_str()) : NoDisplay(why.c_str());
  }
  if (!wayland) x11::InstallErrorHandlers();

  std::string error;
  std::unique_ptr<SdlWindow> window = command.target == DisplayTarget::FullScreen
                                          ? SdlWindow::CreateFullScreen(&error)
                                          : SdlWindow::CreateDesktop(command.desktopWidth, command.desktopHeight, &error);
  if (!window) {
    std::fprintf(stderr, "lumivanta: %s\n", error.c_str());
    SDL_Quit();
    return 1;
  }
  // The window goes into the lock once the display runs: a start hung in
  // its set-up names none and so keeps no later start away.
  config.onRunning = [&lock, &window] { lock.RecordWindow(window->XWindowId()); };
  if (command.target == DisplayTarget::FullScreen) messages.SetWindowToHide(window->Handle());
  const SaverLoopResult result = RunSaverLoop(*window, client, config);
  messages.SetWindowToHide(nullptr);
  window.reset();
  SDL_Quit();
  lock.Release();  // Finish may end the process by a signal, past every destructor
  return Finish(result, config, std::string(WindowSystemName(system)) + " (SDL)");
}

// The full screen or the live background on a Wayland compositor, through
// our own client of it.
int RunWaylandShow(const DisplayRequest& command, SaverClient& client, SaverLoopConfig& config,
                   HostMessageBoxes& messages) {
  const std::string lockName = WaylandLockName();
  if (lockName.empty()) return NoCompositor(nullptr);
  FullScreenLock lock;
  if (command.target == DisplayTarget::FullScreen) {
    uint64_t running = 0;
    if (!TakeFullScreenLock(lock, lockName, WaylandShowRuns, &running)) return 0;
  }
  std::string error;
  const WaylandLayer layer =
      command.target == DisplayTarget::Background ? WaylandLayer::Background : WaylandLayer::Overlay;
  std::unique_ptr<WaylandShow> window = WaylandShow::Create(layer, &error);
  if (!window) {
    std::fprintf(stderr, "lumivanta: %s\n", error.c_str());
    return 1;
  }
  if (command.target == DisplayTarget::FullScreen) config.onRunning = [&lock] { lock.RecordWindow(1); };
  // A box about a failed set-up would lie under the overlay: the show's
  // surfaces go first (the run ends after such a box).
  messages.SetBeforeShow([&window] { window->Destroy(); });
  const std::unique_ptr<FrameDumpWindow> dump = FrameDumpFromEnvironment(*window);
  const SaverLoopResult result = RunSaverLoop(dump ? static_cast<HostWindow&>(*dump) : *window, client, config);
  messages.SetBeforeShow(nullptr);
  const std::string description = window->Description();
  window.reset();
  lock.Release();  // Finish may end the process by a signal, past every destructor
  return Finish(result, config, description);
}

int RunForeignWindow(const DisplayRequest& command, SaverClient& client, SaverLoopConfig& config) {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return NoDisplay(nullptr);
  x11::InstallErrorHandlers();

  ::Window target = 0;
  if (command.target == DisplayTarget::Root) {
    target = x11::ResolveRootTarget(display);
  } else if (command.target == DisplayTarget::Background) {
    // The root window itself: a background is no screen saver's window.
    target = DefaultRootWindow(display);
  } else if (x11::IsWindow(display, command.windowId)) {
    target = static_cast<::Window>(command.windowId);
  } else {
    std::fprintf(stderr, "lumivanta: %llu (0x%llx) is not a window\n",
                 static_cast<unsigned long long>(command.windowId),
                 static_cast<unsigned long long>(command.windowId));
    XCloseDisplay(display);
    return 255;
  }
  // Drawing into such a window would fail at the first picture, and the
  // display would end as if the window had gone.
  if (const std::string why = x11::WhyNotDrawable(display, target); !why.empty()) {
    std::fprintf(stderr, "lumivanta: cannot draw into window %lu (0x%lx): %s\n", static_cast<unsigned long>(target),
                 static_cast<unsigned long>(target), why.c_str());
    XCloseDisplay(display);
    return 1;
  }

  SaverLoopResult result;
  {
    x11::ForeignWindow window(display, target);
    const std::unique_ptr<FrameDumpWindow> dump = FrameDumpFromEnvironment(window);
    result = RunSaverLoop(dump ? static_cast<HostWindow&>(*dump) : window, client, config);
  }
  XCloseDisplay(display);
  return Finish(result, config, "x11");
}

}  // namespace

unsigned long SettingsOwner(uint64_t windowId) {
  if (windowId == 0 || DisplayName().empty()) return 0;
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  x11::InstallErrorHandlers();
  const bool ok = x11::IsWindow(display, windowId);
  XCloseDisplay(display);
  return ok ? static_cast<unsigned long>(windowId) : 0;
}

int RunDisplayMode(const DisplayRequest& command, SaverClient& client) {
  if (!InstallSaverSignals()) {
    std::fprintf(stderr, "lumivanta: cannot set up signal handling\n");
    return 1;
  }
  MonotonicClock clock;
  HostMessageBoxes messages;
  messages.SetScale(command.scale);
  ReportedMessageBoxes reported(messages);
  SaverLoopConfig config;
  config.clock = &clock;
  config.messages = &reported;
  config.wakeFd = SignalWakeFd();
  config.takeSignals = TakeSignals;
  FrameStats stats;
  if (command.stats) config.stats = &stats;
  config.threads = command.threads;
  config.device = command.device;

  const WindowSystem system = ResolveWindowSystem(command.windowSystem, NamesXWindow(command.target));
  messages.SetWindowSystem(system);
  switch (command.target) {
    case DisplayTarget::FullScreen:
      if (system == WindowSystem::Wayland) return RunWaylandShow(command, client, config, messages);
      return RunSdlWindow(command, system, client, config, messages);
    case DisplayTarget::Desktop:
      return RunSdlWindow(command, system, client, config, messages);
    case DisplayTarget::Background:
      if (system == WindowSystem::Wayland) return RunWaylandShow(command, client, config, messages);
      return RunForeignWindow(command, client, config);
    case DisplayTarget::Preview:
    case DisplayTarget::WindowId:
    case DisplayTarget::Root:
      return RunForeignWindow(command, client, config);
  }
  return 1;
}

}  // namespace lv
