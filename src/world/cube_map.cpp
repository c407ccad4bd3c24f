#include "world/cube_map.h"

#include <initializer_list>
#include <new>

namespace cme {

bool MapBoundsAllowed(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ,
                      std::int64_t* cellCount) {
  for (const std::int64_t bound : {maxX, maxY, maxZ}) {
    if (bound < 0 || bound > MAX_MAP_BOUND) return false;
  }
  // Each factor is at most 32768, so the product fits 64 bits.
  const std::int64_t count = (maxX + 1) * (maxY + 1) * (maxZ + 1);
  if (count > MAX_MAP_CELLS) return false;
  if (cellCount != nullptr) *cellCount = count;
  return true;
}

bool ResizeCubeMap(CubeMap& map, std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ) {
  std::int64_t count = 0;
  if (!MapBoundsAllowed(maxX, maxY, maxZ, &count)) return false;
  // The new block is made while the old one is still there, so that a grid
  // the memory cannot hold leaves the current map as it was.
  std::vector<CubeCell> cells;
  try {
    cells.resize(static_cast<std::size_t>(count));  // value-initialised: all bytes 0
  } catch (const std::bad_alloc&) {
    return false;
  }
  map.cells.swap(cells);
  map.maxX = maxX;
  map.maxY = maxY;
  map.maxZ = maxZ;
  return true;
}

void SetCellSolid(CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k,
                  std::int64_t texture) {
  MakeCellSolid(CellAt(map, i, j, k), texture);
}

void MakeCellSolid(CubeCell& cell, std::int64_t texture) {
  cell.solid = 1;
  for (FaceParams& face : cell.faces) {
    face.texture = static_cast<std::uint16_t>(texture & 0xFFFF);
    face.repeatX = 1;
    face.repeatY = 1;
  }
}

void NewMap(CubeMap& map, StartPosition& start) {
  for (std::int64_t i = 0; i <= map.maxX; ++i) {
    for (std::int64_t j = 0; j <= map.maxY; ++j) {
      for (std::int64_t k = 0; k <= map.maxZ; ++k) SetCellSolid(map, i, j, k, 0);
    }
  }
  const std::int64_t ci = map.maxX / 2, cj = map.maxY / 2, ck = map.maxZ / 2;
  start.originX = ci * CELL_SIZE + CELL_SIZE / 2;
  start.originY = cj * CELL_SIZE + CELL_SIZE / 2;
  start.originZ = ck * CELL_SIZE + CELL_SIZE / 2;
  CellAt(map, ci, cj, ck).solid = 0;
}

}  // namespace cme
