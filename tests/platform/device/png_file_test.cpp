/*
 * Checks WritePng by writing pixel buffers to disk and decoding the files again with libpng.
 * ReadRgbPng does the decoding and accepts nothing but a plain RGB file, so reading back also
 * checks the stored format. The tests go from pixel layout, through the error texts, to what
 * becomes of a link, a FIFO or an old file that already has the target name. Paths in the
 * temporary directory that are written carry the process id, so parallel runs don't meet.
 */
#include "platform/device/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/files/test_files.h"

namespace lv {
namespace {

// Reads an 8-bit RGB PNG back into 0x00RRGGBB pixels.
bool ReadRgbPng(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels) {
  // libpng's simplified API needs a zeroed structure with the version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Noted before the next line overwrites it. Asking for RGB makes libpng convert other formats,
  // so a file with alpha or in gray would otherwise read back without complaint.
  const bool rgb = image.format == PNG_FORMAT_RGB;
  image.format = PNG_FORMAT_RGB;
  // The size depends on the format set above: three bytes a pixel, so 3 x 2 pixels take 18 bytes.
  std::vector<png_byte> data(PNG_IMAGE_SIZE(image));
  // rgb is tested after the read because png_image_finish_read also frees libpng's state;
  // returning earlier would leak it.
  if (!png_image_finish_read(&image, nullptr, data.data(), 0, nullptr) || !rgb) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.clear();
  for (size_t i = 0; i + 2 < data.size(); i += 3) {
    pixels.push_back((uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2]);
  }
  return true;
}

TEST(PngFile, WritesTheRegionAsRgbAndReadsBack) {
  // 3 x 2 region of a 4-pixel-wide buffer; the top byte must not leak in.
  const uint32_t buffer[] = {0x00FF0000u, 0x0000FF00u, 0xAB0000FFu, 0x00777777u,
                             0x00010203u, 0x00FFFFFFu, 0x00000000u, 0x00777777u};
  const std::string path = ::testing::TempDir() + "lumivanta_png_" + std::to_string(getpid()) + ".png";
  std::string error;
  // The stride is 4 and the width 3, so the 0x00777777 that ends each row must not reach the file.
  ASSERT_TRUE(WritePng(path, buffer, 4, 3, 2, &error)) << error;
  int w = 0, h = 0;
  std::vector<uint32_t> read;
  ASSERT_TRUE(ReadRgbPng(path, w, h, read));
  std::remove(path.c_str());
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(read, (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0x0000FFu, 0x010203u, 0xFFFFFFu, 0u}));
}

TEST(PngFile, FailuresSayWhatAndWhere) {
  const uint32_t pixel = 0;
  std::string error;
  EXPECT_FALSE(WritePng("/nonexistent-dir/out.png", &pixel, 1, 1, 1, &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  error.clear();
  // A width of 0 with a valid stride and height must be refused with a message.
  EXPECT_FALSE(WritePng(::testing::TempDir() + "never.png", &pixel, 1, 0, 1, &error));
  EXPECT_FALSE(error.empty());
  // The error pointer may be null, and a failure must still be reported by the result.
  EXPECT_FALSE(WritePng(::testing::TempDir() + "never.png", nullptr, 1, 1, 1, nullptr));
}

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::Noise;
using testing::ReadFile;

// The name shows a whole PNG or what it held: a link there is replaced, not
// written through; a FIFO is refused at once, without waiting for a reader;
// a write that fails part way leaves the old file.
TEST(PngFile, WhatTheNameHolds) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("lumivanta-png-" + std::to_string(getpid()));
  // 256 x 160 pixels are 122,880 bytes of RGB, and noise hardly compresses, so the 1000-byte limit
  // below is hit in the middle of the file.
  const std::vector<uint32_t> noise = Noise(256, 160);  // a PNG of some pieces
  struct Case {
    const char* name;
    std::string holds;  // "link", "fifo", "file"
    rlim_t sizeLimit;   // 0: none
    const char* error;  // nullptr: written
  };
  const Case cases[] = {
      {"a link to a file", "link", 0, nullptr},
      {"a FIFO without a reader", "fifo", 0, "not a regular file"},
      {"a file, the write failing part way", "file", 1000, std::strerror(EFBIG)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty directory, since the entries are counted below and a stopped
    // run may have left some.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "frame.png";
    std::ofstream(dir / "outside") << "outside";
    if (c.holds == "link") fs::create_symlink(dir / "outside", path);
    if (c.holds == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (c.holds == "file") std::ofstream(path) << "old";
    std::string error;
    bool written;
    {
      // SIGALRM ends the whole process by default, so a blocked open can't hang the run; alarm(0)
      // cancels it once WritePng is back.
      alarm(10);  // a write that waits for a reader ends the test here
      // Starts after the files above are written and ends with this block, so it covers WritePng
      // alone.
      std::unique_ptr<FileSizeLimit> limit = c.sizeLimit ? std::make_unique<FileSizeLimit>(c.sizeLimit) : nullptr;
      written = WritePng(path.string(), noise.data(), 256, 256, 160, &error);
      alarm(0);
    }
    EXPECT_TRUE(ReadFile(dir / "outside") == "outside") << "the PNG went through the link";
    // The two are outside and frame.png.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2) << "a temporary file is left";
    if (c.error == nullptr) {
      ASSERT_TRUE(written) << error;
      // symlink_status does not follow links. With status, a link left in place would pass as the
      // regular file it leads to.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      int w = 0, h = 0;
      std::vector<uint32_t> read;
      ASSERT_TRUE(ReadRgbPng(path.string(), w, h, read));
      // Holds only if the top byte of each noise pixel is 0, as ReadRgbPng returns it.
      EXPECT_EQ(read, noise);
    } else {
      EXPECT_FALSE(written);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      if (c.holds == "fifo") {
        EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
      }
      if (c.holds == "file") {
        EXPECT_EQ(ReadFile(path), "old");
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace lv
