// The settings dialog as the dialog host's procedure.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "settings/settings_dialog.h"

namespace lv {

// Adapts the dialog host's calls to one SettingsDialog held by value: the constructor sets its
// directory, ClientSize its size and Begin its services, and ScreenSaverConfigureDialog then
// handles each event on that same object.
class SettingsDialogProcedure final : public DialogProcedure {
 public:
  explicit SettingsDialogProcedure(const std::string& settingsDir) { dialog_.settingsDir = settingsDir; }

  void ClientSize(const gdi::Font& font, int32_t& width, int32_t& height) override {
    // The size is stored in the dialog as well as returned, so event handling and host share the
    // same numbers.
    DialogClientSize(font, dialog_.clientWidth, dialog_.clientHeight);
    width = dialog_.clientWidth;
    height = dialog_.clientHeight;
  }
  void Begin(const DialogServices& services) override {
    dialog_.messages = services.messages;
    dialog_.quit = services.quit;
    dialog_.window = services.window;
    dialog_.font = services.font;
  }
  bool DialogProc(const DialogEvent& event) override { return ScreenSaverConfigureDialog(dialog_, event); }

 private:
  SettingsDialog dialog_;
};

}  // namespace lv
