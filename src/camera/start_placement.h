#pragma once
// The camera's move to a map's start position.
#include "camera/camera.h"
#include "world/cube_map.h"

namespace cme {

// How much of the start position the camera takes: a new map moves it to
// the start point and leaves its angles; a loaded map turns it too.
enum class StartPlacement { PointOnly, PointAndAngles };

// Puts the camera at the start point (and, with PointAndAngles, to the start
// angles); its velocities are left as they are. The one place that moves
// the camera to a map's start.
void PutCameraAtStart(Camera& camera, const StartPosition& start, StartPlacement placement);

}  // namespace cme
