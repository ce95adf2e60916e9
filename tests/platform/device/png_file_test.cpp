/*
 * Writes small pixel buffers with WritePng and reads them back through libpng, so the file is
 * judged by an independent decoder. The failure test checks that bad paths and bad arguments
 * return false, with a message where one is asked for.
 */
#include "platform/device/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace lv {
namespace {

// Reads an 8-bit RGB PNG back into 0x00RRGGBB pixels.
bool ReadRgbPng(const std::string& path, int& width, int& height, std::vector<uint32_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The file's own format has to be noted before the next line replaces it with the one wanted for
  // output.
  const bool rgb = image.format == PNG_FORMAT_RGB;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> data(PNG_IMAGE_SIZE(image));
  // The read is finished even for a wrong format, because that call also frees libpng's state. A
  // row stride of 0 means tightly packed rows.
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
  // The process id keeps parallel runs from sharing a file.
  const std::string path = testing::TempDir() + "lumivanta_png_" + std::to_string(getpid()) + ".png";
  std::string error;
  ASSERT_TRUE(WritePng(path, buffer, 4, 3, 2, &error)) << error;
  int w = 0, h = 0;
  std::vector<uint32_t> read;
  ASSERT_TRUE(ReadRgbPng(path, w, h, read));
  std::remove(path.c_str());
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // The fourth column, 0x00777777, is skipped through the pitch, and 0xAB0000FF comes back as
  // 0x0000FF.
  EXPECT_EQ(read, (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0x0000FFu, 0x010203u, 0xFFFFFFu, 0u}));
}

TEST(PngFile, FailuresSayWhatAndWhere) {
  const uint32_t pixel = 0;
  std::string error;
  EXPECT_FALSE(WritePng("/nonexistent-dir/out.png", &pixel, 1, 1, 1, &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // Emptied so that the next check cannot pass on the previous message.
  error.clear();
  EXPECT_FALSE(WritePng(testing::TempDir() + "never.png", &pixel, 1, 0, 1, &error));
  EXPECT_FALSE(error.empty());
  // Null pixels must fail as well, and the error pointer may itself be null.
  EXPECT_FALSE(WritePng(testing::TempDir() + "never.png", nullptr, 1, 1, 1, nullptr));
}

}  // namespace
}  // namespace lv
