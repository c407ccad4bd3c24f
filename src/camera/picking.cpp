#include "camera/picking.h"

#include "platform/rounding.h"

namespace cme {

bool PickTarget(PickResult& result, const Camera& camera, const TrigTables& tables,
                const CubeMap& map) {
  const auto p = static_cast<std::size_t>(DegreeIndex(camera.pan));
  const auto t = static_cast<std::size_t>(DegreeIndex(camera.tilt));
  const float sinP = tables.sine[p], cosP = tables.cosine[p];
  const float sinT = tables.sine[t], cosT = tables.cosine[t];

  std::int64_t sx = 0, sy = 0, sz = 0;
  result.distance = 0;
  for (;;) {
    const auto d = static_cast<float>(result.distance);
    const std::int64_t dx = RoundToInt64(cosT * (d * sinP));
    const std::int64_t dy = RoundToInt64(sinT * (-d));
    const std::int64_t dz = RoundToInt64(cosT * ((-d) * cosP));
    sx = RoundToInt64(static_cast<float>(dx) + camera.x);
    sy = RoundToInt64(static_cast<float>(dy) + camera.y);
    sz = RoundToInt64(static_cast<float>(dz) + camera.z);
    result.cellX = sx / CELL_SIZE;
    result.cellY = sy / CELL_SIZE;
    result.cellZ = sz / CELL_SIZE;
    result.distance += PICK_STEP;
    if (!InsideGrid(map, result.cellX, result.cellY, result.cellZ)) return false;
    if (CellAt(map, result.cellX, result.cellY, result.cellZ).solid != 0) break;
  }

  const std::int64_t rx = sx - CELL_SIZE * (sx / CELL_SIZE);
  const std::int64_t ry = sy - CELL_SIZE * (sy / CELL_SIZE);
  const std::int64_t rz = sz - CELL_SIZE * (sz / CELL_SIZE);
  auto low = [](std::int64_t r) { return r >= 1 && r <= 19; };
  auto high = [](std::int64_t r) { return r >= 81 && r <= 99; };
  if (low(rz)) result.faceSlot = 1;
  if (high(rz)) result.faceSlot = 2;
  if (low(rx)) result.faceSlot = 3;
  if (high(rx)) result.faceSlot = 4;
  if (low(ry)) result.faceSlot = 5;
  if (high(ry)) result.faceSlot = 6;
  return true;
}

}  // namespace cme
