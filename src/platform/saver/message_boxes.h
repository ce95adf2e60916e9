// Message boxes of the running program: SDL's simple message box (modal, one
// OK button, UTF-8); without a display, the caption and text on standard
// error.
#pragma once

#include "platform/services.h"

namespace lv {

class HostMessageBoxes final : public MessageBoxes {
 public:
  void Show(std::string_view text, std::string_view caption) override;
};

}  // namespace lv
