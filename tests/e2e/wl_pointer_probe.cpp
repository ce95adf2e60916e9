// A small Wayland client for the end-to-end tests under sway: a pointer of
// our own through the wlroots virtual pointer protocol, and a window that
// tells what input reaches it.
//   wl_pointer_probe move DX DY [STEPS]  moves the pointer by DX, DY logical
//                                        pixels in STEPS steps (default 8)
//   wl_pointer_probe to X Y W H          puts the pointer at X, Y of a W x H
//                                        picture of the whole layout
//   wl_pointer_probe click [left|right|middle]
//   wl_pointer_probe wheel STEPS         turns the wheel (negative: up)
//   wl_pointer_probe serve               makes one pointer device, says
//                                        "ready", then obeys the commands
//                                        above, one a line on standard input,
//                                        answering "ok LINE" or "error LINE";
//                                        ends at end of input
//   wl_pointer_probe watch               maps a full-screen window and prints
//                                        one line per event that reaches it
//                                        ("pointer motion X Y", "keyboard key
//                                        30 pressed", "output scale 2", ...)
//                                        until it is killed
// Every command waits until the compositor has handled its requests and
// fails with exit code 1 on a protocol error.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The clock has no fixed starting point and the cast keeps the low 32 bits, so the value wraps to
// 0 after about 49.7 days. Event times are useful only as differences between each other, not as a
// time of day.
uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The attribute makes the compiler check the arguments from the second on against the format, as
// it does for printf.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  // Standard output to a pipe is block buffered, so without this flush a test reading the lines
  // would wait for them until the buffer fills.
  std::fflush(stdout);
}

// Whether the connection is still sound; names the protocol error if not.
bool Healthy(wl_display* display) {
  // The value is an errno code that stays set once the connection has failed; 0 means that
  // requests can still be sent.
  const int error = wl_display_get_error(display);
  if (error == 0) return true;
  const wl_interface* interface = nullptr;
  uint32_t id = 0;
  // The interface and object id come back through the pointers. An interface that is still null
  // means there is no object to name, so the errno text is printed instead.
  const uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
  if (interface) {
    std::fprintf(stderr, "wl_pointer_probe: protocol error %u on %s@%u\n", code, interface->name, id);
  } else {
    std::fprintf(stderr, "wl_pointer_probe: connection lost: %s\n", std::strerror(error));
  }
  return false;
}

// Exit code 1, after telling why the connection broke.
int Broken(wl_display* display) {
  // Called only for the message it prints; its answer is dropped because the caller has already
  // seen a dispatch fail.
  Healthy(display);
  return 1;
}

// A roundtrip returns after the compositor has processed the requests sent so far and the events
// it answered with have run through their listeners here. Hence callers may read what a listener
// stores, or rely on a request having taken effect, right after a true result.
bool Settle(wl_display* display) { return wl_display_roundtrip(display) >= 0 && Healthy(display); }

// ---- The virtual pointer ----

struct PointerGlobals {
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
  wl_seat* seat = nullptr;
};

// Runs once for each global the compositor announces, during the first Settle in RunPointer. What
// is missing from the compositor stays null in PointerGlobals.
void PointerGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* globals = static_cast<PointerGlobals*>(data);
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
    // Binding at a version above the announced one is a protocol error, hence the smaller of the
    // two: an offer of 8 is bound as 5, an offer of 3 as 3. Only the first seat is taken.
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
  }
}

