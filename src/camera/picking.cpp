/*
 * Finds the cell in the camera's line of sight by moving a sample point outwards, then names the
 * face from the sample's offset inside that cell. SelectFace wraps this march: the caller's stored
 * face goes in as the fallback and comes back in a separate result.
 */
#include "camera/picking.h"


namespace cme {

bool PickTarget(PickResult& result, const Camera& camera, const TrigTables& tables,
                const CubeMap& map) {
  const ViewAngles view = ViewAnglesOf(camera, tables);
  SamplePoint sample;
  result.distance = 0;
  for (;;) {
    sample = ViewSamplePoint(camera, view, static_cast<float>(result.distance));
    result.cellX = sample.x / CELL_SIZE;
    result.cellY = sample.y / CELL_SIZE;
    result.cellZ = sample.z / CELL_SIZE;
    // Added before both exits, so the distance handed back lies one step past the sample tested.
    result.distance += PICK_STEP;
    if (!InsideGrid(map, result.cellX, result.cellY, result.cellZ)) return false;
    if (CellAt(map, result.cellX, result.cellY, result.cellZ).solid != 0) break;
  }

  const std::int64_t sx = sample.x, sy = sample.y, sz = sample.z;
  const std::int64_t rx = sx - CELL_SIZE * (sx / CELL_SIZE);
  const std::int64_t ry = sy - CELL_SIZE * (sy / CELL_SIZE);
  const std::int64_t rz = sz - CELL_SIZE * (sz / CELL_SIZE);
  auto low = [](std::int64_t r) { return r >= 1 && r <= 19; };
  auto high = [](std::int64_t r) { return r >= 81 && r <= 99; };
  // Later rules overwrite earlier ones, so near an edge y wins over x and x over z: rz = 5 with ry
  // = 90 gives 6. Offsets 0 and 20 to 80 match no rule.
  if (low(rz)) result.faceSlot = 1;
  if (high(rz)) result.faceSlot = 2;
  if (low(rx)) result.faceSlot = 3;
  if (high(rx)) result.faceSlot = 4;
  if (low(ry)) result.faceSlot = 5;
  if (high(ry)) result.faceSlot = 6;
  return true;
}

FaceSelection SelectFace(const CubeMap& map, const Camera& camera, const TrigTables& tables,
                         std::int64_t selectedFace) {
  PickResult pick;
  pick.faceSlot = selectedFace;
  FaceSelection selection;
  selection.faceSlot = selectedFace;
  if (!PickTarget(pick, camera, tables, map)) return selection;
  selection.hit = true;
  selection.cellX = pick.cellX;
  selection.cellY = pick.cellY;
  selection.cellZ = pick.cellZ;
  selection.faceSlot = pick.faceSlot;
  selection.found = pick.faceSlot >= 1 && pick.faceSlot <= 6;
  return selection;
}

}  // namespace cme
