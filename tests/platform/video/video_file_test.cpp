#include "platform/video/video_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/test_files.h"

namespace lv {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::Noise;
using testing::ReadFile;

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

// SIGPIPE ignored, as a headless run has it: a write to a pipe whose reader
// has gone fails (EPIPE) instead of ending the process.
struct NoSigpipe {
  NoSigpipe() : oldAction(signal(SIGPIPE, SIG_IGN)) {}
  ~NoSigpipe() { signal(SIGPIPE, oldAction); }
  sighandler_t oldAction;
};

// Until Finish the name holds what it held, and then a whole video: a link
// there is replaced, not written through.
TEST(VideoFile, TheNameShowsAWholeVideoOrWhatItHeld) {
  Scratch scratch;
  const fs::path outside = scratch.dir / "outside";
  std::ofstream(outside) << "outside";
  struct Case {
    const char* file;
    std::string holds;  // "", "file", "link"
    size_t at;          // where the container's mark is
    const char* mark;
  };
  const Case cases[] = {
      {"new.mp4", "", 4, "ftyp"},
      {"older.mp4", "file", 4, "ftyp"},
      {"link.mp4", "link", 4, "ftyp"},
      {"link.mkv", "link", 0, "\x1a\x45\xdf\xa3"},
  };
  const std::vector<uint32_t> pixels = Noise(64, 48, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = scratch.dir / c.file;
    if (c.holds == "file") std::ofstream(path) << "older";
    if (c.holds == "link") fs::create_symlink(outside, path);
    const fs::file_type before = fs::symlink_status(path).type();
    std::string error;
    std::unique_ptr<VideoFile> video = OpenVideoFile(Settings(path, 64, 48), &error);
    ASSERT_TRUE(video) << error;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(video->AddFrame(pixels.data(), 64));
    EXPECT_EQ(fs::symlink_status(path).type(), before);
    if (c.holds == "file") {
      EXPECT_TRUE(ReadFile(path) == "older") << "the name shows an unfinished video";
    }
    ASSERT_TRUE(video->Finish(&error)) << error;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    const std::string bytes = ReadFile(path);
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(c.at, 4), c.mark);
    EXPECT_TRUE(ReadFile(outside) == "outside") << "the video went through the link";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.dir), {}), 5) << "a temporary file is left";
}

// A write that fails part way, as on a full disk, fails the video and
// leaves the name as it was, with no temporary file beside it.
TEST(VideoFile, AFailedWriteLeavesTheNameAsItWas) {
  Scratch scratch;
  const fs::path path = scratch.dir / "v.mkv";
  std::ofstream(path) << "older";
  std::string error;
  {
    FileSizeLimit limit(20000);
    std::unique_ptr<VideoFile> video = OpenVideoFile(Settings(path, 64, 48), &error);
    ASSERT_TRUE(video) << error;
    for (uint32_t i = 0; i < 100 && video->AddFrame(Noise(64, 48, i).data(), 64); ++i) {
    }
    EXPECT_FALSE(video->Finish(&error));
  }
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  EXPECT_TRUE(ReadFile(path) == "older") << "the name shows a cut video";
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.dir), {}), 1) << "a temporary file is left";
}

// A FIFO with a reader takes the video as a stream (an .mp4 cannot go
// there, its index comes last); one without a reader is refused at once,
// not waited for; a reader that leaves fails the video.
TEST(VideoFile, AFifoTakesTheStreamOfItsReader) {
  Scratch scratch;
  NoSigpipe noSigpipe;
  enum class Reader { None, Reads, Leaves };
  struct Case {
    const char* name;
    const char* file;
    Reader reader;
    const char* error;  // nullptr: the reader gets the whole video
  };
  const Case cases[] = {
      {"a reader", "a.mkv", Reader::Reads, nullptr},
      {"a reader of VP9", "b.webm", Reader::Reads, nullptr},
      {"no reader", "c.mkv", Reader::None, "c.mkv: the FIFO has no reader"},
      {"an .mp4", "d.mp4", Reader::Reads, "d.mp4: an .mp4 cannot be written into a pipe (use .mkv or .webm)"},
      {"a reader that leaves", "e.mkv", Reader::Leaves, "Broken pipe"},
  };
  const std::vector<uint32_t> pixels = Noise(64, 48, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = scratch.dir / c.file;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // The reader is there before the writer, which does not wait for one.
    const int reader = c.reader == Reader::None ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK);
    alarm(20);  // a writer that waits for a reader ends the test here
    std::string error;
    std::unique_ptr<VideoFile> video = OpenVideoFile(Settings(path, 64, 48), &error);
    std::string received;
    std::thread drain;
    if (video && c.reader == Reader::Reads) {
      fcntl(reader, F_SETFL, 0);
      drain = std::thread([&] {
        char buffer[4096];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<size_t>(n));
      });
    }
    if (video && c.reader == Reader::Leaves) {
      // The header comes on its own time, through the writer's relay.
      pollfd ready{reader, POLLIN, 0};
      EXPECT_EQ(poll(&ready, 1, 5000), 1);
      char byte;
      EXPECT_EQ(read(reader, &byte, 1), 1);  // the header came
      close(reader);
    }
    bool finished = false;
    if (video) {
      for (int i = 0; i < 12; ++i) video->AddFrame(pixels.data(), 64);
      finished = video->Finish(&error);
    }
    if (drain.joinable()) drain.join();
    alarm(0);
    if (reader >= 0 && c.reader != Reader::Leaves) close(reader);
    if (c.error == nullptr) {
      EXPECT_TRUE(finished) << error;
      EXPECT_GT(received.size(), 1000u);
      EXPECT_EQ(received.substr(0, 4), "\x1a\x45\xdf\xa3");
    } else {
      EXPECT_FALSE(finished);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
  }
}

// A reader that takes nothing holds the video up, as any full pipe does,
// until the run is stopping: then it is given up and the video fails,
// instead of the run waiting for it for ever.
TEST(VideoFile, AReaderThatTakesNothingIsGivenUpWhenStopping) {
  Scratch scratch;
  NoSigpipe noSigpipe;
  const fs::path path = scratch.dir / "v.mkv";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  VideoSettings settings = Settings(path, 64, 48);
  settings.stopRequested = [] { return true; };
  alarm(20);  // a run that waits for ever ends the test here
  std::string error;
  std::unique_ptr<VideoFile> video = OpenVideoFile(settings, &error);
  ASSERT_TRUE(video) << error;
  for (uint32_t i = 0; i < 200 && video->AddFrame(Noise(64, 48, i).data(), 64); ++i) {
  }
  EXPECT_FALSE(video->Finish(&error));
  alarm(0);
  EXPECT_EQ(error, path.string() + ": the reader of the pipe took nothing more");
  close(reader);
}

}  // namespace
}  // namespace lv
