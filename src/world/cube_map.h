#pragma once
// The cube grid: the document the editor edits and a map file stores.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera/camera.h"

namespace cme {

constexpr std::int64_t CELL_SIZE = 100;
constexpr std::int64_t DEFAULT_BOUND = 15;

#pragma pack(push, 1)
// One side of a cube: texture index and repetitions across the face.
struct FaceParams {
  std::uint16_t texture;
  std::uint8_t repeatX;
  std::uint8_t repeatY;
};

// One grid cell: solid flag and face slots 1..6 (−z, +z, −x, +x, bottom,
// top) at faces[0..5].
struct CubeCell {
  std::uint8_t solid;
  FaceParams faces[6];
};
#pragma pack(pop)
static_assert(sizeof(FaceParams) == 4);
static_assert(sizeof(CubeCell) == 25);

// Cells (i, j, k) for 0 ≤ i ≤ maxX, 0 ≤ j ≤ maxY, 0 ≤ k ≤ maxZ, one
// contiguous block, third index fastest.
struct CubeMap {
  std::int64_t maxX = 0, maxY = 0, maxZ = 0;
  std::vector<CubeCell> cells;
};

// Record number of cell (i, j, k) in the block; the indices must lie inside
// the bounds.
inline std::size_t CellRecord(const CubeMap& map, std::int64_t i, std::int64_t j,
                              std::int64_t k) {
  return static_cast<std::size_t>((i * (map.maxY + 1) + j) * (map.maxZ + 1) + k);
}

// True when (i, j, k) lies inside the bounds.
inline bool InsideGrid(const CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k) {
  return i >= 0 && j >= 0 && k >= 0 && i <= map.maxX && j <= map.maxY && k <= map.maxZ;
}

inline CubeCell& CellAt(CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k) {
  return map.cells[CellRecord(map, i, j, k)];
}
inline const CubeCell& CellAt(const CubeMap& map, std::int64_t i, std::int64_t j,
                              std::int64_t k) {
  return map.cells[CellRecord(map, i, j, k)];
}

// The map's start point (world units) and start angles (whole degrees).
struct StartPosition {
  std::int64_t originX = 0, originY = 0, originZ = 0;
  std::int64_t pan = 0, tilt = 0, roll = 0;
};

// Discards the cells and allocates a grid for the bounds 0..maxX, 0..maxY,
// 0..maxZ with every byte zero. The bounds must be checked by the caller
// (none negative, not too many cells).
void ResizeCubeMap(CubeMap& map, std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ);

// Makes cell (i, j, k), which must lie inside, solid with the low 16 bits of
// `texture` and repetitions 1, 1 on all six faces.
void SetCellSolid(CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k,
                  std::int64_t texture);

// A solid block of texture-0 cubes with one empty cell in the middle, where
// the start point and the camera are put. Start angles, camera angles and
// velocities stay as they are.
void NewMap(CubeMap& map, StartPosition& start, Camera& camera);

}  // namespace cme
