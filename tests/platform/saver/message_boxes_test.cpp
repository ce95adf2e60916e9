// Without a display the message box's caption and text still reach the user,
// on standard error.
#include "platform/saver/message_boxes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace lv {
namespace {

TEST(HostMessageBoxes, WithoutADisplayTheTextGoesToStandardError) {
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved ? saved : "";
  unsetenv("DISPLAY");
  HostMessageBoxes boxes;
  boxes.SetScale(2);
  testing::internal::CaptureStderr();
  boxes.Show("設定が書き込めなかったです(/_;)", "Orun_kel's - Lumivanta Version2.0");
  const std::string err = testing::internal::GetCapturedStderr();
  if (saved) setenv("DISPLAY", display.c_str(), 1);
  EXPECT_NE(err.find("Orun_kel's - Lumivanta Version2.0: 設定が書き込めなかったです(/_;)\n"), std::string::npos) << err;
  EXPECT_NE(err.find("DISPLAY is not set"), std::string::npos) << err;
}

}  // namespace
}  // namespace lv
