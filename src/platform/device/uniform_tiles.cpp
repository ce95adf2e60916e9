/*
 * Tracks, for a grid of tiles over a width by height area, which tiles are known to hold a single
 * value: a reset sizes the grid with none known, SetAllUniform marks them all, and MarkChanged
 * clears those a changed rectangle touches.
 */
#include "platform/device/uniform_tiles.h"

#include <algorithm>
#include <bit>

namespace lv::gfx {

void ResetUniformTiles(UniformTiles& tiles, int32_t width, int32_t height, int32_t tileRows) {
  tiles.width = std::max(0, width);
  tiles.height = std::max(0, height);
  tiles.tileRows = std::max(1, tileRows);
  const auto rows = static_cast<uint32_t>(tiles.tileRows);
  // A power of two gives its exponent, so 32 rows give 5; other heights, such as 24, give -1.
  tiles.tileShift = std::has_single_bit(rows) ? std::countr_zero(rows) : -1;
  tiles.columns = (tiles.width + kUniformTileWidth - 1) / kUniformTileWidth;
  tiles.rows = (tiles.height + tiles.tileRows - 1) / tiles.tileRows;
  const size_t count = static_cast<size_t>(tiles.columns) * static_cast<size_t>(tiles.rows);
  tiles.uniform.assign(count, 0);
  tiles.value.assign(count, 0);
}

void SetAllUniform(UniformTiles& tiles, uint32_t value) {
  std::fill(tiles.uniform.begin(), tiles.uniform.end(), uint8_t{1});
  std::fill(tiles.value.begin(), tiles.value.end(), value);
}

void MarkChanged(UniformTiles& tiles, int64_t left, int64_t right, int64_t top, int64_t bottom) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, tiles.width - 1);
  bottom = std::min<int64_t>(bottom, tiles.height - 1);
  // All four bounds are inclusive. With a zero width or height, right or bottom is now at most -1,
  // so this returns before the grid is indexed.
  if (left > right || top > bottom) return;
  const int64_t c0 = left / kUniformTileWidth, c1 = right / kUniformTileWidth;
  const int64_t r1 = tiles.TileRow(bottom);
  for (int64_t r = tiles.TileRow(top); r <= r1; ++r) {
    uint8_t* const row = tiles.uniform.data() + tiles.Index(0, r);
    for (int64_t c = c0; c <= c1; ++c) row[c] = 0;
  }
}

}  // namespace lv::gfx
