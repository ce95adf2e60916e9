// The custom-drawn settings dialog: its state, its drawing and its event
// handling. The window around it is the platform's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/canvas.h"
#include "platform/services.h"
#include "settings/settings_record.h"

namespace lv {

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

struct HitRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
};

struct SettingsDialog {
  // Set by the host before the first event.
  std::string settingsDir;
  MessageBoxes* messages = nullptr;
  QuitRequests* quit = nullptr;
  DialogWindow* window = nullptr;
  const gdi::Font* font = nullptr;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;

  SettingsRecord settings;
  EngineParams params;
  std::array<HitRect, 11> hitTable{};
  int32_t hoveredWidget = 0;
  int32_t draggedBar = 0;
  std::vector<uint32_t> image;  // the off-screen image, sized at Init
};

// The client size that holds everything the dialog draws with this font.
void DialogClientSize(const gdi::Font& font, int32_t& width, int32_t& height);

// Returns true for an event dealt with completely.
bool ScreenSaverConfigureDialog(SettingsDialog& dialog, const DialogEvent& event);

}  // namespace lv
