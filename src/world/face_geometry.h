#pragma once
// Which faces of the grid are shown and where their corners and texture
// coordinates lie: the one rule that the scene renderer draws by and the
// exporters write by. No drawing here.
#include <cstdint>

#include "world/cube_map.h"

namespace cme {

// One corner of a face: texture coordinate as a choice between 0 and the
// face's repetition count, position as an offset from the cell's low corner
// in world units.
struct FaceCorner {
  bool sRepeat;
  bool tRepeat;
  float dx, dy, dz;
};

// CELL_SIZE as a float, for corner offsets.
constexpr float CELL_EDGE = static_cast<float>(CELL_SIZE);

// The four corners of face slots 1..6 (−z, +z, −x, +x, bottom, top), at
// FACE_CORNERS[slot − 1], in drawing order. Seen from the empty neighbour s
// grows to the right and, on the side faces, t grows upward (t = 0 is the
// picture's bottom edge), so pictures stand upright. The corners do not all
// run the same way round: a writer that needs a winding takes it from
// FACE_NEIGHBOUR.
constexpr FaceCorner FACE_CORNERS[6][4] = {
    {{false, false, CELL_EDGE, 0, 0}, {true, false, 0, 0, 0},
     {true, true, 0, CELL_EDGE, 0}, {false, true, CELL_EDGE, CELL_EDGE, 0}},
    {{true, false, CELL_EDGE, 0, CELL_EDGE}, {false, false, 0, 0, CELL_EDGE},
     {false, true, 0, CELL_EDGE, CELL_EDGE}, {true, true, CELL_EDGE, CELL_EDGE, CELL_EDGE}},
    {{true, false, 0, 0, CELL_EDGE}, {false, false, 0, 0, 0},
     {false, true, 0, CELL_EDGE, 0}, {true, true, 0, CELL_EDGE, CELL_EDGE}},
    {{false, false, CELL_EDGE, 0, CELL_EDGE}, {true, false, CELL_EDGE, 0, 0},
     {true, true, CELL_EDGE, CELL_EDGE, 0}, {false, true, CELL_EDGE, CELL_EDGE, CELL_EDGE}},
    {{true, false, CELL_EDGE, 0, 0}, {false, false, 0, 0, 0},
     {false, true, 0, 0, CELL_EDGE}, {true, true, CELL_EDGE, 0, CELL_EDGE}},
    {{false, false, CELL_EDGE, CELL_EDGE, 0}, {true, false, 0, CELL_EDGE, 0},
     {true, true, 0, CELL_EDGE, CELL_EDGE}, {false, true, CELL_EDGE, CELL_EDGE, CELL_EDGE}},
};

// The neighbour across each face slot, at FACE_NEIGHBOUR[slot − 1]; also the
// face's outward direction.
constexpr std::int64_t FACE_NEIGHBOUR[6][3] = {
    {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0},
};

// A cell is drawn only when its solid byte is exactly 1.
inline bool CellShown(const CubeCell& cell) { return cell.solid == 1; }

// Face slot index `slot` (0..5) of the shown cell (i, j, k) is shown when
// the neighbour across it lies inside the grid and its solid byte is 0:
// outside faces of the grid and faces against any filled cell, whatever its
// solid value, stay hidden.
inline bool FaceShown(const CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k,
                      std::int64_t slot) {
  const std::int64_t ni = i + FACE_NEIGHBOUR[slot][0];
  const std::int64_t nj = j + FACE_NEIGHBOUR[slot][1];
  const std::int64_t nk = k + FACE_NEIGHBOUR[slot][2];
  return InsideGrid(map, ni, nj, nk) && CellAt(map, ni, nj, nk).solid == 0;
}

// The texture coordinate of a corner on a face with these repetitions.
inline float CornerS(const FaceCorner& corner, const FaceParams& face) {
  return corner.sRepeat ? static_cast<float>(face.repeatX) : 0.0f;
}
inline float CornerT(const FaceCorner& corner, const FaceParams& face) {
  return corner.tRepeat ? static_cast<float>(face.repeatY) : 0.0f;
}

}  // namespace cme
