#pragma once
// The single-key commands that edit the map from the 3D view: cubes, face
// textures and repetitions, copy and paste of face settings, the start
// position and the camera's alignment to the grid.
#include <cstdint>

#include "camera/camera.h"
#include "camera/picking.h"
#include "edit/map_document.h"
#include "world/cell_box.h"
#include "world/cube_map.h"

namespace cme {

constexpr std::int64_t INSERT_BACKOFF = 20;
constexpr std::uint16_t LAST_TEXTURE = 24;

// What the commands work on. They read the map and the start position and
// change them only through `change` (the document's open transaction), so
// every change they make is in the undo history without their doing.
// `selectedFace` is the face slot of the last face pick that matched a
// face; it outlives frames, maps and loads.
struct EditTarget {
  const CubeMap& map;
  const StartPosition& start;
  MapTransaction& change;
  Camera& camera;
  const TrigTables& tables;
  FaceClipboard& clipboard;
  std::int64_t& selectedFace;
};

// Tests the twelve command keys in their order (Insert, Delete, keypad
// plus, minus, 1, 2, 3, 4, Tab, Enter, P, L) and runs each one held; every
// face command picks anew, so it sees the grid as earlier ones left it.
// A command whose pick finds nothing, or no face, changes nothing.
void applyEditCommands(const EditTarget& target);

// The cell Insert would fill now: the last empty sample's cell before the
// cube in front, kept off the grid's outer layer. False when Insert would
// change nothing (the pick finds no cube, or an axis has no room).
bool InsertCell(const CubeMap& map, const Camera& camera, const TrigTables& tables,
                CellIndex& cell);

// True while any key held is one whose command may change the map or the
// start position: Insert, Delete, keypad plus, minus, 1, 2, 3, 4, Enter, P.
// Tab and L change neither.
bool EditKeyHeld();

}  // namespace cme
