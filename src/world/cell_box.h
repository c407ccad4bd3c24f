#pragma once
// A box of grid cells given by two corner cells: what a selection marks and
// what the region operations work on. Plain values; no drawing, no editing.
#include <cstdint>

#include "world/cube_map.h"

namespace cme {

// A cell's indices along x, y and z (i, j, k); may lie outside a grid.
struct CellIndex {
  std::int64_t i = 0, j = 0, k = 0;
};

// Two corner cells, both inside the box, in either order on every axis: the
// box holds every cell whose index lies between the corners' (inclusive) on
// each axis. A box always holds at least one cell.
struct CellBox {
  CellIndex first;
  CellIndex second;
};

inline bool operator==(const CellIndex& a, const CellIndex& b) {
  return a.i == b.i && a.j == b.j && a.k == b.k;
}

// The corner with the smallest, and the one with the largest, index on
// every axis.
CellIndex BoxLow(const CellBox& box);
CellIndex BoxHigh(const CellBox& box);

// Cells along x, y and z (each at least 1).
CellIndex BoxSize(const CellBox& box);

// Cells in the box.
std::int64_t BoxCellCount(const CellBox& box);

// True when every cell of the box lies inside the grid.
bool BoxInsideGrid(const CubeMap& map, const CellBox& box);

// The part of the box inside the grid, with `first` its low and `second`
// its high corner. False (and `clipped` untouched) when no cell of the box
// lies inside.
bool ClipBoxToGrid(const CubeMap& map, const CellBox& box, CellBox& clipped);

// Cells of the box inside the grid whose solid byte is not 0: the cells the
// camera collides with and a pick stops at.
std::int64_t CountSolidCells(const CubeMap& map, const CellBox& box);

}  // namespace cme
