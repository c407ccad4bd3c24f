#include "world/cube_map.h"

namespace cme {

void ResizeCubeMap(CubeMap& map, std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ) {
  map.cells.clear();
  map.cells.shrink_to_fit();  // the old block goes before the new one comes
  map.maxX = maxX;
  map.maxY = maxY;
  map.maxZ = maxZ;
  map.cells.assign(static_cast<std::size_t>((maxX + 1) * (maxY + 1) * (maxZ + 1)), CubeCell{});
}

void SetCellSolid(CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k,
                  std::int64_t texture) {
  CubeCell& cell = CellAt(map, i, j, k);
  cell.solid = 1;
  for (FaceParams& face : cell.faces) {
    face.texture = static_cast<std::uint16_t>(texture & 0xFFFF);
    face.repeatX = 1;
    face.repeatY = 1;
  }
}

void NewMap(CubeMap& map, StartPosition& start, Camera& camera) {
  for (std::int64_t i = 0; i <= map.maxX; ++i) {
    for (std::int64_t j = 0; j <= map.maxY; ++j) {
      for (std::int64_t k = 0; k <= map.maxZ; ++k) SetCellSolid(map, i, j, k, 0);
    }
  }
  start.originX = (map.maxX / 2) * CELL_SIZE + CELL_SIZE / 2;
  start.originY = (map.maxY / 2) * CELL_SIZE + CELL_SIZE / 2;
  start.originZ = (map.maxZ / 2) * CELL_SIZE + CELL_SIZE / 2;
  camera.x = static_cast<float>(start.originX);
  camera.y = static_cast<float>(start.originY);
  camera.z = static_cast<float>(start.originZ);
  CellAt(map, map.maxX / 2, map.maxY / 2, map.maxZ / 2).solid = 0;
}

}  // namespace cme