// Does nothing, but must exist: libwayland aborts the client when an event arrives whose listener
// entry is null. Both registry listeners use it.
void GlobalGone(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kPointerRegistry = {PointerGlobal, GlobalGone};

// Runs one command line ("move 10 0", "click left", ...); false when it is
// not one.
bool Obey(zwlr_virtual_pointer_v1* pointer, const std::string& line) {
  // The verb and its numbers are read from one stream, so any amount of blanks may separate them.
  // Words left over after a complete command are not looked at.
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "move") {
    double dx = 0, dy = 0;
    // The default survives only when nothing follows DY, because then the extraction stops before
    // it touches the variable. A word that is no number stores 0 instead, so "move 10 0 x" is
    // refused by the check below and does not run with 8 steps.
    int steps = 8;
    if (!(in >> dx >> dy)) return false;
    in >> steps;
    if (steps < 1) return false;
    for (int i = 0; i < steps; ++i) {
      // Each step is rounded to the protocol's 1/256 pixel. "move 10 0" sends eight steps of 1.25,
      // which is exact; "move 10 0 3" sends three of 853/256 and so travels about 9.996 pixels.
      zwlr_virtual_pointer_v1_motion(pointer, NowMs(), wl_fixed_from_double(dx / steps),
                                     wl_fixed_from_double(dy / steps));
      // A frame closes a group of pointer events that belong together. Each step gets its own, so
      // that the steps are not taken as one movement.
      zwlr_virtual_pointer_v1_frame(pointer);
      // Apart in time, as a hand moves a mouse, so clients see several
      // motion events rather than one.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  if (verb == "to") {
    unsigned x = 0, y = 0, w = 0, h = 0;
    // W and H are the divisors of the position, so neither may be 0. X equal to W is accepted and
    // means the far edge.
    if (!(in >> x >> y >> w >> h) || w == 0 || h == 0 || x > w || y > h) return false;
    // The compositor scales X/W and Y/H to the layout: "to 400 300 800 600" is its centre whatever
    // its real size in pixels.
    zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), x, y, w, h);
    zwlr_virtual_pointer_v1_frame(pointer);
    return true;
  }
  if (verb == "click") {
    // A bare "click" leaves this default in place, since reading from an exhausted stream does not
    // change the string.
    std::string which = "left";
    in >> which;
    uint32_t button = 0;
    if (which == "left") button = BTN_LEFT;
    else if (which == "right") button = BTN_RIGHT;
    else if (which == "middle") button = BTN_MIDDLE;
    else return false;
    // Press and release go out in separate frames with a pause between them, so a client gets two
    // distinct events with different times, as from a finger on a real button.
    zwlr_virtual_pointer_v1_button(pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    zwlr_virtual_pointer_v1_button(pointer, NowMs(), button, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    return true;
  }
  if (verb == "wheel") {
    int steps = 0;
    // Zero steps would be a scroll event without any distance, so it is refused together with a
    // missing number.
    if (!(in >> steps) || steps == 0) return false;
    // The source describes the axis event of the same frame, so it has to be sent before the frame
    // request. "wheel -2" then sends a distance of -30 with -2 discrete steps.
    zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
    // 15 is the distance one notch of a wheel scrolls in libinput's units.
    zwlr_virtual_pointer_v1_axis_discrete(pointer, NowMs(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                          wl_fixed_from_int(15 * steps), steps);
    zwlr_virtual_pointer_v1_frame(pointer);
    return true;
  }
  // Reached by an empty line and by words such as "serve" or "watch", which are modes of the
  // program and not commands to the pointer.
  return false;
}

// Sets up one virtual pointer, feeds Obey either from standard input or from the program's
// arguments, and takes the device down again. It returns 1 when the connection or the protocol
// fails and 2 when a command given as arguments is refused.
int RunPointer(wl_display* display, int argc, char** argv) {
  PointerGlobals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kPointerRegistry, &globals);
  // The globals arrive as events, so the manager and the seat can be looked at only after this
  // roundtrip.
  if (!Settle(display)) return 1;
  if (!globals.manager) {
    std::fprintf(stderr, "wl_pointer_probe: the compositor offers no zwlr_virtual_pointer_manager_v1\n");
    return 1;
  }
  // The protocol lets the seat be null, so a compositor that announced none does not stop the
  // program here.
  zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
  if (!Settle(display)) return 1;

  int rc = 0;
  if (std::strcmp(argv[1], "serve") == 0) {
    // Printed after the Settle above, so whoever reads it knows that the compositor has already
    // created the device.
    Say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
      const bool known = Obey(pointer, line);
      // Settling comes before the answer: "ok" tells the caller that the compositor has handled
      // the command, not merely that it was sent. A refused line is answered with "error" and
      // serving goes on; only a broken connection ends it early.
      if (!Settle(display)) return 1;
      Say("%s %s", known ? "ok" : "error", line.c_str());
    }
  } else {
    std::string line;
    // Joins the arguments back into one line, so that "move" "10" "0" becomes "move 10 0" and both
    // modes share Obey as their only parser.
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
    if (!Obey(pointer, line)) {
      std::fprintf(stderr, "wl_pointer_probe: cannot do '%s'\n", line.c_str());
      // The run goes on to the teardown below instead of returning here, so the device is removed
      // in an orderly way even after a refused command.
      rc = 2;
    }
    if (!Settle(display)) return 1;
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
  // Makes sure that the compositor has processed both destroy requests before the connection is
  // closed.
  if (!Settle(display)) return 1;
  // These two calls free client-side objects and send no request, which is why no further
  // roundtrip follows them.
  if (globals.seat) wl_seat_destroy(globals.seat);
  wl_registry_destroy(registry);
  return rc;
}

// ---- The watching window ----

struct Watch {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm = nullptr;
  wl_seat* seat = nullptr;
  // Each output carries its own heap-allocated string as listener data; OutputName fills it and
  // NameOf reads it.
  std::vector<wl_output*> outputs;
  // The pointer and the keyboard are null while the seat lacks that capability; SeatCapabilities
  // relies on this to tell what it already holds.
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_surface* surface = nullptr;
  wl_buffer* buffer = nullptr;
  // The size last proposed by ToplevelConfigure. Zero means that the compositor leaves the choice
  // to the window.
  int width = 0, height = 0;
  // Set by the first SurfaceConfigure; until then RunWatch keeps dispatching and attaches nothing
  // itself.
  bool configured = false;
  unsigned frames = 0;
};

// The output's name, kept as its listener's data.
const char* NameOf(wl_output* output) {
  // The string stays empty until the name event has come, and that event exists only from version
  // 4 of the output interface. Until then the answer is "?".
  auto* name = static_cast<std::string*>(wl_output_get_user_data(output));
  return name && !name->empty() ? name->c_str() : "?";
}

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t) {}
void OutputMode(void*, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
  // A compositor may list modes that are not in use, so only the one flagged as current is
  // printed. Its size is in hardware pixels, before any scaling.
  if (flags & WL_OUTPUT_MODE_CURRENT) Say("output mode %dx%d", w, h);
}
void OutputDone(void*, wl_output*) { Say("output done"); }
void OutputScale(void*, wl_output*, int32_t factor) { Say("output scale %d", factor); }
void OutputName(void* data, wl_output*, const char* name) {
  *static_cast<std::string*>(data) = name;
  Say("output name %s", name);
}
void OutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutput = {OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName, OutputDescription};

void PointerEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
  // Positions are relative to the window's surface and come in steps of 1/256 pixel; they are
  // printed rounded, so 640.75 appears as 641.
  Say("pointer enter %.0f %.0f", wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) { Say("pointer leave"); }
void PointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  Say("pointer motion %.0f %.0f", wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void PointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
  // The button is the kernel's input event code, not a counted index: the left button prints as
  // 272.
  Say("pointer button %u %s", button, state == WL_POINTER_BUTTON_STATE_PRESSED ? "pressed" : "released");
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
  // Axis 0 is vertical and 1 horizontal. One wheel step down from Obey prints "pointer axis 0 15"
  // if the compositor passes the distance on unscaled.
  Say("pointer axis %u %.0f", axis, wl_fixed_to_double(value));
}
// This and the next three handlers print nothing, but the events do come at version 5, so each
// needs an entry in the listener.
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

// Filled member by member, as later versions of libwayland add events that
// never come at the version bound here (5).
const wl_pointer_listener kPointer = [] {
  wl_pointer_listener listener{};
  listener.enter = PointerEnter;
  listener.leave = PointerLeave;
  listener.motion = PointerMotion;
  listener.button = PointerButton;
  listener.axis = PointerAxis;
  listener.frame = PointerFrame;
  listener.axis_source = PointerAxisSource;
  listener.axis_stop = PointerAxisStop;
  listener.axis_discrete = PointerAxisDiscrete;
  return listener;
}();

void KeyboardKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t size) {
  // Each keymap event hands over a new descriptor that now belongs to this process. Without the
  // close, one would leak at every keymap change.
  close(fd);
  Say("keyboard keymap %u", size);
}
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array* keys) {
  std::string held;
  const auto* key = static_cast<const uint32_t*>(keys->data);
  // The array's size is in bytes, so 8 bytes are two keys. Keys held down while the focus arrives
  // are listed here and get no pressed event of their own.
  for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i) held += " " + std::to_string(key[i]);
  Say("keyboard enter%s", held.c_str());
}
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) { Say("keyboard leave"); }
void KeyboardKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  // The key is the kernel's code, which is 8 lower than the xkb keycode: the A key is 30 here and
  // 38 there.
  Say("keyboard key %u %s", key, state == WL_KEYBOARD_KEY_STATE_PRESSED ? "pressed" : "released");
}
void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                       uint32_t group) {
  Say("keyboard modifiers %u %u %u %u", depressed, latched, locked, group);
}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboard = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                        KeyboardKey,    KeyboardModifiers, KeyboardRepeat};

