#pragma once
// Pictures of a map drawn with the scene renderer, for the map tool: the
// editor's first view of a map, and an overview of the whole map.
#include <cstdint>

#include "camera/camera.h"
#include "render/texture_library.h"
#include "world/cube_map.h"

namespace cme {

enum class MapView {
  Start,     // what the editor's first frame shows, without the overlay
  Overview,  // the whole map from above at an angle (drawOverview)
};

// The camera the editor's first frame draws with when nothing is pressed
// and the pointer rests: placed at the start point and angles as a loaded
// map places it (PutCameraAtStart), then that frame's integration,
// collision response and damping. So the start roll shows as the frame's
// bank, 0, and a start point within WALL_MARGIN of a cube is pushed back.
Camera StartViewCamera(const CubeMap& map, const StartPosition& start);

// Draws the view into the current context's surface of width × height
// pixels, which SetUpDrawing has prepared with `textures`; `Start` goes
// through drawScene exactly as the editor's frame does.
void DrawMapPicture(MapView view, const CubeMap& map, const StartPosition& start,
                    const TextureTable& textures, std::int64_t width, std::int64_t height);

}  // namespace cme
