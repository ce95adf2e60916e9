// What a dialog host shows and how it talks to the dialog inside: the
// window template, the events, the window the dialog draws into, and the
// dialog procedure the caller supplies.
#pragma once

#include <cstdint>

#include "platform/gdi/canvas.h"
#include "platform/services.h"

namespace lv {

// A dialog window's template: caption, place, size in dialog units of its
// font, and frame.
struct DialogTemplate {
  int32_t id;
  const char* caption;
  int32_t x, y;           // screen position of the window, in pixels
  int32_t widthUnits;     // client size in dialog units
  int32_t heightUnits;
  const char* fontFace;   // the template font, used for the dialog units only
  int32_t fontPoints;
  bool titleBar;
  bool closeButton;
  bool resizable;
  bool visible;
};

// What the dialog needs of its window.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;
  // Copies the whole image to the client area at (0, 0) in one operation.
  virtual void Present(const gdi::PixelImage& image) = 0;
  // Ends the dialog; the host's dialog call returns result.
  virtual void EndDialog(int result) = 0;
};

enum class DialogEventType { Init, Paint, PointerMove, ButtonDown, ButtonUp, Command };
inline constexpr int kCommandOk = 1;      // Enter
inline constexpr int kCommandCancel = 2;  // Escape, the close button

struct DialogEvent {
  DialogEventType type = DialogEventType::Paint;
  int32_t x = 0, y = 0;  // client coordinates, for pointer events
  int command = 0;       // for Command
};

// What the host lends the dialog before the first event; all of it outlives
// the dialog.
struct DialogServices {
  MessageBoxes* messages = nullptr;
  QuitRequests* quit = nullptr;
  DialogWindow* window = nullptr;
  const gdi::Font* font = nullptr;
};

// The dialog procedure and what it needs answered before the window exists.
class DialogProcedure {
 public:
  virtual ~DialogProcedure() = default;
  // The client size that holds everything the dialog draws with font.
  virtual void ClientSize(const gdi::Font& font, int32_t& width, int32_t& height) = 0;
  virtual void Begin(const DialogServices& services) = 0;
  // Returns true for an event dealt with completely.
  virtual bool DialogProc(const DialogEvent& event) = 0;
};

}  // namespace lv
