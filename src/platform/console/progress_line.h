// The progress line of a long headless run on a terminal: one line on
// standard error, redrawn in place at most ten times a second and cut to
// the terminal's width so that it never wraps or scrolls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lv {

struct ProgressLine {
  int fd = -1;                 // -1: disabled
  int columns = 80;            // the terminal's width when the run began
  uint32_t total = 0;
  int64_t startNs = 0;         // monotonic clock
  int64_t lastDrawNs = 0;
  bool drawn = false;
};

// Enabled only when fd is a terminal and quiet is false.
ProgressLine StartProgressLine(int fd, uint32_t total, bool quiet);

// Redraws the line when 100 ms have passed since the last drawing, or at
// the last frame.
void UpdateProgressLine(ProgressLine& line, uint32_t done);

// Clears the line, leaving the cursor at the start of an empty line.
void EndProgressLine(ProgressLine& line);

// The line's text for done of total frames after elapsedSeconds, without
// control characters, cut to fit columns - 1 characters; returns its length.
size_t FormatProgress(char* text, size_t capacity, uint32_t done, uint32_t total, double elapsedSeconds,
                      int columns);

}  // namespace lv
