// Platform services that the display and the dialog use besides the 3D device
// and the canvas: the millisecond clock, message boxes and quit requests.
// Each is an interface so that tests can supply fakes.
#pragma once

#include <cstdint>
#include <string_view>

namespace lv {

// Millisecond tick count, held as an unsigned 32-bit value that wraps.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// Modal message box without owner and with a single OK button. Texts are UTF-8.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void Show(std::string_view text, std::string_view caption) = 0;
};

// Posting a quit request ends the host's message loop with that exit code.
class QuitRequests {
 public:
  virtual ~QuitRequests() = default;
  virtual void PostQuit(int code) = 0;
};

}  // namespace lv
