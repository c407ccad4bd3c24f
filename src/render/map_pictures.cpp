/*
 * Draws a map from its start point or as a whole, leaving the drawing to the scene renderer.
 */
#include "render/map_pictures.h"

#include "camera/collision.h"
#include "camera/start_placement.h"
#include "render/scene_renderer.h"

namespace cme {

Camera StartViewCamera(const CubeMap& map, const StartPosition& start) {
  Camera camera;
  PutCameraAtStart(camera, start, StartPlacement::PointAndAngles);
  integrateCamera(camera);
  resolveCollisions(camera, map);
  dampCamera(camera);
  return camera;
}

void DrawMapPicture(MapView view, const CubeMap& map, const StartPosition& start,
                    const TextureTable& textures, std::int64_t width, std::int64_t height) {
  // Start ignores width and height: its projection keeps the fixed VIEW_ASPECT, so a surface of
  // other proportions stretches the picture; drawOverview derives its aspect from them.
  switch (view) {
    case MapView::Start:
      drawScene(map, start, StartViewCamera(map, start), textures);
      return;
    case MapView::Overview:
      drawOverview(map, textures, width, height);
      return;
  }
}

}  // namespace cme
