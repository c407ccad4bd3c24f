#include "render/scene_renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/rounding.h"

namespace cme {
namespace {

// One corner of a face: texture coordinate as a choice between 0 and the
// face's repetition count, position as an offset from the cell's low corner.
struct FaceCorner {
  bool sRepeat;
  bool tRepeat;
  float dx, dy, dz;
};

constexpr float C = static_cast<float>(CELL_SIZE);

// The four corners of face slots 1..6 (−z, +z, −x, +x, bottom, top) in
// drawing order. Seen from the empty neighbour s grows to the right and, on
// the side faces, t grows upward, so pictures stand upright.
constexpr FaceCorner FACE_CORNERS[6][4] = {
    {{false, false, C, 0, 0}, {true, false, 0, 0, 0}, {true, true, 0, C, 0}, {false, true, C, C, 0}},
    {{true, false, C, 0, C}, {false, false, 0, 0, C}, {false, true, 0, C, C}, {true, true, C, C, C}},
    {{true, false, 0, 0, C}, {false, false, 0, 0, 0}, {false, true, 0, C, 0}, {true, true, 0, C, C}},
    {{false, false, C, 0, C}, {true, false, C, 0, 0}, {true, true, C, C, 0}, {false, true, C, C, C}},
    {{true, false, C, 0, 0}, {false, false, 0, 0, 0}, {false, true, 0, 0, C}, {true, true, C, 0, C}},
    {{false, false, C, C, 0}, {true, false, 0, C, 0}, {true, true, 0, C, C}, {false, true, C, C, C}},
};

// The neighbour across each face slot.
constexpr std::int64_t FACE_NEIGHBOUR[6][3] = {
    {0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0},
};

std::int64_t CameraCell(float coordinate) { return RoundToInt64(coordinate) / CELL_SIZE; }

// Into 0..bound.
void ClampToBound(std::int64_t& value, std::int64_t bound) {
  if (value < 0) value = 0;
  if (value > bound) value = bound;
}

void DrawFace(const FaceParams& face, std::int64_t slot, float x, float y, float z,
              const TextureTable& textures) {
  BindTexture(FaceTexture(textures, face.texture));
  const float rX = static_cast<float>(face.repeatX);
  const float rY = static_cast<float>(face.repeatY);
  glBegin(GL_QUADS);
  for (const FaceCorner& corner : FACE_CORNERS[slot]) {
    glTexCoord2f(corner.sRepeat ? rX : 0.0f, corner.tRepeat ? rY : 0.0f);
    glVertex3f(x + corner.dx, y + corner.dy, z + corner.dz);
  }
  glEnd();
}

void DrawCells(const CubeMap& map, const ViewBox& box, const TextureTable& textures) {
  for (std::int64_t i = box.lowI; i <= box.highI; ++i) {
    for (std::int64_t j = box.lowJ; j <= box.highJ; ++j) {
      for (std::int64_t k = box.lowK; k <= box.highK; ++k) {
        const CubeCell& cell = CellAt(map, i, j, k);
        if (cell.solid != 1) continue;
        const float x = static_cast<float>(i * CELL_SIZE);
        const float y = static_cast<float>(j * CELL_SIZE);
        const float z = static_cast<float>(k * CELL_SIZE);
        for (std::int64_t slot = 0; slot < 6; ++slot) {
          const std::int64_t ni = i + FACE_NEIGHBOUR[slot][0];
          const std::int64_t nj = j + FACE_NEIGHBOUR[slot][1];
          const std::int64_t nk = k + FACE_NEIGHBOUR[slot][2];
          // Outside faces of the grid and faces against any filled cell,
          // whatever its solid value, stay hidden.
          if (!InsideGrid(map, ni, nj, nk) || CellAt(map, ni, nj, nk).solid != 0) continue;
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
