// Without a display the message box's caption and text still reach the user,
// on standard error, with what is missing for the box's window system.
#include "platform/saver/message_boxes.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lv {
namespace {

// Sets or unsets an environment variable for its lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(HostMessageBoxes, WithoutADisplayTheTextGoesToStandardError) {
  // An empty runtime directory: no compositor's socket is in it.
  char runtime[] = "/tmp/lumivanta-boxes-XXXXXX";
  ASSERT_NE(mkdtemp(runtime), nullptr);
  const struct {
    WindowSystem system;
    const char* waylandDisplay;
    const char* why;
  } cases[] = {
      {WindowSystem::X11, nullptr, "DISPLAY is not set"},
      {WindowSystem::X11, "wayland-1", "DISPLAY is not set"},
      {WindowSystem::Auto, nullptr, "DISPLAY is not set"},
      {WindowSystem::Wayland, "lumivanta-test-none",
       "cannot connect to the Wayland compositor \"lumivanta-test-none\": "},
      {WindowSystem::Wayland, nullptr,
       "cannot connect to the Wayland compositor \"wayland-0\" (WAYLAND_DISPLAY is not set): "},
  };
  for (const auto& c : cases) {
    const ScopedEnv display("DISPLAY", nullptr);
    const ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
    const ScopedEnv dir("XDG_RUNTIME_DIR", runtime);
    HostMessageBoxes boxes;
    boxes.SetScale(2);
    boxes.SetWindowSystem(c.system);
    testing::internal::CaptureStderr();
    boxes.Show("設定が書き込めなかったです(/_;)", "Orun_kel's - Lumivanta Version2.0");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orun_kel's - Lumivanta Version2.0: 設定が書き込めなかったです(/_;)\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << WindowSystemName(c.system) << ": " << err;
  }
  rmdir(runtime);
}

}  // namespace
}  // namespace lv
