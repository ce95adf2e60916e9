// A scripted window and clock for driving the screen-saver loop in tests:
// events arrive when the clock reaches them, and waiting moves the clock on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/saver/saver_loop.h"

namespace lv::testing {

class FakeClock final : public Clock {
 public:
  uint32_t TickCount() override { return now; }
  void Sleep(uint32_t ms) override { now += ms; }
  uint32_t now = 0;
};

class FakeMessages final : public MessageBoxes {
 public:
  void Show(std::string_view text, std::string_view caption) override {
    shown.push_back(std::string(caption) + ": " + std::string(text));
  }
  std::vector<std::string> shown;
};

struct Scripted {
  uint32_t at;
  HostEvent event;
};

struct Presented {
  uint32_t at;
  int32_t width, height;
};

// Whether tick a comes before tick b, across the wrap of the ticks.
inline bool TickBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// Delivers scripted events when the clock reaches them; waiting moves the
// clock on (to the next event when the loop sleeps without a limit).
class FakeWindow final : public HostWindow {
 public:
  FakeWindow(FakeClock& clock, WindowKind kind, std::vector<Scripted> script)
      : clock_(clock), kind_(kind), script_(std::move(script)) {}

  ClientRect GetClientRect() const override { return {0, 0, width, height}; }
  void ShowPixels(const uint32_t* pixels, int32_t, int32_t w, int32_t h) override {
    ASSERT_NE(pixels, nullptr);
    presented.push_back({clock_.now, w, h});
    clock_.now += presentMs;
  }
  WindowKind Kind() const override { return kind_; }
  void Prepare() override { ++prepared; }
  bool NextEvent(HostEvent& event) override {
    if (next_ >= script_.size() || TickBefore(clock_.now, script_[next_].at)) return false;
    event = script_[next_++].event;
    if (event.kind == HostEventKind::Resized) {
      width = event.width;
      height = event.height;
    }
    if (event.kind == HostEventKind::Mapped) mapped_ = true;
    if (event.kind == HostEventKind::Unmapped) mapped_ = false;
    return true;
  }
  void Wait(int timeoutMs, int) override {
    ++waits;
    if (timeoutMs >= 0) {
      // Like poll: the next event or signal ends the wait early.
      uint32_t until = clock_.now + static_cast<uint32_t>(timeoutMs);
      if (next_ < script_.size() && TickBefore(script_[next_].at, until)) {
        until = TickBefore(clock_.now, script_[next_].at) ? script_[next_].at : clock_.now;
      }
      if (signalAt != 0 && TickBefore(clock_.now, signalAt) && TickBefore(signalAt, until)) until = signalAt;
      clock_.now = until;
      return;
    }
    ++unlimitedWaits;
    if (next_ < script_.size()) {
      if (TickBefore(clock_.now, script_[next_].at)) clock_.now = script_[next_].at;
    } else {
      // Nothing would ever come: end the run rather than hang the test.
      stuck = true;
      script_.push_back({clock_.now, {HostEventKind::Gone}});
    }
  }
  bool Mapped() const override { return mapped_; }
  // A window not yet mapped when the loop starts; a scripted Mapped maps it.
  void StartUnmapped() { mapped_ = false; }
  void ScreenSize(int32_t& w, int32_t& h) const override {
    w = 64;
    h = 48;
  }
  void Destroy() override { destroyedAt = static_cast<int64_t>(clock_.now); }

  int32_t width = 64;
  int32_t height = 48;
  uint32_t presentMs = 0;  // how long a frame takes
  std::vector<Presented> presented;
  int prepared = 0;
  int unlimitedWaits = 0;
  int waits = 0;
  uint32_t signalAt = 0;  // when the signal pipe becomes readable, 0 for never
  bool stuck = false;
  int64_t destroyedAt = -1;

 private:
  FakeClock& clock_;
  WindowKind kind_;
  std::vector<Scripted> script_;
  size_t next_ = 0;
  bool mapped_ = true;
};

}  // namespace lv::testing
