/*
 * Takes video files through their whole life on a real disk: open with settings, add frames,
 * finish, then check the size of the result. A second test hands bad paths and settings to the
 * opening call and looks for a piece of text in the error it gets back. Both write inside a folder
 * of this process.
 */
#include "platform/video/video_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace lv {
namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side apart. Within one process the tests
// share the name, so the constructor first clears what was left there.
struct Scratch {
  Scratch() : dir(fs::path(::testing::TempDir()) / ("lumivanta-video-" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() {
    // The error_code form reports a failed removal without throwing, and an exception leaving a
    // destructor would end the process.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  fs::path dir;
};

VideoSettings Settings(const fs::path& path, int32_t width = 33, int32_t height = 17) {
  VideoSettings s;
  s.path = path.string();
  s.width = width;
  s.height = height;
  s.rateNumerator = 100;
  s.rateDenominator = 3;
  return s;
}

// Each container takes frames of any size (odd sides padded) and, once
// finished, holds a file; frames given with a wider pitch are read by rows.
TEST(VideoFile, EveryContainerTakesFramesAndFinishes) {
  Scratch scratch;
  // Of the 40 pixels in a row the default width takes 33; the pitch skips the other 7.
  std::vector<uint32_t> pixels(40 * 17, 0x00FF8000u);
  for (const char* name : {"a.mp4", "b.webm", "c.mkv", "D.MP4"}) {
    SCOPED_TRACE(name);
    std::string error;
    std::unique_ptr<VideoFile> video = OpenVideoFile(Settings(scratch.dir / name), &error);
    ASSERT_TRUE(video) << error;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(video->AddFrame(pixels.data(), 40));
    ASSERT_TRUE(video->Finish(&error)) << error;
    EXPECT_TRUE(video->Finish(&error)) << "a second Finish changes nothing";
    EXPECT_GT(fs::file_size(scratch.dir / name), 100u);
  }
}

// Refused at opening, before any frame: the message says what is wrong.
TEST(VideoFile, BadPathsAndSettingsFailAtOpening) {
  Scratch scratch;
  // A path beneath a regular file cannot be created by anyone, whatever their permissions.
  const fs::path file = scratch.dir / "a-file";
  std::ofstream(file) << "x";
  struct Case {
    const char* name;
    VideoSettings settings;
    const char* message;
  };
  VideoSettings zeroRate = Settings(scratch.dir / "rate.mp4");
  zeroRate.rateNumerator = 0;
  VideoSettings zeroSize = Settings(scratch.dir / "size.mp4", 0, 10);
  const Case cases[] = {
      {"unknown extension", Settings(scratch.dir / "x.avi"), "unknown video file extension (use .mp4, .webm or .mkv)"},
      {"no extension", Settings(scratch.dir / "mp4"), "unknown video file extension"},
      {"under a regular file", Settings(file / "x.mp4"), "cannot write"},
      {"inside a missing folder", Settings(scratch.dir / "missing" / "x.webm"), "cannot write"},
      {"no frame rate", zeroRate, "bad video size or frame rate"},
      {"no size", zeroSize, "bad video size or frame rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(OpenVideoFile(c.settings, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  EXPECT_FALSE(fs::exists(file / "x.mp4"));
  EXPECT_FALSE(fs::exists(scratch.dir / "x.avi"));
}

}  // namespace
}  // namespace lv
