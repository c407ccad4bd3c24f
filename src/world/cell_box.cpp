/*
 * Reduces a box's two unordered corners to a low and a high corner and derives the rest from them.
 * Size, containment and clipping all start from BoxLow and BoxHigh. Counting clips first, so its
 * loops visit only cells that exist.
 */
#include "world/cell_box.h"

#include <algorithm>

namespace cme {

CellIndex BoxLow(const CellBox& box) {
  return {std::min(box.first.i, box.second.i), std::min(box.first.j, box.second.j),
          std::min(box.first.k, box.second.k)};
}

CellIndex BoxHigh(const CellBox& box) {
  return {std::max(box.first.i, box.second.i), std::max(box.first.j, box.second.j),
          std::max(box.first.k, box.second.k)};
}

CellIndex BoxSize(const CellBox& box) {
  const CellIndex low = BoxLow(box);
  const CellIndex high = BoxHigh(box);
  // Both corners belong to the box, hence the + 1: indices 5 and 3 give 5 - 3 + 1 = 3 cells.
  return {high.i - low.i + 1, high.j - low.j + 1, high.k - low.k + 1};
}

std::int64_t BoxCellCount(const CellBox& box) {
  const CellIndex size = BoxSize(box);
  return size.i * size.j * size.k;
}

bool BoxInsideGrid(const CubeMap& map, const CellBox& box) {
  const CellIndex low = BoxLow(box);
  const CellIndex high = BoxHigh(box);
  // The grid is itself a box, so its extreme corners decide for all cells between.
  return InsideGrid(map, low.i, low.j, low.k) && InsideGrid(map, high.i, high.j, high.k);
}

bool ClipBoxToGrid(const CubeMap& map, const CellBox& box, CellBox& clipped) {
  const CellIndex low = BoxLow(box);
  const CellIndex high = BoxHigh(box);
  const CellIndex clippedLow{std::max<std::int64_t>(low.i, 0), std::max<std::int64_t>(low.j, 0),
                             std::max<std::int64_t>(low.k, 0)};
  const CellIndex clippedHigh{std::min(high.i, map.maxX), std::min(high.j, map.maxY),
                              std::min(high.k, map.maxZ)};
  // Beyond the grid, low passes high: i 20..22 with maxX 15 gives 20 > 15. A default map has
  // bounds 0 but no cells, so emptiness is tested separately.
  if (map.cells.empty() || clippedLow.i > clippedHigh.i || clippedLow.j > clippedHigh.j ||
      clippedLow.k > clippedHigh.k) {
    return false;
  }
  clipped = {clippedLow, clippedHigh};
  return true;
}

std::int64_t CountSolidCells(const CubeMap& map, const CellBox& box) {
  CellBox inside;
  if (!ClipBoxToGrid(map, box, inside)) return 0;
  std::int64_t count = 0;
  for (std::int64_t i = inside.first.i; i <= inside.second.i; ++i) {
    for (std::int64_t j = inside.first.j; j <= inside.second.j; ++j) {
      // k is the fastest index, so one lookup serves the whole contiguous run.
      const CubeCell* row = &CellAt(map, i, j, inside.first.k);
      const std::int64_t length = inside.second.k - inside.first.k + 1;
      for (std::int64_t k = 0; k < length; ++k) count += row[k].solid != 0 ? 1 : 0;
    }
  }
  return count;
}

}  // namespace cme
