// Video files of headless runs, written through FFmpeg's libraries: the
// container follows the extension (.mp4: H.264 in yuv420p with its index at
// the front; .webm: VP9; .mkv: H.264, or VP9 where H.264 is missing). Frames
// are XRGB pixels; an odd width or height is padded by one black column or
// row, as 4:2:0 needs even sides. Conversion and encoding run on a thread
// of their own, a few frames behind the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace lv {

struct VideoSettings {
  std::string path;
  int32_t width = 0;   // of the frames given; the video's is rounded up to even
  int32_t height = 0;
  // Frames per second as an exact fraction.
  int32_t rateNumerator = 0;
  int32_t rateDenominator = 1;
  int quality = -1;  // the encoder's CRF (0 best .. 51 for H.264, 63 for VP9); -1: the default
  // Asked, from a thread of the writer's, while the reader of a FIFO takes
  // nothing: once true, such a reader is given up after a quarter of a
  // second, and the video fails instead of waiting on.
  bool (*stopRequested)() = nullptr;
};

inline constexpr int kDefaultVideoQuality = 18;
inline constexpr int kWorstVideoQuality = 51;

class VideoFile {
 public:
  virtual ~VideoFile() = default;
  // Hands one frame over (copied before the call returns); false once
  // encoding or writing has failed, see Finish for the reason.
  virtual bool AddFrame(const uint32_t* pixels, int32_t pitch) = 0;
  // Encodes what is left and closes the file so that it plays; false with
  // error on any failure since opening.
  virtual bool Finish(std::string* error) = 0;
};

// Opens the encoder and the file and writes the file's header, so a bad
// extension, a path that cannot be written or a missing encoder fail here
// (nullptr, with error) before any frame exists. Every message names the
// path. The file replaces path whole (see atomic_file.h) once Finish has
// made it play; until then path holds what it held, and a failed video
// leaves it so. A FIFO at path with a reader takes the video as a stream
// (.mkv and .webm, not .mp4, whose index is written last); one without a
// reader is refused at once, as is anything at path but a regular file or
// a link (replaced, not followed). A reader that leaves fails the video
// with EPIPE where SIGPIPE is ignored, as a headless run has it (otherwise
// the signal ends the process). A VideoFile destroyed without Finish is
// finished then, quietly.
std::unique_ptr<VideoFile> OpenVideoFile(const VideoSettings& settings, std::string* error);

}  // namespace lv
