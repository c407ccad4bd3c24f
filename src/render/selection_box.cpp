#include "render/selection_box.h"

#include <GL/gl.h>

#include "render/scene_renderer.h"

namespace cme {
namespace {

// The twelve edges of the box from `low` to `high` (world units), as pairs
// of corner numbers: bit 0 of a corner is x, bit 1 y, bit 2 z (set: high).
constexpr int EDGES[12][2] = {
    {0, 1}, {2, 3}, {4, 5}, {6, 7},  // along x
    {0, 2}, {1, 3}, {4, 6}, {5, 7},  // along y
    {0, 4}, {1, 5}, {2, 6}, {3, 7},  // along z
};

void Edges(const float low[3], const float high[3]) {
  glBegin(GL_LINES);
  for (const auto& edge : EDGES) {
    for (const int corner : edge) {
      glVertex3f((corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                 (corner & 4) ? high[2] : low[2]);
    }
  }
  glEnd();
}

}  // namespace

void DrawSelectionBox(const CellBox& box, const Camera& camera) {
  const CellIndex lowCell = BoxLow(box);
  const CellIndex highCell = BoxHigh(box);
  const float cell = static_cast<float>(CELL_SIZE);
  const float low[3] = {static_cast<float>(lowCell.i) * cell - SELECTION_LIFT,
                        static_cast<float>(lowCell.j) * cell - SELECTION_LIFT,
                        static_cast<float>(lowCell.k) * cell - SELECTION_LIFT};
  const float high[3] = {static_cast<float>(highCell.i + 1) * cell + SELECTION_LIFT,
                         static_cast<float>(highCell.j + 1) * cell + SELECTION_LIFT,
                         static_cast<float>(highCell.k + 1) * cell + SELECTION_LIFT};

  // Everything this changes comes back at the end.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  LoadCameraView(camera);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_FALSE);  // the wire hides nothing, not even itself

  // Hidden parts: only where a face lies in front of the line.
  glDepthFunc(GL_GREATER);
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, SELECTION_HIDDEN_STIPPLE);
  glLineWidth(SELECTION_HIDDEN_WIDTH);
  glColor3f(SELECTION_BRIGHT[0], SELECTION_BRIGHT[1], SELECTION_BRIGHT[2]);
  Edges(low, high);

  // Visible parts: exactly the rest of each edge.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_LINE_STIPPLE);
  const float* colours[2] = {SELECTION_DARK, SELECTION_BRIGHT};
  const float widths[2] = {SELECTION_DARK_WIDTH, SELECTION_BRIGHT_WIDTH};
  for (int pass = 0; pass < 2; ++pass) {
    glLineWidth(widths[pass]);
    glColor3f(colours[pass][0], colours[pass][1], colours[pass][2]);
    Edges(low, high);
  }

  glPopMatrix();
  glPopAttrib();
}

}  // namespace cme
