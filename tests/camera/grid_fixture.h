#pragma once
// Small hand-built grids for the camera tests.
#include <initializer_list>

#include "world/cube_map.h"

namespace cme::testing {

struct CellIndex {
  std::int64_t i, j, k;
};

// An empty grid of the given bounds with the listed cells solid.
inline CubeMap GridWithSolid(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ,
                             std::initializer_list<CellIndex> solid,
                             std::uint8_t solidValue = 1) {
  CubeMap map;
  map.maxX = maxX;
  map.maxY = maxY;
  map.maxZ = maxZ;
  map.cells.assign(static_cast<std::size_t>((maxX + 1) * (maxY + 1) * (maxZ + 1)), CubeCell{});
  for (const CellIndex& c : solid) CellAt(map, c.i, c.j, c.k).solid = solidValue;
  return map;
}

}  // namespace cme::testing
