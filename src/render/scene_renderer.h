#pragma once
// Draws one frame of the cube world with OpenGL 1.1 in immediate mode: the
// visible faces of the solid cells near the camera, a wire marker at the
// map's start position and a crosshair in the middle of the view.
#include <cstdint>

#include "camera/camera.h"
#include "render/texture_library.h"
#include "world/cube_map.h"

namespace cme {

// Cells around the camera that a frame visits, in cells.
constexpr std::int64_t VIEW_RADIUS = 8;

// Vertical field of view (degrees), aspect ratio, near and far plane of the
// projection. The aspect is 1 on purpose: the picture is stretched across
// the 4:3 viewport. The far plane, 8 cells, matches VIEW_RADIUS.
constexpr double VIEW_FIELD = 90.0;
constexpr double VIEW_ASPECT = 1.0;
constexpr double VIEW_NEAR = 1.0;
constexpr double VIEW_FAR = 800.0;

// The cells a frame visits, inclusive cell indices on each axis.
struct ViewBox {
  std::int64_t lowI = 0, highI = 0;
  std::int64_t lowJ = 0, highJ = 0;
  std::int64_t lowK = 0, highK = 0;
};

// The camera's cell (position rounded to the nearest unit, ties to even,
// then divided by CELL_SIZE toward zero) widened by VIEW_RADIUS, each end
// clamped into 0..bound. A camera outside the grid gives the layer at the
// nearest boundary.
ViewBox ComputeViewBox(const CubeMap& map, const Camera& camera);

// The state block every frame starts from: depth test and writes on, clear
// depth 1, the perspective projection loaded with GL_PROJECTION left as the
// matrix mode, texturing on, colour white. Called once at start-up after
// the viewport is set, and at the end of every drawScene.
void ApplyGlDefaults();

// The camera's view as the model-view matrix: GL_MODELVIEW selected, then
// identity, roll, tilt and pan rotations and the translation by the
// negated position. Drawing in world units follows it.
void LoadCameraView(const Camera& camera);

// The drawing state start-up sets for a surface of width × height pixels,
// in this order: the viewport over the whole surface, the picture size
// limit from the driver's largest texture, ApplyGlDefaults, and the texture
// library. The editor's window and the map tool's pictures both begin here.
// Needs a current OpenGL context.
void SetUpDrawing(std::int64_t width, std::int64_t height, TextureTable& textures);

// Draws the frame into the back buffer; presenting it is the caller's
// business. Reads the grid, the start position, the camera and the texture
// table; allocates nothing. A face whose texture index lies beyond the table
// is drawn untextured.
void drawScene(const CubeMap& map, const StartPosition& start, const Camera& camera,
               const TextureTable& textures);

// A rectangle of the window in pixels from its top-left corner.
struct WindowRect {
  std::int64_t left = 0, top = 0, width = 0, height = 0;
};

// A flat colour as bytes.
struct FlatColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// drawScene for a frame in which something opaque drawn afterwards (the
// information overlay's box) covers `covered` of a window of windowWidth ×
// windowHeight pixels: right after the clear, those pixels are painted
// `cover` (untextured, as glColor4f(byte / 255.0f, ..., 1) gives it) and
// given the nearest depth, so that the scene's fragments there fail the
// depth test and cost no texturing, and the cover's flat ground is drawn
// in the same pass. Every pixel outside `covered` comes out as drawScene
// draws it; inside, the scene is not drawn, and whatever is drawn there
// later must be drawn without the depth test, or with a test that the
// nearest depth fails (GL_LESS, GL_LEQUAL for anything farther). The state
// left is drawScene's.
void DrawSceneUnder(const WindowRect& covered, FlatColour cover, std::int64_t windowWidth,
                    std::int64_t windowHeight, const CubeMap& map, const StartPosition& start,
                    const Camera& camera, const TextureTable& textures);

// The camera and projection of an overview: the map's drawn cells (the
// whole grid when none is drawn) seen from above at an angle, looking at
// the centre of their bounding box from just far enough that all its
// corners lie inside the view with a margin of 5 %, with the near and far
// planes around the box.
struct OverviewView {
  Camera camera;          // position and angles; velocities 0
  double field = 0;       // vertical field of view, degrees
  double aspect = 1;      // width / height of the picture
  double nearPlane = 1, farPlane = 1;
};
constexpr float OVERVIEW_PAN = 35.0f;   // degrees, turned right from −z
constexpr float OVERVIEW_TILT = 50.0f;  // degrees below the horizon
constexpr double OVERVIEW_FIELD = 40.0;
OverviewView ComputeOverviewView(const CubeMap& map, std::int64_t width, std::int64_t height);

// Draws the overview of the whole map into a surface of width × height
// pixels: every shown face of every shown cell, not only those within
// VIEW_RADIUS, with the faces drawn as drawScene draws them, undistorted
// (the projection's aspect is the surface's), without the start marker and
// crosshair. Leaves the state of ApplyGlDefaults.
void drawOverview(const CubeMap& map, const TextureTable& textures, std::int64_t width,
                  std::int64_t height);

}  // namespace cme