// Devices come and go with every virtual pointer and keyboard; take them as
// they come.
void SeatCapabilities(void* data, wl_seat* seat, uint32_t caps) {
  auto* watch = static_cast<Watch*>(data);
  Say("seat%s%s", caps & WL_SEAT_CAPABILITY_POINTER ? " pointer" : "",
      caps & WL_SEAT_CAPABILITY_KEYBOARD ? " keyboard" : "");
  // The event may repeat a capability that is already in use. Asking for a second pointer then
  // would print each of its events twice.
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !watch->pointer) {
    watch->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(watch->pointer, &kPointer, watch);
  } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && watch->pointer) {
    wl_pointer_release(watch->pointer);
    // Must be null again, or a pointer that comes back later would not be picked up.
    watch->pointer = nullptr;
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !watch->keyboard) {
    watch->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(watch->keyboard, &kKeyboard, watch);
  } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && watch->keyboard) {
    wl_keyboard_release(watch->keyboard);
    watch->keyboard = nullptr;
  }
}
void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeat = {SeatCapabilities, SeatName};

// A client that leaves pings unanswered may be treated as hung by the compositor.
void WmPing(void*, xdg_wm_base* wm, uint32_t serial) { xdg_wm_base_pong(wm, serial); }
const xdg_wm_base_listener kWm = {WmPing};

// The registry stays alive while the window is watched, so an output plugged in later is bound
// here as well and reports its events.
void WatchGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* watch = static_cast<Watch*>(data);
  auto bind = [&](const wl_interface* type, uint32_t most) {
    return wl_registry_bind(registry, name, type, version < most ? version : most);
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    // Surfaces inherit this version. Up to 4 they send only the enter and leave events, which are
    // the two that kSurface fills in.
    watch->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    watch->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    watch->wm = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(watch->wm, &kWm, watch);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !watch->seat) {
    watch->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(watch->seat, &kSeat, watch);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto* output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
    // The string has to outlive this call, as name and surface events use it for as long as the
    // output exists.
    wl_output_add_listener(output, &kOutput, new std::string);
    watch->outputs.push_back(output);
  }
}

const wl_registry_listener kWatchRegistry = {WatchGlobal, GlobalGone};

void SurfaceEnter(void*, wl_surface*, wl_output* output) { Say("surface enter %s", NameOf(output)); }
void SurfaceLeave(void*, wl_surface*, wl_output* output) { Say("surface leave %s", NameOf(output)); }
const wl_surface_listener kSurface = [] {
  wl_surface_listener listener{};
  listener.enter = SurfaceEnter;
  listener.leave = SurfaceLeave;
  return listener;
}();

// Only notes the size. A configure sequence is complete with the xdg_surface event that follows,
// and SurfaceConfigure acts on it there.
void ToplevelConfigure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
  auto* watch = static_cast<Watch*>(data);
  watch->width = w;
  watch->height = h;
}
// A request to close is ignored, so the window stays until the process is killed.
void ToplevelClose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener kToplevel = [] {
  xdg_toplevel_listener listener{};
  listener.configure = ToplevelConfigure;
  listener.close = ToplevelClose;
  return listener;
}();

