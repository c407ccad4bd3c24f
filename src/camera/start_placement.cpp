/*
 * Converts a map's start point to the camera's single-precision position, and its three angles too
 * unless only the point is asked for.
 */
#include "camera/start_placement.h"

namespace cme {

void PutCameraAtStart(Camera& camera, const StartPosition& start, StartPlacement placement) {
  camera.x = static_cast<float>(start.originX);
  camera.y = static_cast<float>(start.originY);
  camera.z = static_cast<float>(start.originZ);
  if (placement == StartPlacement::PointOnly) return;
  camera.pan = static_cast<float>(start.pan);
  camera.tilt = static_cast<float>(start.tilt);
  camera.roll = static_cast<float>(start.roll);
}

}  // namespace cme
