/*
 * Launches shells at random intervals, flies them and hands them to BurstShell when their fuse
 * runs out. ScheduleLaunch counts down and calls LaunchShell, which fills the first free slot;
 * UpdateShells then moves the shell until it bursts and the slot is free again. A pattern of -1 is
 * what marks a slot as free throughout.
 */
#include "shells/shell_table.h"

#include "shells/burst_patterns.h"

namespace lv {

// The other shell fields keep old values, which LaunchShell or UpdateShells overwrites. A zero
// countdown makes the next ScheduleLaunch launch at once.
void ResetShells(ShellTable& table) {
  for (Shell& shell : table.shells) shell.pattern = -1;
  table.launchCountdown = 0;
}

void ScheduleLaunch(ShellTable& table, RandomSource& random, const EngineParams& params) {
  if (table.launchCountdown != 0) {
    --table.launchCountdown;
    return;
  }
  LaunchShell(table, random);
  const int32_t r = DrawRandom(random);
  // r × (max − min) is an exact integer; the rest is single precision.
  const int64_t span = static_cast<int64_t>(params.LaunchIntervalMax) - params.LaunchIntervalMin;
  // The factor is 1 / 32767. With limits 27 and 45, a draw of 16384 gives 27 + 9 = 36 ticks.
  const float scaled = static_cast<float>(r * span) * 3.0518509e-05f;
  const float interval = static_cast<float>(params.LaunchIntervalMin) + scaled;
  const uint32_t ticks = static_cast<uint32_t>(TruncToInt32Saturating(interval));
  // Those 36 ticks become a countdown of 36 at FrameRate 0 and 18 at FrameRate 1; the added 1 also
  // keeps the divisor above zero.
  table.launchCountdown = ticks / (static_cast<uint32_t>(params.FrameRate) + 1u);
}

void LaunchShell(ShellTable& table, RandomSource& random) {
  // Draws below 4096 give pattern 0; a draw of 32767 would give 8, NoBurst, a shell that flies but
  // ends without flash or sparks.
  const uint32_t pattern =
      static_cast<uint32_t>(DrawRandom(random)) * static_cast<uint32_t>(PatternCount) / 32767u;
  Shell* slot = nullptr;
  for (Shell& shell : table.shells) {
    if (shell.pattern == -1) {
      slot = &shell;
      break;
    }
  }
  if (slot == nullptr) return;  // the pattern draw is used up all the same

  const int32_t hue = DrawRandom(random) * 255 / 32767;
  const int32_t saturation = DrawRandom(random) * 255 / 32767;
  slot->colour = HueColour(hue, saturation);
  // The shell bursts on its 150th UpdateShells tick.
  slot->fuse = 150;
  slot->pos.y = 0.0f;
  constexpr float kFieldFactor = 10000.0f / 32767.0f;
  constexpr float kDriftFactor = 100.0f / 32767.0f;
  // x and z start within -5000..5000, the sideways drift is within -50..50 and the climb is
  // 300..400 per tick.
  slot->pos.x = static_cast<float>(DrawRandom(random)) * kFieldFactor - 5000.0f;
  slot->pos.z = static_cast<float>(DrawRandom(random)) * kFieldFactor - 5000.0f;
  slot->vel.x = static_cast<float>(DrawRandom(random)) * kDriftFactor - 50.0f;
  slot->vel.z = static_cast<float>(DrawRandom(random)) * kDriftFactor - 50.0f;
  slot->vel.y = static_cast<float>(DrawRandom(random)) * kDriftFactor + 300.0f;
  // The pattern goes in last: it is what marks the slot as taken.
  slot->pattern = static_cast<int32_t>(pattern);
}

void UpdateShells(ShellTable& table, SparkPool& pool, RandomSource& random, const EngineParams& params) {
  for (Shell& shell : table.shells) {
    if (shell.pattern < 0) continue;
    // Gravity comes off before the drag.
    shell.vel.x = shell.vel.x * 0.99f;
    shell.vel.y = (shell.vel.y - 1.0f) * 0.99f;
    shell.vel.z = shell.vel.z * 0.99f;
    shell.pos.x += shell.vel.x;
    shell.pos.y += shell.vel.y;
    shell.pos.z += shell.vel.z;
    // Taken before the fuse steps down, so it runs from 2400 on the first tick to 16 on the last.
    shell.brightness = shell.fuse * 16;
    shell.fuse -= 1;
    if (shell.fuse <= 0) {
      // Runs before the slot is freed because BurstShell still reads the pattern; it also uses the
      // position and velocity of this tick.
      BurstShell(shell, pool, random, params);
      shell.fuse = 0;
      shell.pattern = -1;
    }
  }
}

}  // namespace lv
