// The program's entry: the command line picks help, the headless renderer,
// the settings dialog or a display run.
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

#include "host/command_line.h"
#include "host/display_client.h"
#include "host/settings_dialog_procedure.h"
#include "platform/gdi/fonts.h"
#include "platform/saver/dialog_host.h"
#include "platform/saver/display_mode.h"
#include "platform/saver/message_boxes.h"
#include "platform/saver/render_signals.h"
#include "platform/saver/saver_signals.h"
#include "render/headless_run.h"
#include "resources/settings_dialog_template.h"
#include "settings/settings_file.h"

#ifndef LUMIVANTA_VERSION
#define LUMIVANTA_VERSION "unknown"
#endif

namespace {

// A run that cannot have the memory or a thread it needs ends with a
// message and exit code 1, not an abort; the unwinding closes what it had
// open, and the files it writes are replaced only once they are whole.
template <class Run>
int WithoutAbort(Run run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "lumivanta: out of memory\n");
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "lumivanta: cannot start a thread: %s\n", e.what());
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const lv::CommandLine command = lv::ParseCommandLine(argc, argv);
  const std::string settingsDir = command.settingsDir.empty() ? lv::DefaultSettingsDir() : command.settingsDir;

  switch (command.action) {
    case lv::Action::Help:
      std::fputs(lv::UsageText().c_str(), stdout);
      return 0;
    case lv::Action::Version:
      std::printf("lumivanta %s\n", LUMIVANTA_VERSION);
      return 0;
    case lv::Action::Fail:
      if (!command.error.empty()) {
        std::fprintf(stderr, "lumivanta: %s\n", command.error.c_str());
        if (command.usage) std::fputs(lv::UsageText().c_str(), stderr);
      }
      return command.exitCode;
    case lv::Action::Render: {
      lv::HeadlessOptions options = command.render;
      options.settingsDir = settingsDir;
      // TERM, INT and HUP stop the run after the frame in hand; its video is
      // finished, and the process then ends by that signal.
      if (!lv::InstallRenderSignals()) {
        std::fprintf(stderr, "lumivanta: cannot set up signal handling\n");
        return 1;
      }
      options.stopRequested = [] { return lv::PendingEndSignal() != 0; };
      const int code = WithoutAbort([&] { return lv::RunHeadless(options); });
      if (const int sig = lv::PendingEndSignal(); sig != 0) lv::EndBySignal(sig);
      return code;
    }
    case lv::Action::Settings: {
      // /c:ID names an X window; on Wayland the dialog stands alone.
      const lv::WindowSystem system = lv::ResolveWindowSystem(command.windowSystem, false);
      const unsigned long owner = system == lv::WindowSystem::X11 ? lv::SettingsOwner(command.windowId) : 0;
      return WithoutAbort([&] {
        lv::HostMessageBoxes messages;
        lv::SettingsDialogProcedure dialog(settingsDir);
        return lv::RunDialog(lv::resources::kSettingsDialogTemplate, dialog, owner, command.scale, system, messages);
      });
    }
    case lv::Action::Display: {
      lv::DisplayClientConfig config;
      config.settingsDir = settingsDir;
      config.overrides = command.overrides;
      config.fps = command.fps;
      config.openFont = lv::gdi::OpenFont;
      return WithoutAbort([&] {
        lv::DisplayClient client(config);
        return lv::RunDisplayMode(lv::MakeDisplayRequest(command), client);
      });
    }
  }
  return 1;
}
