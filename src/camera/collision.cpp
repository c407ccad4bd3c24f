/*
 * Keeps the camera out of solid cells after it has moved: probes on both sides along an axis look
 * up the neighbouring cell, and a solid one pushes the position back and zeroes that axis's
 * velocity. Later probes start from the position the earlier ones corrected, so the order z, x, y
 * decides the result in corners.
 */
#include "camera/collision.h"

#include <cmath>

#include "world/cube_map.h"

namespace cme {
namespace {

// Cell index along one axis of a probe coordinate: floor of coordinate/100.
// −1 stands for "outside the grid" on that axis.
std::int64_t ProbeIndex(float coordinate, std::int64_t maxIndex) {
  const double cell = std::floor(static_cast<double>(coordinate) / CELL_SIZE);
  // The negated comparison also sends a NaN coordinate to −1, and testing before the cast keeps
  // huge values out of the integer conversion.
  if (!(cell >= 0) || cell > static_cast<double>(maxIndex)) return -1;
  return static_cast<std::int64_t>(cell);
}

bool SolidAt(const CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k) {
  return InsideGrid(map, i, j, k) && CellAt(map, i, j, k).solid != 0;
}

}  // namespace

void resolveCollisions(Camera& c, const CubeMap& map) {
  const float m = static_cast<float>(WALL_MARGIN);
  auto ix = [&](float x) { return ProbeIndex(x, map.maxX); };
  auto jy = [&](float y) { return ProbeIndex(y, map.maxY); };
  auto kz = [&](float z) { return ProbeIndex(z, map.maxZ); };

  std::int64_t k = kz(c.z - m);
  if (SolidAt(map, ix(c.x), jy(c.y), k)) {
    // With z = 205 the probe at 195 lies in cell 1; if that is solid, z becomes 100 + 100 + 10 =
    // 210.
    c.z = static_cast<float>(CELL_SIZE * k + CELL_SIZE + WALL_MARGIN);
    c.vz = 0;
  }
  k = kz(c.z + m);
  if (SolidAt(map, ix(c.x), jy(c.y), k)) {
    c.z = static_cast<float>(CELL_SIZE * k - WALL_MARGIN);
    c.vz = 0;
  }
  std::int64_t i = ix(c.x - m);
  if (SolidAt(map, i, jy(c.y), kz(c.z))) {
    c.x = static_cast<float>(CELL_SIZE * i + CELL_SIZE + WALL_MARGIN);
    c.vx = 0;
  }
  i = ix(c.x + m);
  if (SolidAt(map, i, jy(c.y), kz(c.z))) {
    c.x = static_cast<float>(CELL_SIZE * i - WALL_MARGIN);
    c.vx = 0;
  }
  std::int64_t j = jy(c.y - m);
  if (SolidAt(map, ix(c.x), j, kz(c.z))) {
    c.y = static_cast<float>(CELL_SIZE * j + CELL_SIZE + WALL_MARGIN);
    c.vy = 0;
  }
  j = jy(c.y + m);
  if (SolidAt(map, ix(c.x), j, kz(c.z))) {
    c.y = static_cast<float>(CELL_SIZE * j - WALL_MARGIN);
    c.vy = 0;
  }
}

}  // namespace cme
