#pragma once
// Solid cubes stop the camera: it keeps WALL_MARGIN units from their faces.
#include <cstdint>

#include "camera/camera.h"
#include "world/cube_map.h"

namespace cme {

constexpr std::int64_t WALL_MARGIN = 10;

// Six axis probes, 10 units behind and ahead of the camera along z, x and y
// in that order; a probe in a solid cell puts the camera back 10 units from
// that cell's face and clears the velocity along that axis. A probe whose
// cell lies outside the grid finds it empty. Called after integration and
// before damping, except in frames in which Q is held.
void resolveCollisions(Camera& camera, const CubeMap& map);

}  // namespace cme
