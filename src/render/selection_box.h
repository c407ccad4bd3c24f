#pragma once
// The selection in the 3D view: a wire box around its cells. The parts in
// front of every cube are drawn as a solid yellow line over a dark one (so
// that it shows on light and dark textures alike); the parts that cubes
// hide are drawn dashed and thin, as hidden lines are in a technical
// drawing. So the whole box is always in sight, also when it lies inside
// walls or behind them, and which edges are in front reads at once.
#include "camera/camera.h"
#include "world/cell_box.h"

namespace cme {

// How far the wire lies outside the box's cells, in world units: enough to
// win the depth test against the faces of the box's own cells, small enough
// to look like their outline.
constexpr float SELECTION_LIFT = 1.0f;

// The colours and widths of the passes: hidden parts dashed (the stipple
// pattern, one bit a pixel), visible parts a wide dark line under a narrow
// bright one.
constexpr float SELECTION_BRIGHT[3] = {1.0f, 0.85f, 0.0f};
constexpr float SELECTION_DARK[3] = {0.0f, 0.0f, 0.0f};
constexpr float SELECTION_HIDDEN_WIDTH = 1.0f;
constexpr unsigned short SELECTION_HIDDEN_STIPPLE = 0x0F0F;
constexpr float SELECTION_DARK_WIDTH = 4.0f;
constexpr float SELECTION_BRIGHT_WIDTH = 2.0f;

// Draws the wire box of the cells of `box` as the camera sees them, over
// the scene drawScene has just drawn (its depth buffer decides what is
// hidden). Called after drawScene and before the overlay; needs a current
// OpenGL context, allocates nothing and leaves every piece of the OpenGL
// state as it found it (the matrices included).
void DrawSelectionBox(const CellBox& box, const Camera& camera);

}  // namespace cme
