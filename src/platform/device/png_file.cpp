// PNG output through libpng: 8-bit RGB, no interlacing.
#include "platform/device/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace lv {
namespace {

// Holds libpng's error text in a fixed array, so that it outlives the jump out of the encoder and
// recording it allocates nothing; WritePng reads it once WriteRows has returned false.
struct PngErrorState {
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  // libpng requires that its error handler not return; the jump lands at the setjmp in WriteRows.
  png_longjmp(png, 1);
}

// Installed empty because libpng's default handler would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// The bytes on their way to the file, written in pieces of up to kPiece;
// the buffer is reserved beforehand, so that libpng's callbacks allocate
// nothing.
struct PngSink {
  static constexpr size_t kPiece = 1 << 16;
  int fd = -1;
  std::string buffer;
  int error = 0;  // errno of the write that failed

  // The first failure sticks: later calls write nothing and keep returning false, so error keeps
  // the errno of the write that failed first.
  bool Write(std::string_view bytes) {
    if (error == 0 && !WriteAll(fd, bytes)) error = errno;
    return error == 0;
  }
  bool Flush() {
    const bool ok = Write(buffer);
    buffer.clear();
    return ok;
  }
};

void OnPngWrite(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  const std::string_view bytes(reinterpret_cast<const char*>(data), length);
  // Buffered bytes go out before a piece that no longer fits, which keeps the file in order. With
  // 65000 bytes held, 1000 more exceed 65536, so the 65000 are written and the 1000 start the
  // buffer again; a piece of 70000 is written directly after the flush.
  bool ok = sink->buffer.size() + length <= PngSink::kPiece || sink->Flush();
  if (ok && length >= PngSink::kPiece) {
    ok = sink->Write(bytes);
  } else if (ok) {
    sink->buffer.append(bytes);
  }
  if (!ok) png_error(png, std::strerror(sink->error));
}

void OnPngFlush(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  if (!sink->Flush()) png_error(png, std::strerror(sink->error));
}

// Everything that needs cleaning up whichever way the write ends.
struct PngWriter {
  PendingFile file;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on every exit from WritePng, after a successful commit too.
  ~PngWriter() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    AbandonReplacement(file);
  }
};

// The part that may longjmp; kept free of objects with destructors.
bool WriteRows(png_structp png, png_infop info, PngSink* sink, const uint32_t* pixels, int32_t pitch, int32_t width,
               int32_t height, png_bytep row) {
  // Armed before the first libpng call here, so that an error in any of them, or in the write
  // callbacks, comes back as false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, sink, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    // Widened to 64 bits because y * pitch can pass the int32_t range: 2^20 rows of 2^20 pixels
    // make 2^40.
    const uint32_t* src = pixels + static_cast<int64_t>(y) * pitch;
    for (int32_t x = 0; x < width; ++x) {
      // 0x00123456 becomes the bytes 0x12, 0x34, 0x56; the casts drop the higher bits, and the top
      // byte is ignored.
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
              std::string* error, StaleTemporaries stale) {
  if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width || width > 1 << 20 || height > 1 << 20) {
    SetError(error, "no image of that size to write");
    return false;
  }
  PngWriter w;
  std::string why;
  if (!BeginReplacement(path, stale, w.file, &why)) {
    SetError(error, "cannot open the file for writing: " + why);
    return false;
  }
  PngErrorState state;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (w.png != nullptr) w.info = png_create_info_struct(w.png);
  if (w.png == nullptr || w.info == nullptr) {
    SetError(error, "out of memory for the PNG writer");
    return false;
  }
  // Allocated here and lent to WriteRows, since a jump would skip the vector's destructor there.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  PngSink sink;
  sink.fd = w.file.fd;
  sink.buffer.reserve(PngSink::kPiece);
  const bool encoded = WriteRows(w.png, w.info, &sink, pixels, pitch, width, height, row.data());
  // Sends what is still buffered; a failure shows in sink.error, tested next.
  if (encoded) sink.Flush();
  // Tested before encoded, because a failed write also ends the encoding, and the errno is the
  // actual cause.
  if (sink.error != 0) {
    SetError(error, std::string("cannot write the file: ") + std::strerror(sink.error));
    return false;
  }
  if (!encoded) {
    SetError(error, std::string("cannot write the PNG data: ") + state.message);
    return false;
  }
  if (!CommitReplacement(w.file, false, &why)) {
    SetError(error, "cannot put the file in place: " + why);
    return false;
  }
  return true;
}

}  // namespace lv
