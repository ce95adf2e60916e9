#include "platform/gdi/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lv::gdi {

namespace {

bool Usable(const PixelImage& image) {
  return image.pixels != nullptr && image.width > 0 && image.height > 0 && image.pitch >= image.width;
}

}  // namespace

void Canvas::SetPixel(int32_t x, int32_t y, uint32_t colour) {
  if (!Usable(image_) || x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
  image_.pixels[static_cast<size_t>(y) * static_cast<size_t>(image_.pitch) + static_cast<size_t>(x)] = colour;
}

void Canvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  if (!Usable(image_)) return;
  const int32_t l = std::max(left, int32_t{0});
  const int32_t t = std::max(top, int32_t{0});
  const int32_t r = std::min(right, image_.width);
  const int32_t b = std::min(bottom, image_.height);
  for (int32_t y = t; y < b; ++y) {
    uint32_t* row = image_.pixels + static_cast<size_t>(y) * static_cast<size_t>(image_.pitch);
    std::fill(row + l, row + std::max(l, r), colour);
  }
}

void Canvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // A reversed rectangle is drawn as its normalised form, an empty one not at all.
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (int64_t{right} - left < 1 || int64_t{bottom} - top < 1) return;
  FillRect(left, top, right, top + 1, pen_);
  FillRect(left, bottom - 1, right, bottom, pen_);
  FillRect(left, top, left + 1, bottom, pen_);
  FillRect(right - 1, top, right, bottom, pen_);
  FillRect(left + 1, top + 1, right - 1, bottom - 1, fill_);
}

void Canvas::MoveTo(int32_t x, int32_t y) {
  penX_ = x;
  penY_ = y;
}

void Canvas::LineTo(int32_t x, int32_t y) {
  const int32_t x0 = penX_, y0 = penY_;
  penX_ = x;
  penY_ = y;
  if (!Usable(image_)) return;

  // Bresenham along the major axis: step i (0 <= i < n) lies at major + i and
  // at the minor offset nearest to the exact line, ties towards the start.
  // Only the steps whose major coordinate falls inside the image are visited,
  // so far-away end points cost nothing; 128-bit products cannot overflow.
  const int64_t dx = static_cast<int64_t>(x) - x0;
  const int64_t dy = static_cast<int64_t>(y) - y0;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const int64_t major0 = xMajor ? x0 : y0;
  const int64_t minor0 = xMajor ? y0 : x0;
  const int64_t dMajor = xMajor ? dx : dy;
  const int64_t dMinor = xMajor ? dy : dx;
  const int64_t n = std::llabs(dMajor);
  if (n == 0) return;
  const int64_t sMajor = dMajor > 0 ? 1 : -1;
  const int64_t sMinor = dMinor >= 0 ? 1 : -1;
  const int64_t aMinor = std::llabs(dMinor);
  const int64_t limit = xMajor ? image_.width : image_.height;

  // Range of i with 0 <= major0 + i * sMajor < limit.
  int64_t iFirst, iLast;
  if (sMajor > 0) {
    iFirst = -major0;
    iLast = limit - 1 - major0;
  } else {
    iFirst = major0 - (limit - 1);
    iLast = major0;
  }
  iFirst = std::max<int64_t>(iFirst, 0);
  iLast = std::min<int64_t>(iLast, n - 1);
  for (int64_t i = iFirst; i <= iLast; ++i) {
    const __int128 num = static_cast<__int128>(2) * i * aMinor + n - 1;
    const int64_t offset = static_cast<int64_t>(num / (static_cast<__int128>(2) * n));
    const int64_t major = major0 + i * sMajor;
    const int64_t minor = minor0 + offset * sMinor;
    const int64_t px = xMajor ? major : minor;
    const int64_t py = xMajor ? minor : major;
    if (px >= 0 && py >= 0 && px < image_.width && py < image_.height) {
      SetPixel(static_cast<int32_t>(px), static_cast<int32_t>(py), pen_);
    }
  }
}

void Canvas::TextOut(int32_t x, int32_t y, std::string_view utf8) {
  if (font_ == nullptr || !Usable(image_)) return;
  font_->DrawText(image_, x, y, utf8, text_);
}

void Canvas::CopyFrom(const PixelImage& source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width,
                      int32_t height) {
  if (!Usable(image_) || !Usable(source) || width <= 0 || height <= 0) return;
  // Clip the copy against both images in 64-bit so no sum can overflow.
  int64_t w = width, h = height;
  int64_t ddx = dx, ddy = dy, ssx = sx, ssy = sy;
  auto clipStart = [](int64_t& a, int64_t& b, int64_t& len) {
    const int64_t skip = std::max<int64_t>({0, -a, -b});
    a += skip;
    b += skip;
    len -= skip;
  };
  clipStart(ddx, ssx, w);
  clipStart(ddy, ssy, h);
  w = std::min({w, static_cast<int64_t>(image_.width) - ddx, static_cast<int64_t>(source.width) - ssx});
  h = std::min({h, static_cast<int64_t>(image_.height) - ddy, static_cast<int64_t>(source.height) - ssy});
  if (w <= 0 || h <= 0) return;
  // Copying within one image: walk the rows so that none is read after it
  // was overwritten; memmove handles the overlap inside a row.
  const bool upwards = source.pixels == image_.pixels && ddy > ssy;
  for (int64_t k = 0; k < h; ++k) {
    const int64_t row = upwards ? h - 1 - k : k;
    const uint32_t* from = source.pixels + (ssy + row) * source.pitch + ssx;
    uint32_t* to = image_.pixels + (ddy + row) * image_.pitch + ddx;
    std::memmove(to, from, static_cast<size_t>(w) * sizeof(uint32_t));
  }
}

}  // namespace lv::gdi