// A black buffer the size of the window, in memory shared with the compositor.
wl_buffer* BlackBuffer(wl_shm* shm, int w, int h) {
  // Four bytes per pixel without padding: 1920x1080 gives a stride of 7680 and a size of 8294400
  // bytes.
  const int stride = w * 4, size = stride * h;
  const int fd = memfd_create("wl_pointer_probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
  // Fresh memory is zero: black in XRGB8888.
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the shared memory alive on the compositor's side, so neither the pool nor the
  // descriptor is needed after the buffer has been made.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

void SurfaceConfigure(void* data, xdg_surface* xdg, uint32_t serial) {
  auto* watch = static_cast<Watch*>(data);
  // The acknowledgement must come before the commit below, which is then taken as the answer to
  // this configure.
  xdg_surface_ack_configure(xdg, serial);
  Say("configure %d %d", watch->width, watch->height);
  // A dimension of 0 leaves the choice to the client; 64 is used then, as a buffer must have a
  // positive size.
  const int w = watch->width > 0 ? watch->width : 64, h = watch->height > 0 ? watch->height : 64;
  if (watch->buffer) wl_buffer_destroy(watch->buffer);
  watch->buffer = BlackBuffer(watch->shm, w, h);
  wl_surface_attach(watch->surface, watch->buffer, 0, 0);
  wl_surface_damage(watch->surface, 0, 0, w, h);
  // Attach and damage are pending until this commit, which applies them together and shows the new
  // buffer.
  wl_surface_commit(watch->surface);
  watch->configured = true;
}
const xdg_surface_listener kXdgSurface = {SurfaceConfigure};

// Declared ahead because the listener needs the function and the function needs the listener.
void FrameDone(void* data, wl_callback* callback, uint32_t);
const wl_callback_listener kFrame = {FrameDone};

// Redraws on every frame callback as an animation does; tells of the first
// and then of every 60th, enough to see that frames keep coming.
void FrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* watch = static_cast<Watch*>(data);
  // A frame callback fires once, so each is destroyed here and the next one is requested below.
  wl_callback_destroy(callback);
  ++watch->frames;
  if (watch->frames == 1 || watch->frames % 60 == 0) Say("frame %u", watch->frames);
  // The request belongs to the surface's pending state and so has to come before the commit; after
  // it, the chain of frames would stop.
  wl_callback_add_listener(wl_surface_frame(watch->surface), &kFrame, watch);
  wl_surface_attach(watch->surface, watch->buffer, 0, 0);
  // One damaged pixel is enough to make the commit count as new content.
  wl_surface_damage(watch->surface, 0, 0, 1, 1);
  wl_surface_commit(watch->surface);
}

int RunWatch(wl_display* display) {
  Watch watch;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kWatchRegistry, &watch);
  // The first roundtrip announces the globals and binds them; the second brings the first events
  // of the objects just bound, such as output names and seat capabilities. They are thus printed
  // before the window exists.
  if (!Settle(display) || !Settle(display)) return 1;
  // A seat is not demanded: without one the window still reports outputs, configures and frames.
  if (!watch.compositor || !watch.shm || !watch.wm) {
    std::fprintf(stderr, "wl_pointer_probe: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  watch.surface = wl_compositor_create_surface(watch.compositor);
  wl_surface_add_listener(watch.surface, &kSurface, &watch);
  xdg_surface* xdg = xdg_wm_base_get_xdg_surface(watch.wm, watch.surface);
  xdg_surface_add_listener(xdg, &kXdgSurface, &watch);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
  xdg_toplevel_add_listener(toplevel, &kToplevel, &watch);
  xdg_toplevel_set_title(toplevel, "wl_pointer_probe");
  // The null output leaves it to the compositor which screen the window fills.
  xdg_toplevel_set_fullscreen(toplevel, nullptr);
  // This commit carries no buffer on purpose. It asks for the first configure, and attaching a
  // buffer before that has been acknowledged is a protocol error.
  wl_surface_commit(watch.surface);
  while (!watch.configured) {
    if (wl_display_dispatch(display) < 0) return Broken(display);
  }
  // Starts the chain that FrameDone keeps going; the commit made in SurfaceConfigure asks for no
  // callback.
  wl_callback_add_listener(wl_surface_frame(watch.surface), &kFrame, &watch);
  wl_surface_commit(watch.surface);
  if (!Settle(display)) return 1;
  // Comes after a roundtrip, so the compositor has processed the commit with the first buffer by
  // the time a test reads this line.
  Say("mapped");

  // Until it is killed.
  while (wl_display_dispatch(display) >= 0) {
  }
  // Reached only when dispatching fails; a killed process does not get here.
  return Broken(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: wl_pointer_probe move DX DY [STEPS] | to X Y W H | click [left|right|middle]\n"
                 "       | wheel STEPS | serve | watch\n");
    // Exit code 2 stands for a wrong call, as for a refused command in RunPointer; 1 stands for
    // trouble with the connection.
    return 2;
  }
  // With null, libwayland takes the display from the environment, so a test chooses the compositor
  // through WAYLAND_DISPLAY.
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wl_pointer_probe: no Wayland display\n");
    return 1;
  }
  // Any word but "watch" goes to RunPointer, so a misspelt command is noticed only after the
  // virtual pointer has been made.
  const int rc = std::strcmp(argv[1], "watch") == 0 ? RunWatch(display) : RunPointer(display, argc, argv);
  wl_display_disconnect(display);
  return rc;
}
