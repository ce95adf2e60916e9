// Which tiles of a render target are known to hold one value in every pixel.
// A constant fill that would leave such a tile as it is (black over black,
// the afterimage fade over pixels it has already faded to nothing) skips it,
// and one that turns it into another single value says so, so that frames
// which clear the screen write only the tiles drawn since the last clear.
//
// Tiles are tileRows rows by kUniformTileWidth columns. Every writer of the
// target either keeps the tiles' word or calls MarkChanged for what it
// touched; a tile's flag is written only by the thread that shades its rows,
// so tileRows must divide the rows of the bands a threaded device shades.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lv::gfx {

// Chosen by measurement: smaller tiles skip more of a clear, at more
// bookkeeping per draw.
inline constexpr int32_t kUniformTileWidth = 32;
inline constexpr int32_t kUniformTileRows = 16;

struct UniformTiles {
  int32_t width = 0, height = 0;  // of the target
  int32_t tileRows = 32;
  int32_t tileShift = 5;  // log2(tileRows) when it is a power of two, else -1
  int32_t columns = 0, rows = 0;  // of tiles
  // Per tile, row by row: 1 when every pixel of the tile holds value.
  std::vector<uint8_t> uniform;
  std::vector<uint32_t> value;

  bool Describes(int32_t w, int32_t h) const { return w == width && h == height && width > 0 && height > 0; }
  // The tile row of pixel row y >= 0; a shift for the usual tile heights.
  int64_t TileRow(int64_t y) const { return tileShift >= 0 ? y >> tileShift : y / tileRows; }
  size_t Index(int64_t column, int64_t row) const {
    return static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
  }
};

// Tiles for a target of the size, none of them known.
void ResetUniformTiles(UniformTiles& tiles, int32_t width, int32_t height, int32_t tileRows);
// Every tile holds value (the whole target was filled with it).
void SetAllUniform(UniformTiles& tiles, uint32_t value);
// Pixels of columns [left, right] and rows [top, bottom] may have changed;
// coordinates are clipped to the target.
void MarkChanged(UniformTiles& tiles, int64_t left, int64_t right, int64_t top, int64_t bottom);

}  // namespace lv::gfx
