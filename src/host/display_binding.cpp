/*
 * Forwards the window procedure's calls to free functions that work on one heap-held Display,
 * which Reset and Clear replace whole. Where a window is passed in, the overlay, if one is set, is
 * aimed at that window and handed over in its place, so that pictures pass through it first.
 */
#include "host/display_binding.h"

#include "render/device_setup.h"

namespace lv {

DisplayBinding::DisplayBinding(const DisplayServices& services) { Reset(services); }

void DisplayBinding::Reset(const DisplayServices& services) {
  // The old Display is destroyed before the new one is built, so the two never exist side by side;
  // assigning directly would build the new one first.
  display_.reset();
  display_ = std::make_unique<Display>();
  display_->services = services;
}

void DisplayBinding::Clear() {
  display_.reset();
  display_ = std::make_unique<Display>();
}

void DisplayBinding::ReleaseSurfaces() { lv::ReleaseSurfaces(*display_); }

void DisplayBinding::RemakeSurfaces(gfx::DriverFactory* drivers, Window& window) {
  display_->services.drivers = drivers;
  if (!overlay_) return lv::RemakeSurfaces(*display_, window);
  overlay_->SetTarget(&window);
  lv::RemakeSurfaces(*display_, *overlay_);
}

void DisplayBinding::SetClientSize(int32_t width, int32_t height) {
  display_->ClientWidth = width;
  display_->ClientHeight = height;
}

void DisplayBinding::InitDirectDraw(Window& window) {
  if (!overlay_) return lv::InitDirectDraw(*display_, window);
  overlay_->SetTarget(&window);
  lv::InitDirectDraw(*display_, *overlay_);
}
void DisplayBinding::InitDevice() { lv::InitDevice(*display_); }
void DisplayBinding::ReadSettings() { ReadDisplaySettings(*display_); }
uint16_t DisplayBinding::FrameRate() const { return display_->params.FrameRate; }
void DisplayBinding::ComposeFrame(Window& frameWindow) {
  if (!overlay_) return lv::ComposeFrame(*display_, frameWindow);
  overlay_->SetTarget(&frameWindow);
  lv::ComposeFrame(*display_, *overlay_);
}
void DisplayBinding::ReleaseDevice() { lv::ReleaseDevice(*display_); }

}  // namespace lv
