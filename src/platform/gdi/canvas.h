// A small GDI-like drawing context over a 32-bit XRGB pixel image: pixels,
// filled rectangles with 1-pixel outlines, 1-pixel lines and polylines, and
// text through a Font. It never writes outside the image.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gdi/pixel_image.h"

namespace lv::gdi {

// Colours are 0x00RRGGBB.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// A face at one size. DrawText places the top-left corner of the first
// character cell at (x, y) and draws no background.
class Font {
 public:
  virtual ~Font() = default;
  virtual int32_t CellHeight() const = 0;
  virtual int32_t TextWidth(std::string_view utf8) const = 0;
  virtual void DrawText(PixelImage& image, int32_t x, int32_t y, std::string_view utf8, uint32_t colour) const = 0;
};

class Canvas {
 public:
  explicit Canvas(PixelImage image) : image_(image) {}

  PixelImage& Image() { return image_; }

  void SetPixel(int32_t x, int32_t y, uint32_t colour);
  // Fills x = left..right-1, y = top..bottom-1.
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);

  // Outline (in the pen colour, black) on x = left..right-1, y = top..bottom-1
  // with the inside filled in the current fill colour.
  void SetFillColour(uint32_t colour) { fill_ = colour; }
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // Lines include their start point and exclude their end point; LineTo
  // continues from the previous end point.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);

  void SelectFont(const Font* font) { font_ = font; }
  void SetTextColour(uint32_t colour) { text_ = colour; }
  void TextOut(int32_t x, int32_t y, std::string_view utf8);

  // Same-size copy of width x height pixels from (sx, sy) of source to (dx, dy).
  void CopyFrom(const PixelImage& source, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t width, int32_t height);

 private:
  PixelImage image_;
  uint32_t pen_ = 0;
  uint32_t fill_ = Rgb(255, 255, 255);
  uint32_t text_ = 0;
  const Font* font_ = nullptr;
  int32_t penX_ = 0;
  int32_t penY_ = 0;
};

}  // namespace lv::gdi
