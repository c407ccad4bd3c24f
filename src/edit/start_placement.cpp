// The camera's move to a map's start, in a file of its own: it needs no
// window, so programs without one (the map tool) link it alone.
#include "edit/map_commands.h"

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
