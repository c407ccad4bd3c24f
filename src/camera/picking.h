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

}  // namespace cme
