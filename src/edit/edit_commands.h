#pragma once
// The single-key commands that edit the map from the 3D view: cubes, face
// textures and repetitions, copy and paste of face settings, the start
// position and the camera's alignment to the grid.
#include <cstdint>

#include "camera/camera.h"
#include "edit/undo_history.h"
#include "world/cube_map.h"

namespace cme {

constexpr std::int64_t INSERT_BACKOFF = 20;
constexpr std::uint16_t LAST_TEXTURE = 24;

// Face settings copied by Tab and pasted by Enter.
struct FaceClipboard {
  std::uint16_t texture = 0;
  std::uint8_t repeatX = 1;
  std::uint8_t repeatY = 1;
};

// What the commands work on. `selectedFace` is the face slot of the last
// face pick that matched a face; it outlives frames, maps and loads. When a
// `history` is given, every cell is noted in its open stroke before a
// command changes it.
struct EditTarget {
  CubeMap& map;
  StartPosition& start;
  Camera& camera;
  const TrigTables& tables;
  FaceClipboard& clipboard;
  std::int64_t& selectedFace;
  UndoHistory* history = nullptr;
};

// The face that the face commands would change now: the pick with the
// persistent selection handed in as the caller's slot.
struct FaceSelection {
  // A solid cell was met inside the grid.
  bool hit = false;
  std::int64_t cellX = 0, cellY = 0, cellZ = 0;
  // The value `selectedFace` takes after this pick (the one handed in when
  // nothing was hit or no face rule matched).
  std::int64_t faceSlot = 0;
  // Hit, and `faceSlot` names a face (1..6): the face commands act on it.
  bool found = false;
};

// The pick of the face commands, with `selectedFace` as it stands; reads
// the grid, the camera and the tables and changes nothing. The commands
// store `faceSlot` into `selectedFace` after a hit; a view of the selection
// (the information overlay) only reads it.
FaceSelection SelectFace(const CubeMap& map, const Camera& camera, const TrigTables& tables,
                         std::int64_t selectedFace);

// Tests the twelve command keys in their order (Insert, Delete, keypad
// plus, minus, 1, 2, 3, 4, Tab, Enter, P, L) and runs each one held; every
// face command picks anew, so it sees the grid as earlier ones left it.
// A command whose pick finds nothing, or no face, changes nothing.
void applyEditCommands(const EditTarget& target);

// True while any key held is one whose command may change the map or the
// start position: Insert, Delete, keypad plus, minus, 1, 2, 3, 4, Enter, P.
// Tab and L change neither.
bool EditKeyHeld();

}  // namespace cme
