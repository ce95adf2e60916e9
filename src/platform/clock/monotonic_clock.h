// The millisecond tick count of a real run: the monotonic clock in
// milliseconds, held as an unsigned 32-bit value that wraps about every
// 49.7 days, and a sleep of whole milliseconds.
#pragma once

#include <cstdint>

#include "platform/services.h"

namespace lv {

// Milliseconds of CLOCK_MONOTONIC, reduced modulo 2^32.
uint32_t MonotonicMilliseconds();

// Microseconds of CPU time the process has used (all its threads).
uint64_t ProcessCpuMicroseconds();

// Sleeps at least the given number of milliseconds (resumes after signals).
void SleepMilliseconds(uint32_t milliseconds);

class MonotonicClock final : public Clock {
 public:
  uint32_t TickCount() override { return MonotonicMilliseconds(); }
  void Sleep(uint32_t milliseconds) override { SleepMilliseconds(milliseconds); }
};

}  // namespace lv
