#include "render/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "platform/image.h"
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

// Whether the grid's block holds all its cells (a grid with none allocated
// yet has nothing to draw).
bool GridComplete(const CubeMap& map) {
  if (map.maxX < 0 || map.maxY < 0 || map.maxZ < 0) return false;
  const std::size_t cellCount =
      static_cast<std::size_t>((map.maxX + 1) * (map.maxY + 1) * (map.maxZ + 1));
  return map.cells.size() >= cellCount;
}

// The cells drawn, as an inclusive box; false when none is.
bool DrawnCellBounds(const CubeMap& map, ViewBox& box) {
  bool any = false;
  for (std::int64_t i = 0; i <= map.maxX; ++i) {
    for (std::int64_t j = 0; j <= map.maxY; ++j) {
      for (std::int64_t k = 0; k <= map.maxZ; ++k) {
        if (!CellShown(CellAt(map, i, j, k))) continue;
        if (!any) {
          box = ViewBox{i, i, j, j, k, k};
          any = true;
        }
        box.lowI = std::min(box.lowI, i);
        box.highI = std::max(box.highI, i);
        box.lowJ = std::min(box.lowJ, j);
        box.highJ = std::max(box.highJ, j);
        box.lowK = std::min(box.lowK, k);
        box.highK = std::max(box.highK, k);
      }
    }
  }
  return any;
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

void SetUpDrawing(std::int64_t width, std::int64_t height, TextureTable& textures) {
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  if (maxTexture > 0) SetImageSizeLimit(static_cast<std::uint32_t>(maxTexture));
  ApplyGlDefaults();
  LoadTextureLibrary(textures);
}

namespace {

// The pixels of `covered` get the cover's colour and the nearest depth:
// any fragment drawn there later with the depth test on fails it, and a
// software renderer drops it before texturing it. The quad is the one an
// ortho projection of window pixels (y downward) gives, so it covers
// exactly the pixels a quad with those corners drawn that way covers.
// Called in the state of ApplyGlDefaults, which it leaves as it found it
// (the model-view matrix, which the scene loads first, at identity), each
// piece put back by hand: restoring every attribute at once costs the
// driver more than the pixels saved.
void ClaimPixels(const WindowRect& covered, FlatColour cover, std::int64_t windowWidth,
                 std::int64_t windowHeight) {
  glDisable(GL_TEXTURE_2D);
  glPushMatrix();  // the projection
  glLoadIdentity();
  glOrtho(0.0, static_cast<double>(windowWidth), static_cast<double>(windowHeight), 0.0, -1.0,
          1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(cover.red / 255.0f, cover.green / 255.0f, cover.blue / 255.0f, 1.0f);
  // z = 1 lies on the near side of this projection: depth 0.
  const float left = static_cast<float>(covered.left);
  const float top = static_cast<float>(covered.top);
  const float right = static_cast<float>(covered.left + covered.width);
  const float bottom = static_cast<float>(covered.top + covered.height);
  glBegin(GL_QUADS);
  glVertex3f(left, top, 1.0f);
  glVertex3f(right, top, 1.0f);
  glVertex3f(right, bottom, 1.0f);
  glVertex3f(left, bottom, 1.0f);
  glEnd();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glEnable(GL_TEXTURE_2D);
}

// drawScene after its clear.
void DrawSceneCleared(const CubeMap& map, const StartPosition& start, const Camera& camera,
                      const TextureTable& textures) {
  LoadCameraView(camera);

  // A grid whose block does not hold all its cells (none allocated yet) has
  // nothing to draw.
  if (GridComplete(map)) DrawCells(map, ComputeViewBox(map, camera), textures);

  DrawStartMarker(start);
  DrawCrosshair();
  ApplyGlDefaults();
}

}  // namespace

void drawScene(const CubeMap& map, const StartPosition& start, const Camera& camera,
               const TextureTable& textures) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawSceneCleared(map, start, camera, textures);
}

void DrawSceneUnder(const WindowRect& covered, FlatColour cover, std::int64_t windowWidth,
                    std::int64_t windowHeight, const CubeMap& map, const StartPosition& start,
                    const Camera& camera, const TextureTable& textures) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (covered.width > 0 && covered.height > 0) {
    ClaimPixels(covered, cover, windowWidth, windowHeight);
  }
  DrawSceneCleared(map, start, camera, textures);
}

