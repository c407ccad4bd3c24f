// Builds the demo map Mudhaven and writes it with the editor's map writer to
// the file named by the only argument.
//
// Mudhaven is a walled manor of 40 × 14 × 40 cells inside a solid shell:
// - ground floor (cell rows j 1..3): a great hall along the north side with
//   marble pillars and a staircase up, three rooms along the south side
//   (kitchen, forge, a room of test pictures) joined by doorways, and two
//   low corridors along the west and east sides;
// - a courtyard in the middle (j 1..7, small enough that the drawn box
//   around the camera takes it in whole), with a pool, a statue, sand paths
//   and gates from all four sides;
// - upper floor (j 5..7): a gallery around the courtyard with windows into
//   it, an upper hall reached by the staircase, and a tall tower room in the
//   south-east corner.
// The map is carved from solid rock; each visible face then gets the
// texture and repetitions of the space it faces, so every one of the 25
// textures is in use. The start point is in the courtyard's north end,
// looking south over the pool towards the statue and the south gate.
#include <cstdint>
#include <cstdio>
#include <string>

#include "world/map_file.h"

namespace {

using cme::CubeMap;
using std::int64_t;

constexpr int64_t MAX_X = 39, MAX_Y = 13, MAX_Z = 39;

// Textures of the editor's table.
enum Texture : std::uint16_t {
  RED_BRICK = 0, STONE = 1, WOOD = 2, MUD = 3, GRASS = 4, WATER = 5, STEEL = 6,
  TILES = 7, SAND = 8, LAVA = 9, ICE = 10, MOSSY = 11, MARBLE = 12, HAZARD = 13,
  SLATE = 14, AMETHYST = 15, GRANITE = 16, ASPHALT = 17, CARPET = 18, LIME_MOSS = 19,
  MOSAIC = 20, HEDGE = 21, THATCH = 22, TEST_PICTURE = 23, TEST_PICTURE_500 = 24,
};

struct Look {
  std::uint16_t texture;
  std::uint8_t repeatX, repeatY;
};

// The spaces of the manor; every empty cell belongs to one.
enum Space {
  ROCK, GREAT_HALL, KITCHEN, FORGE, PICTURE_ROOM, WEST_CORRIDOR, EAST_CORRIDOR,
  COURTYARD, GALLERY, UPPER_HALL, TOWER, STAIRWELL,
};

struct Box {
  int64_t i0, i1, j0, j1, k0, k1;
  bool Holds(int64_t i, int64_t j, int64_t k) const {
    return i >= i0 && i <= i1 && j >= j0 && j <= j1 && k >= k0 && k <= k1;
  }
};

struct Manor {
  CubeMap map;
  Space space[MAX_X + 1][MAX_Y + 1][MAX_Z + 1] = {};
};

void Carve(Manor& m, const Box& b, Space s) {
  for (int64_t i = b.i0; i <= b.i1; ++i)
    for (int64_t j = b.j0; j <= b.j1; ++j)
      for (int64_t k = b.k0; k <= b.k1; ++k) {
        m.map.cells[cme::CellRecord(m.map, i, j, k)].solid = 0;
        m.space[i][j][k] = s;
      }
}

void Fill(Manor& m, const Box& b) {
  for (int64_t i = b.i0; i <= b.i1; ++i)
    for (int64_t j = b.j0; j <= b.j1; ++j)
      for (int64_t k = b.k0; k <= b.k1; ++k) {
        cme::SetCellSolid(m.map, i, j, k, STONE);
        m.space[i][j][k] = ROCK;
      }
}

void CarveManor(Manor& m) {
  // Ground floor.
  Carve(m, {2, 37, 1, 3, 2, 10}, GREAT_HALL);
  Carve(m, {2, 12, 1, 3, 29, 37}, KITCHEN);
  Carve(m, {14, 25, 1, 3, 29, 37}, FORGE);
  Carve(m, {27, 37, 1, 3, 29, 37}, PICTURE_ROOM);
  Carve(m, {13, 13, 1, 2, 32, 33}, KITCHEN);       // doorway kitchen - forge
  Carve(m, {26, 26, 1, 2, 32, 33}, PICTURE_ROOM);  // doorway forge - pictures
  Carve(m, {2, 4, 1, 2, 11, 28}, WEST_CORRIDOR);
  Carve(m, {35, 37, 1, 2, 11, 28}, EAST_CORRIDOR);
  // The courtyard and its four gates. Its walls and roof stay within the
  // eight cells around the camera that a frame draws, so its view from the
  // start shows no void.
  Carve(m, {13, 26, 1, 7, 15, 22}, COURTYARD);
  Carve(m, {19, 20, 1, 2, 11, 14}, COURTYARD);
  Carve(m, {19, 20, 1, 2, 23, 28}, COURTYARD);
  Carve(m, {5, 12, 1, 2, 19, 20}, COURTYARD);
  Carve(m, {27, 34, 1, 2, 19, 20}, COURTYARD);
  // Upper floor: the gallery ring around the courtyard's walls.
  Carve(m, {6, 33, 5, 7, 11, 13}, GALLERY);
  Carve(m, {6, 33, 5, 7, 24, 26}, GALLERY);
  Carve(m, {9, 11, 5, 7, 14, 23}, GALLERY);
  Carve(m, {28, 30, 5, 7, 14, 23}, GALLERY);
  // Windows from the gallery into the courtyard, every third cell; none in
  // the south wall, the one the start looks at, where they would open onto
  // the gallery beyond the drawn depth.
  for (int64_t i = 14; i <= 25; i += 3) {
    Carve(m, {i, i, 6, 6, 14, 14}, GALLERY);
  }
  for (int64_t k = 16; k <= 22; k += 3) {
    Carve(m, {12, 12, 6, 6, k, k}, GALLERY);
    Carve(m, {27, 27, 6, 6, k, k}, GALLERY);
  }
  // The upper hall over the great hall, joined to the gallery.
  Carve(m, {2, 37, 5, 7, 2, 8}, UPPER_HALL);
  Carve(m, {19, 20, 5, 6, 9, 10}, GALLERY);
  // Staircase from the great hall's east end up to the upper hall: four
  // steps along +x, under an opening in the floor between.
  Carve(m, {30, 33, 4, 4, 3, 4}, STAIRWELL);
  for (int64_t s = 0; s < 4; ++s) {
    Fill(m, {30 + s, 30 + s, 1, 1 + s, 3, 4});
  }
  // The tower room in the south-east corner, with its door to the gallery.
  Carve(m, {31, 37, 5, 11, 31, 37}, TOWER);
  Carve(m, {32, 33, 5, 6, 27, 30}, TOWER);
  // Pillars in the great hall and the statue in the courtyard's pool.
  for (int64_t i = 6; i <= 26; i += 5) {
    Fill(m, {i, i, 1, 3, 4, 4});
    Fill(m, {i, i, 1, 3, 8, 8});
  }
  Fill(m, {19, 20, 1, 2, 19, 20});
  // A forge hearth.
  Fill(m, {19, 20, 1, 1, 35, 36});
}

// Texture of a face of a solid cell seen from an empty cell of space `s`.
// `side` is 0 for a floor (the top of the cell below), 1 for a wall and 2
// for a ceiling; `j` is the row of the empty cell.
Look LookOf(Space s, int side, int64_t i, int64_t j, int64_t k) {
  const bool floor = side == 0, ceiling = side == 2;
  switch (s) {
    case GREAT_HALL:
      if (floor) return {CARPET, 2, 2};
      if (ceiling) return {WOOD, 2, 1};
      return {RED_BRICK, 2, 2};
    case KITCHEN:
      if (floor) return {TILES, 3, 3};
      if (ceiling) return {MARBLE, 1, 1};
      return {GRANITE, 1, 1};
    case FORGE:
      if (floor) return {SAND, 1, 1};
      if (ceiling) return {ASPHALT, 1, 1};
      return j == 1 ? Look{HAZARD, 2, 1} : Look{STEEL, 1, 1};
    case PICTURE_ROOM:
      if (floor) return {MOSAIC, 2, 2};
      if (ceiling) return {AMETHYST, 1, 1};
      return (i + j + k) % 2 == 0 ? Look{TEST_PICTURE, 1, 1} : Look{TEST_PICTURE_500, 1, 1};
    case WEST_CORRIDOR:
      if (floor) return {MOSSY, 1, 1};
      return {STONE, 1, 1};
    case EAST_CORRIDOR:
      if (floor) return {ASPHALT, 1, 1};
      if (ceiling) return {STEEL, 1, 1};
      return j == 1 ? Look{HAZARD, 1, 1} : Look{STEEL, 2, 2};
    case COURTYARD:
      if (floor) {
        if (i >= 17 && i <= 22 && k >= 18 && k <= 21) return {WATER, 1, 1};
        if (i == 19 || i == 20 || k == 19 || k == 20) return {SAND, 1, 1};
        return {GRASS, 1, 1};
      }
      if (ceiling) return {ICE, 4, 4};
      if (j <= 2) return {HEDGE, 1, 1};
      return j % 4 == 0 ? Look{LIME_MOSS, 1, 1} : Look{MOSSY, 2, 2};
    case GALLERY:
      if (floor) return {WOOD, 1, 3};
      if (ceiling) return {SLATE, 2, 2};
      return {THATCH, 1, 1};
    case UPPER_HALL:
      if (floor) return {WOOD, 3, 1};
      if (ceiling) return {THATCH, 2, 2};
      return {MUD, 1, 1};
    case TOWER:
      if (floor) return {MARBLE, 2, 2};
      if (ceiling) return {TEST_PICTURE_500, 1, 1};
      return j >= 8 ? Look{AMETHYST, 1, 2} : Look{AMETHYST, 1, 1};
    case STAIRWELL:
      return {STONE, 1, 1};
    case ROCK:
      break;
  }
  return {STONE, 1, 1};
}

// Gives every face that borders an empty cell the look of that cell's space.
void PaintFaces(Manor& m) {
  struct Neighbour {
    int64_t di, dj, dk;
    int slot;  // the neighbour's face slot that looks at the empty cell
    int side;
  };
  const Neighbour neighbours[] = {
      {0, 0, -1, 2, 1}, {0, 0, 1, 1, 1}, {-1, 0, 0, 4, 1},
      {1, 0, 0, 3, 1},  {0, -1, 0, 6, 0}, {0, 1, 0, 5, 2},
  };
  for (int64_t i = 0; i <= MAX_X; ++i)
    for (int64_t j = 0; j <= MAX_Y; ++j)
      for (int64_t k = 0; k <= MAX_Z; ++k) {
        if (m.map.cells[cme::CellRecord(m.map, i, j, k)].solid != 0) continue;
        for (const Neighbour& n : neighbours) {
          const int64_t ni = i + n.di, nj = j + n.dj, nk = k + n.dk;
          if (!cme::InsideGrid(m.map, ni, nj, nk)) continue;
          cme::CubeCell& cell = m.map.cells[cme::CellRecord(m.map, ni, nj, nk)];
          if (cell.solid == 0) continue;
          const Look look = LookOf(m.space[i][j][k], n.side, i, j, k);
          cme::FaceParams& face = cell.faces[n.slot - 1];
          face.texture = look.texture;
          face.repeatX = look.repeatX;
          face.repeatY = look.repeatY;
        }
      }
  // Faces that keep their own look whatever they face: marble pillars, the
  // statue with its amethyst crown, the steps and the glowing hearth.
  for (int64_t i = 6; i <= 26; i += 5) {
    for (int64_t j = 1; j <= 3; ++j) {
      for (const int64_t k : {int64_t{4}, int64_t{8}}) {
        for (int slot = 1; slot <= 4; ++slot) {
          m.map.cells[cme::CellRecord(m.map, i, j, k)].faces[slot - 1] = {MARBLE, 1, 1};
        }
      }
    }
  }
  for (int64_t i = 19; i <= 20; ++i)
    for (int64_t k = 19; k <= 20; ++k) {
      for (int64_t j = 1; j <= 2; ++j) {
        for (int slot = 1; slot <= 4; ++slot) {
          m.map.cells[cme::CellRecord(m.map, i, j, k)].faces[slot - 1] = {MARBLE, 1, 2};
        }
      }
      m.map.cells[cme::CellRecord(m.map, i, 2, k)].faces[5] = {AMETHYST, 1, 1};
      for (int64_t hk = 35; hk <= 36; ++hk) {
        m.map.cells[cme::CellRecord(m.map, i, 1, hk)].faces[5] = {LAVA, 1, 1};
      }
    }
  for (int64_t s = 0; s < 4; ++s)
    for (int64_t k = 3; k <= 4; ++k) {
      m.map.cells[cme::CellRecord(m.map, 30 + s, 1 + s, k)].faces[5] = {WOOD, 1, 1};
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cbm\n", argv[0]);
    return 2;
  }
  static Manor manor;  // large: kept off the stack
  if (!cme::ResizeCubeMap(manor.map, MAX_X, MAX_Y, MAX_Z)) return 1;
  for (int64_t i = 0; i <= MAX_X; ++i)
    for (int64_t j = 0; j <= MAX_Y; ++j)
      for (int64_t k = 0; k <= MAX_Z; ++k) cme::SetCellSolid(manor.map, i, j, k, STONE);
  CarveManor(manor);
  PaintFaces(manor);

  // In the courtyard's north end, eyes in the upper half of cell
  // (20, 2, 16), looking south (+z, pan 180) and a little down over the
  // pool to the statue and the south gate.
  const cme::StartPosition start{2000, 280, 1600, 180, 12, 0};
  std::string error;
  if (!cme::SaveCubeMap(argv[1], manor.map, start, error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
