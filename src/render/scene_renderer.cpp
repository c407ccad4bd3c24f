#include "render/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/rounding.h"
#include "world/face_geometry.h"

namespace cme {
namespace {

std::int64_t CameraCell(float coordinate) { return RoundToInt64(coordinate) / CELL_SIZE; }

// Into 0..bound.
void ClampToBound(std::int64_t& value, std::int64_t bound) {
  if (value < 0) value = 0;
  if (value > bound) value = bound;
}

void DrawFace(const FaceParams& face, std::int64_t slot, float x, float y, float z,
              const TextureTable& textures) {
  BindTexture(FaceTexture(textures, face.texture));
  glBegin(GL_QUADS);
  for (const FaceCorner& corner : FACE_CORNERS[slot]) {
    glTexCoord2f(CornerS(corner, face), CornerT(corner, face));
    glVertex3f(x + corner.dx, y + corner.dy, z + corner.dz);
  }
  glEnd();
}

void DrawCells(const CubeMap& map, const ViewBox& box, const TextureTable& textures) {
  for (std::int64_t i = box.lowI; i <= box.highI; ++i) {
    for (std::int64_t j = box.lowJ; j <= box.highJ; ++j) {
      for (std::int64_t k = box.lowK; k <= box.highK; ++k) {
        const CubeCell& cell = CellAt(map, i, j, k);
        if (!CellShown(cell)) continue;
        const float x = static_cast<float>(i * CELL_SIZE);
        const float y = static_cast<float>(j * CELL_SIZE);
        const float z = static_cast<float>(k * CELL_SIZE);
        for (std::int64_t slot = 0; slot < 6; ++slot) {
          if (!FaceShown(map, i, j, k, slot)) continue;
          DrawFace(cell.faces[slot], slot, x, y, z, textures);
        }
      }
    }
  }
}

// A wire pyramid at the start point, pointing along the start view
// direction: the start angles' camera rotations undone in reverse order.
void DrawStartMarker(const StartPosition& start) {
  glTranslatef(static_cast<float>(start.originX), static_cast<float>(start.originY),
               static_cast<float>(start.originZ));
  glRotatef(static_cast<float>(start.pan), 0.0f, -1.0f, 0.0f);
  glRotatef(static_cast<float>(start.tilt), -1.0f, 0.0f, 0.0f);
  glRotatef(static_cast<float>(start.roll), 0.0f, 0.0f, 1.0f);
  glColor4f(0.0f, 1.0f, 0.0f, 0.0f);
  constexpr float SEGMENTS[8][2][3] = {
      {{0, -20, 20}, {0, 0, -20}},  {{0, 20, 20}, {0, 0, -20}},   {{-20, 0, 20}, {0, 0, -20}},
      {{20, 0, 20}, {0, 0, -20}},   {{-20, 0, 20}, {0, -20, 20}}, {{0, -20, 20}, {20, 0, 20}},
      {{20, 0, 20}, {0, 20, 20}},   {{0, 20, 20}, {-20, 0, 20}},
  };
  glBegin(GL_LINES);
  for (const auto& segment : SEGMENTS) {
    for (const auto& point : segment) glVertex3f(point[0], point[1], point[2]);
  }
  glEnd();
}

// An X through the centre of the view, drawn with both matrices at identity
// so that its coordinates are viewport coordinates from −1 to 1.
void DrawCrosshair() {
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glBegin(GL_LINE_LOOP);
  glColor3f(0.0f, 0.5f, 0.5f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(-0.02f, -0.02f, 0.0f);
  glVertex3f(0.02f, 0.02f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.02f, -0.02f, 0.0f);
  glVertex3f(-0.02f, 0.02f, 0.0f);
  glEnd();
}

}  // namespace

ViewBox ComputeViewBox(const CubeMap& map, const Camera& camera) {
  const std::int64_t ci = CameraCell(camera.x);
  const std::int64_t cj = CameraCell(camera.y);
  const std::int64_t ck = CameraCell(camera.z);
  ViewBox box{ci - VIEW_RADIUS, ci + VIEW_RADIUS, cj - VIEW_RADIUS,
              cj + VIEW_RADIUS, ck - VIEW_RADIUS, ck + VIEW_RADIUS};
  ClampToBound(box.lowI, map.maxX);
  ClampToBound(box.lowJ, map.maxY);
  ClampToBound(box.lowK, map.maxZ);
  ClampToBound(box.highI, map.maxX);
  ClampToBound(box.highJ, map.maxY);
  ClampToBound(box.highK, map.maxZ);
  return box;
}

void ApplyGlDefaults() {
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(VIEW_FIELD, VIEW_ASPECT, VIEW_NEAR, VIEW_FAR);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void LoadCameraView(const Camera& camera) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(camera.roll, 0.0f, 0.0f, -1.0f);
  glRotatef(camera.tilt, 1.0f, 0.0f, 0.0f);
  glRotatef(camera.pan, 0.0f, 1.0f, 0.0f);
  glTranslatef(-camera.x, -camera.y, -camera.z);
}

void drawScene(const CubeMap& map, const StartPosition& start, const Camera& camera,
               const TextureTable& textures) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  LoadCameraView(camera);

  // A grid whose block does not hold all its cells (none allocated yet) has
  // nothing to draw.
  const std::size_t cellCount =
      static_cast<std::size_t>((map.maxX + 1) * (map.maxY + 1) * (map.maxZ + 1));
  if (map.maxX >= 0 && map.maxY >= 0 && map.maxZ >= 0 && map.cells.size() >= cellCount) {
    DrawCells(map, ComputeViewBox(map, camera), textures);
  }

  DrawStartMarker(start);
  DrawCrosshair();
  ApplyGlDefaults();
}

}  // namespace cme
