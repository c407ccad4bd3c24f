#pragma once
// Which cube, and which face of it, the camera looks at.
#include <cstdint>

#include "camera/camera.h"
#include "world/cube_map.h"

namespace cme {

constexpr std::int64_t PICK_STEP = 10;

struct PickResult {
  std::int64_t cellX = 0, cellY = 0, cellZ = 0;
  // March distance after the stop: the hitting sample's distance plus 10.
  std::int64_t distance = 0;
  // Face slot 1..6 entered; keeps the caller's value when no face matches.
  std::int64_t faceSlot = 0;
};

// Marches from the camera along the view direction in steps of 10 units to
// the first solid cell and decides the face from where the sample lies in
// it. False when a sample falls outside the grid before a solid cell is
// met: nothing was picked, and the fields are not to be used.
bool PickTarget(PickResult& result, const Camera& camera, const TrigTables& tables,
                const CubeMap& map);

// The face that the face commands would change now: the pick with the
// persistent selection handed in as the caller's slot.
struct FaceSelection {
  // A solid cell was met inside the grid.
  bool hit = false;
  std::int64_t cellX = 0, cellY = 0, cellZ = 0;
  // The value the persistent selection takes after this pick (the one handed
  // in when nothing was hit or no face rule matched).
  std::int64_t faceSlot = 0;
  // Hit, and `faceSlot` names a face (1..6): the face commands act on it.
  bool found = false;
};

// The pick of the face commands, with the persistent selection as it
// stands; changes nothing. The face keys store `faceSlot` into their
// selection after a hit; a view of the selection (the information overlay)
// only reads it.
FaceSelection SelectFace(const CubeMap& map, const Camera& camera, const TrigTables& tables,
                         std::int64_t selectedFace);

}  // namespace cme
