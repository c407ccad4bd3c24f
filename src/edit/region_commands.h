#pragma once
// The region keys' commands in the 3D view: a selection of a box of cells
// marked by two corners (at the cube in front, or at the camera's own
// cell), and the region operations on it (edit/region_ops.h), each one undo
// step of its own.
#include <array>
#include <cstddef>
#include <cstdint>

#include "camera/camera.h"
#include "edit/map_document.h"
#include "edit/region_ops.h"
#include "platform/keys.h"
#include "world/cell_box.h"
#include "world/cube_map.h"

namespace cme {

// The selection: a box of cells, or none. `box.first` and `box.second` are
// the corners as they were marked (not sorted).
struct Selection {
  bool active = false;
  CellBox box;
};

// The corner rule of Ctrl+G and Ctrl+H: without a selection a corner makes a
// one-cell box (both corners at `cell`); with one it moves the second
// corner, or the first when `firstCorner` is set (Shift).
void MarkSelectionCorner(Selection& selection, const CellIndex& cell, bool firstCorner);

// The cell the camera is in: its position rounded to the nearest unit (ties
// to even) and divided by CELL_SIZE. False when that lies outside the grid
// (the camera flew out with collisions off).
bool CameraCellInGrid(const CubeMap& map, const Camera& camera, CellIndex& cell);

// The selection's solid cells (CountSolidCells), counted over the whole box
// only when the box or the map's state (DocumentRevision) changed; while
// edit keys change cells (an open stroke, whose cells count from its close)
// only the cells the stroke touched are looked at. So a frame costs nothing
// like a count of a large box.
struct SolidCellCount {
  bool counted = false;
  CellBox box;
  std::uint64_t revision = 0;
  // The box's solid cells without the open stroke's changes.
  std::int64_t base = 0;
};
std::int64_t SelectionSolidCells(const MapDocument& document, const CellBox& box,
                                 SolidCellCount& count);

// What a region command works on. The map is changed only through the
// region operations, which make one undo step each; `selectedFace` is the
// face keys' persistent selection, read and never changed, so that the
// face these commands use is the one the overlay names.
struct RegionTarget {
  MapDocument& document;
  const Camera& camera;
  const TrigTables& tables;
  const FaceClipboard& faceClipboard;
  std::int64_t selectedFace;
  Selection& selection;
  RegionClipboard& clipboard;
};

// Room for a command's notice (a message for the overlay's notice line).
constexpr std::size_t REGION_NOTICE_BYTES = 160;

struct RegionReport {
  // The key was a region key (something was tried).
  bool acted = false;
  // The map changed (one undo step was made).
  bool changed = false;
  // What the notice line should say; empty for nothing.
  std::array<char, REGION_NOTICE_BYTES> notice{};
};

// Runs the command of one region key (RegionKey::None does nothing). An
// operation that needs a selection, a face in front or something copied,
// and has none, changes nothing and says so in the notice; a paste says
// how many cells fell outside the grid and were left out. No command
// changes the start position. Allocates only what an operation needs.
RegionReport RunRegionKey(RegionKey key, const RegionTarget& target);

}  // namespace cme
