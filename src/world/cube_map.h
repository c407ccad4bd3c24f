#pragma once
// The cube grid: the document the editor edits and a map file stores.
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Face settings copied from one face (Tab) and pasted onto others (Enter).
struct FaceClipboard {
  std::uint16_t texture = 0;
  std::uint8_t repeatX = 1;
  std::uint8_t repeatY = 1;
};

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

// Largest grid the editor makes or reads: 16,777,216 cells (419,430,400
// bytes of cells), with every bound within the 16-bit range of a map file
// so that a map can always be saved as it is.
constexpr std::int64_t MAX_MAP_CELLS = std::int64_t{1} << 24;
constexpr std::int64_t MAX_MAP_BOUND = 32767;

// True when a grid with these inclusive upper bounds may be made: every
// bound 0..MAX_MAP_BOUND and at most MAX_MAP_CELLS cells. `cellCount`, when
// given, receives the number of cells of an allowed grid.
bool MapBoundsAllowed(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ,
                      std::int64_t* cellCount = nullptr);

// Replaces the grid by an all-zero one (every cell empty, every face field
// 0) with bounds 0..maxX, 0..maxY, 0..maxZ; nothing of the old cells
// survives, even for unchanged bounds. Bounds that MapBoundsAllowed refuses,
// or a block the memory cannot hold, leave the map untouched and give
// false; the old and the new block are held together for a moment. The
// start position is not touched.
bool ResizeCubeMap(CubeMap& map, std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ);

// Makes the cell solid with the low 16 bits of `texture` and repetitions
// 1 × 1 on all six faces.
void MakeCellSolid(CubeCell& cell, std::int64_t texture);

// MakeCellSolid of cell (i, j, k), which must lie inside the grid.
void SetCellSolid(CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k,
                  std::int64_t texture);

// Fills the grid as currently sized with solid texture-0 cubes except the
// centre cell (maxX div 2, maxY div 2, maxZ div 2), which is left empty
// (faces texture 0, repetitions 1). The start point goes to the centre of
// that cell; the start angles are left as they are.
void NewMap(CubeMap& map, StartPosition& start);

}  // namespace cme
