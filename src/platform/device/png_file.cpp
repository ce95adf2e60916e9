// PNG output through libpng: 8-bit RGB, no interlacing.
#include "platform/device/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lv {
namespace {

// Checks the image, opens the output, creates the libpng objects and pushes the pixels through one
// RGB row buffer. A fatal libpng error calls OnPngError, which stores its text here and jumps back
// into WriteRows; the false return from there lets WritePng compose the message. PngWriter owns
// the file and the libpng structures, so early returns release them.
struct PngErrorState {
  char message[256] = "";
};

// libpng requires its error handler not to return, so control leaves by the jump. Text beyond 255
// characters is cut.
void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// Everything that needs cleaning up whichever way the write ends.
struct PngWriter {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (file != nullptr) std::fclose(file);
  }
};

// The part that may longjmp; kept free of objects with destructors.
bool WriteRows(png_structp png, png_infop info, std::FILE* file, const uint32_t* pixels, int32_t pitch, int32_t width,
               int32_t height, png_bytep row) {
  // Zero on the direct call; after png_longjmp execution resumes here with 1, and the caller still
  // owns the row buffer.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* src = pixels + static_cast<int64_t>(y) * pitch;
    for (int32_t x = 0; x < width; ++x) {
      // The casts keep the low 8 bits: 0x00123456 becomes 0x12, 0x34, 0x56, and the top byte is
      // dropped.
      row[3 * x + 0] = static_cast<png_byte>(src[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, int32_t pitch, int32_t width, int32_t height,
              std::string* error) {
  // With a positive width, pitch < width also refuses a negative pitch. The limit keeps 3 * x
  // small, at most about 3.1 million.
  if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width || width > 1 << 20 || height > 1 << 20) {
    SetError(error, "no image of that size to write");
    return false;
  }
  PngWriter w;
  w.file = std::fopen(path.c_str(), "wb");
  if (w.file == nullptr) {
    SetError(error, std::string("cannot open the file for writing: ") + std::strerror(errno));
    return false;
  }
  PngErrorState state;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (w.png != nullptr) w.info = png_create_info_struct(w.png);
  if (w.png == nullptr || w.info == nullptr) {
    SetError(error, "out of memory for the PNG writer");
    return false;
  }
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  if (!WriteRows(w.png, w.info, w.file, pixels, pitch, width, height, row.data())) {
    SetError(error, std::string("cannot write the PNG data: ") + state.message);
    return false;
  }
  // Buffered bytes may reach the disk only now, so a full disk can first show here or in fclose.
  const bool flushed = std::fflush(w.file) == 0 && !std::ferror(w.file);
  const int closed = std::fclose(w.file);
  // Cleared so that the destructor does not close the file a second time.
  w.file = nullptr;
  if (!flushed || closed != 0) {
    SetError(error, std::string("cannot write the file: ") + std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace lv
