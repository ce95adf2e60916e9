// A test hook: $LUMIVANTA_DUMP_FRAME="N:FILE.png" writes the N-th frame a
// display shows (counting from 1) to FILE.png, as the program handed it to
// the window, so that frames of different window systems can be compared
// pixel for pixel rather than through screenshots taken at any moment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/saver/saver_loop.h"

namespace lv {

// The window itself when the hook is not asked for; else a window that
// passes everything on to it and writes the frame on its way.
class FrameDumpWindow final : public HostWindow {
 public:
  FrameDumpWindow(HostWindow& inner, uint64_t frame, std::string path) : inner_(inner), frame_(frame), path_(std::move(path)) {}

  ClientRect GetClientRect() const override { return inner_.GetClientRect(); }
  void ShowPixels(const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height) override;
  NativeWindow Native() const override { return inner_.Native(); }
  void ShownNatively(uint32_t us) override { inner_.ShownNatively(us); }
  uint32_t* LendPixels(int32_t width, int32_t height, int32_t& pitch) override {
    return inner_.LendPixels(width, height, pitch);
  }
  WindowKind Kind() const override { return inner_.Kind(); }
  void Prepare() override { inner_.Prepare(); }
  bool NextEvent(HostEvent& event) override { return inner_.NextEvent(event); }
  void Wait(int timeoutMs, int wakeFd) override { inner_.Wait(timeoutMs, wakeFd); }
  bool Mapped() const override { return inner_.Mapped(); }
  void ScreenSize(int32_t& width, int32_t& height) const override { inner_.ScreenSize(width, height); }
  void Destroy() override { inner_.Destroy(); }

 private:
  HostWindow& inner_;
  uint64_t frame_;
  std::string path_;
  uint64_t shown_ = 0;
};

// Reads $LUMIVANTA_DUMP_FRAME; null when it is not set or not "N:FILE".
std::unique_ptr<FrameDumpWindow> FrameDumpFromEnvironment(HostWindow& inner);

}  // namespace lv