OverviewView ComputeOverviewView(const CubeMap& map, std::int64_t width, std::int64_t height) {
  ViewBox box{0, map.maxX, 0, map.maxY, 0, map.maxZ};
  if (GridComplete(map)) DrawnCellBounds(map, box);
  constexpr double cell = static_cast<double>(CELL_SIZE);
  const double lowX = static_cast<double>(box.lowI) * cell;
  const double lowY = static_cast<double>(box.lowJ) * cell;
  const double lowZ = static_cast<double>(box.lowK) * cell;
  const double sizeX = static_cast<double>(box.highI - box.lowI + 1) * cell;
  const double sizeY = static_cast<double>(box.highJ - box.lowJ + 1) * cell;
  const double sizeZ = static_cast<double>(box.highK - box.lowK + 1) * cell;

  OverviewView view;
  view.field = OVERVIEW_FIELD;
  view.aspect = height > 0 ? static_cast<double>(width) / static_cast<double>(height) : 1.0;
  constexpr double degree = 3.141592653589793 / 180.0;
  // The view's half extents at unit distance, less a margin of 5 %.
  const double halfUp = 0.95 * std::tan(0.5 * OVERVIEW_FIELD * degree);
  const double halfRight = halfUp * view.aspect;

  // The camera's axes: forward (sin P · cos T, −sin T, −cos P · cos T),
  // right (cos P, 0, sin P), up = right × forward.
  const double pan = OVERVIEW_PAN * degree, tilt = OVERVIEW_TILT * degree;
  const double f[3] = {std::sin(pan) * std::cos(tilt), -std::sin(tilt),
                       -std::cos(pan) * std::cos(tilt)};
  const double r[3] = {std::cos(pan), 0.0, std::sin(pan)};
  const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2],
                       r[0] * f[1] - r[1] * f[0]};
  // The camera looks at the box's centre from the distance at which every
  // corner lies inside the view.
  double distance = 0;
  double nearest = 0, farthest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const double v[3] = {((corner & 1) ? 0.5 : -0.5) * sizeX, ((corner & 2) ? 0.5 : -0.5) * sizeY,
                         ((corner & 4) ? 0.5 : -0.5) * sizeZ};
    const double depth = v[0] * f[0] + v[1] * f[1] + v[2] * f[2];
    const double across = std::fabs(v[0] * r[0] + v[1] * r[1] + v[2] * r[2]);
    const double upward = std::fabs(v[0] * u[0] + v[1] * u[1] + v[2] * u[2]);
    distance = std::max({distance, across / halfRight - depth, upward / halfUp - depth});
    nearest = std::min(nearest, depth);
    farthest = std::max(farthest, depth);
  }
  view.nearPlane = std::max(1.0, 0.99 * (distance + nearest));
  view.farPlane = 1.01 * (distance + farthest);
  view.camera.x = static_cast<float>(lowX + 0.5 * sizeX - distance * f[0]);
  view.camera.y = static_cast<float>(lowY + 0.5 * sizeY - distance * f[1]);
  view.camera.z = static_cast<float>(lowZ + 0.5 * sizeZ - distance * f[2]);
  view.camera.pan = OVERVIEW_PAN;
  view.camera.tilt = OVERVIEW_TILT;
  return view;
}

void drawOverview(const CubeMap& map, const TextureTable& textures, std::int64_t width,
                  std::int64_t height) {
  const OverviewView view = ComputeOverviewView(map, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(view.field, view.aspect, view.nearPlane, view.farPlane);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  LoadCameraView(view.camera);
  if (GridComplete(map)) DrawCells(map, ViewBox{0, map.maxX, 0, map.maxY, 0, map.maxZ}, textures);
  ApplyGlDefaults();
}

}  // namespace cme
