// The map tool's pictures: the camera of the editor's first view, and the
// overview of a whole map, drawn with the renderer's own faces.
#include "render/map_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "camera/collision.h"
#include "gl_recorder.h"
#include "render/scene_renderer.h"
#include "world/face_geometry.h"

namespace cme {
namespace {

CubeMap EmptyGrid(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ) {
  CubeMap map;
  ResizeCubeMap(map, maxX, maxY, maxZ);
  for (CubeCell& cell : map.cells) {
    for (FaceParams& face : cell.faces) face = FaceParams{0, 1, 1};
  }
  return map;
}

// Shown faces of the whole grid, by the renderer's own rule.
std::int64_t ShownFaces(const CubeMap& map) {
  std::int64_t faces = 0;
  for (std::int64_t i = 0; i <= map.maxX; ++i)
    for (std::int64_t j = 0; j <= map.maxY; ++j)
      for (std::int64_t k = 0; k <= map.maxZ; ++k) {
        if (!CellShown(CellAt(map, i, j, k))) continue;
        for (std::int64_t slot = 0; slot < 6; ++slot) faces += FaceShown(map, i, j, k, slot) ? 1 : 0;
      }
  return faces;
}

TEST(StartViewCameraTest, TheEditorsFirstFrameWithNothingPressed) {
  CubeMap map = EmptyGrid(9, 9, 9);
  CellAt(map, 5, 5, 2).solid = 1;  // its +z face lies at z = 300
  const struct {
    StartPosition start;
    float x, y, z, pan, tilt, roll;
  } cases[] = {
      // Away from every cube: the start point and angles as they are.
      {{550, 550, 850, 180, 12, 0}, 550, 550, 850, 180, 12, 0},
      // The frame's bank replaces the start roll; angles below 0 or past
      // 359 are wrapped once, as the frame's damping does.
      {{550, 550, 850, 30, 10, 40}, 550, 550, 850, 30, 10, 0},
      {{550, 550, 850, -90, 365, 0}, 550, 550, 850, 270, 5, 0},
      // 5 units before the cube's face: collision response puts the camera
      // back to WALL_MARGIN.
      {{550, 550, 305, 0, 0, 0}, 550, 550, 300 + WALL_MARGIN, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const Camera camera = StartViewCamera(map, c.start);
    EXPECT_EQ(camera.x, c.x);
    EXPECT_EQ(camera.y, c.y);
    EXPECT_EQ(camera.z, c.z) << c.start.originZ;
    EXPECT_EQ(camera.pan, c.pan) << c.start.pan;
    EXPECT_EQ(camera.tilt, c.tilt) << c.start.tilt;
    EXPECT_EQ(camera.roll, c.roll) << c.start.roll;
    EXPECT_EQ(camera.vx, 0.0f);
    EXPECT_EQ(camera.vz, 0.0f);
  }
}

// Where a world point lands in the overview: normalised device
// coordinates from the view's camera and projection.
struct Projected {
  double x, y, depth;  // −1..1 inside the view
};

Projected Project(const OverviewView& view, double px, double py, double pz) {
  constexpr double degree = 3.141592653589793 / 180.0;
  const double pan = view.camera.pan * degree, tilt = view.camera.tilt * degree;
  // The renderer's view: translate by the negated position, turn by pan
  // about +y, then by tilt about +x (roll is 0).
  const double x = px - view.camera.x, y = py - view.camera.y, z = pz - view.camera.z;
  const double x1 = std::cos(pan) * x + std::sin(pan) * z;
  const double z1 = -std::sin(pan) * x + std::cos(pan) * z;
  const double y2 = std::cos(tilt) * y - std::sin(tilt) * z1;
  const double z2 = std::sin(tilt) * y + std::cos(tilt) * z1;
  const double f = 1.0 / std::tan(0.5 * view.field * degree);
  const double w = -z2;
  const double depth = ((view.farPlane + view.nearPlane) / (view.nearPlane - view.farPlane) * z2 +
                        2 * view.farPlane * view.nearPlane / (view.nearPlane - view.farPlane)) /
                       w;
  return Projected{f / view.aspect * x1 / w, f * y2 / w, depth};
}

TEST(OverviewTest, EveryCornerOfTheDrawnCellsLiesInsideTheView) {
  CubeMap wide = EmptyGrid(63, 3, 5);
  for (std::int64_t i = 0; i <= 63; ++i) CellAt(wide, i, 0, 0).solid = 1;
  CubeMap tower = EmptyGrid(9, 40, 9);
  for (std::int64_t j = 0; j <= 40; ++j) CellAt(tower, 4, j, 4).solid = 1;
  CubeMap corner = EmptyGrid(99, 9, 99);  // one cell far from the origin
  CellAt(corner, 90, 2, 95).solid = 1;
  const CubeMap empty = EmptyGrid(15, 15, 15);  // nothing drawn: the grid
  const struct {
    const CubeMap* map;
    std::int64_t lowI, highI, lowJ, highJ, lowK, highK;
  } maps[] = {{&wide, 0, 63, 0, 0, 0, 0},
              {&tower, 4, 4, 0, 40, 4, 4},
              {&corner, 90, 90, 2, 2, 95, 95},
              {&empty, 0, 15, 0, 15, 0, 15}};
  const std::int64_t sizes[][2] = {{1024, 768}, {256, 256}, {300, 900}};
  for (const auto& m : maps) {
    for (const auto& size : sizes) {
      const OverviewView view = ComputeOverviewView(*m.map, size[0], size[1]);
      EXPECT_DOUBLE_EQ(view.aspect, static_cast<double>(size[0]) / static_cast<double>(size[1]));
      double widest = 0;
      for (int n = 0; n < 8; ++n) {
        const double x = static_cast<double>((n & 1) ? m.highI + 1 : m.lowI) * CELL_SIZE;
        const double y = static_cast<double>((n & 2) ? m.highJ + 1 : m.lowJ) * CELL_SIZE;
        const double z = static_cast<double>((n & 4) ? m.highK + 1 : m.lowK) * CELL_SIZE;
        const Projected p = Project(view, x, y, z);
        EXPECT_LE(std::fabs(p.x), 0.96) << m.lowI << " corner " << n;
        EXPECT_LE(std::fabs(p.y), 0.96) << m.lowI << " corner " << n;
        EXPECT_GT(p.depth, -1.0) << m.lowI << " corner " << n;
        EXPECT_LT(p.depth, 1.0) << m.lowI << " corner " << n;
        widest = std::max({widest, std::fabs(p.x), std::fabs(p.y)});
      }
      // Not lost in the middle of the picture either: the box reaches the
      // margin along one axis.
      EXPECT_GT(widest, 0.9) << m.lowI << " " << size[0] << "x" << size[1];
    }
  }
}

TEST(OverviewTest, DrawsEveryShownFaceOfTheWholeMapAndNoMarker) {
  CubeMap map = EmptyGrid(40, 4, 40);
  for (std::int64_t i = 0; i <= 40; i += 2)
    for (std::int64_t k = 0; k <= 40; k += 3) CellAt(map, i, 1 + (i + k) % 3, k).solid = 1;
  CellAt(map, 0, 0, 0).solid = 2;  // blocks, not drawn
  TextureTable textures;
  glrec::Reset();
  drawOverview(map, textures, 640, 480);
  std::int64_t quads = 0, lines = 0;
  for (const glrec::Call& call : glrec::Calls()) {
    if (call.name == "glBegin" && call.args[0] == GL_QUADS) ++quads;
    if (call.name == "glBegin" && call.args[0] != GL_QUADS) ++lines;
  }
  EXPECT_EQ(quads, ShownFaces(map));
  EXPECT_GT(quads, 6 * 17 * 17 / 2);  // far beyond what the view box would hold
  EXPECT_EQ(lines, 0) << "no start marker, no crosshair";
  // The frame ends in the editor's state block.
  const auto& calls = glrec::Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.back().name, "glColor4f");
}

}  // namespace
}  // namespace cme
