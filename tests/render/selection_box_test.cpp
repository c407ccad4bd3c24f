/*
 * Checks the wire box drawn around a range of cells by reading back the OpenGL calls it makes.
 * LineBlocks turns the flat call list into GL_LINES blocks with the state each was drawn in, while
 * BoxEdges works out the expected edges from two corners alone, so the two meet only in the
 * comparison. The recorder is shared state: it is reset before each drawing that is inspected, or
 * calls from an earlier one would be counted too. A second test measures heap use instead of
 * content.
 */
#include "render/selection_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "gl_recorder.h"
#include "render/scene_renderer.h"
#include "support/allocation_watch.h"

namespace cme {
namespace {

using glrec::Call;
using Point = std::array<double, 3>;
using Segment = std::pair<Point, Point>;

Camera CameraAt(float x, float y, float z, float pan, float tilt, float roll) {
  Camera camera;
  camera.x = x;
  camera.y = y;
  camera.z = z;
  camera.pan = pan;
  camera.tilt = tilt;
  camera.roll = roll;
  return camera;
}

// One GL_LINES block: the state it was drawn in and its segments (each with
// its ends in a fixed order, so that blocks compare as sets).
struct LineBlock {
  // Depth function, stippling and width start at OpenGL's initial values, so a block drawn before
  // any state call still reports what would apply.
  double depthFunc = GL_LESS;
  bool stippled = false;
  double stipple = 0;
  double width = 1;
  std::vector<double> colour;
  // A set drops repeats, which is why the vertex count is kept beside it: 24 vertices and 12
  // distinct segments together mean each edge is drawn exactly once.
  std::set<Segment> segments;
  std::size_t vertices = 0;
};

std::vector<LineBlock> LineBlocks(const std::vector<Call>& calls) {
  std::vector<LineBlock> blocks;
  // Carried from block to block, as OpenGL keeps its state until a call changes it.
  LineBlock state;
  for (std::size_t n = 0; n < calls.size(); ++n) {
    const Call& call = calls[n];
    if (call.name == "glDepthFunc") state.depthFunc = call.args[0];
    if (call.name == "glEnable" && call.args[0] == GL_LINE_STIPPLE) state.stippled = true;
    if (call.name == "glDisable" && call.args[0] == GL_LINE_STIPPLE) state.stippled = false;
    // Argument 0 is the repeat factor; the pattern is argument 1.
    if (call.name == "glLineStipple") state.stipple = call.args[1];
    if (call.name == "glLineWidth") state.width = call.args[0];
    if (call.name == "glColor3f") state.colour = call.args;
    if (call.name != "glBegin" || call.args[0] != GL_LINES) continue;
    LineBlock block = state;
    std::vector<Point> points;
    // Advances the outer index as well, so the scan resumes after this block's glEnd.
    for (++n; n < calls.size() && calls[n].name != "glEnd"; ++n) {
      if (calls[n].name == "glVertex3f") {
        points.push_back({calls[n].args[0], calls[n].args[1], calls[n].args[2]});
      }
    }
    block.vertices = points.size();
    // An unpaired last vertex makes no segment, as in GL_LINES, but still counts in `vertices`.
    for (std::size_t p = 0; p + 1 < points.size(); p += 2) {
      block.segments.insert(std::minmax(points[p], points[p + 1]));
    }
    blocks.push_back(block);
  }
  return blocks;
}

// The twelve edges of the box from `low` to `high`: every pair of its
// corners that differ on exactly one axis.
std::set<Segment> BoxEdges(const Point& low, const Point& high) {
  std::vector<Point> corners;
  // Each bit of c picks low or high on one axis: c = 5 gives high x, low y, high z.
  for (int c = 0; c < 8; ++c) {
    corners.push_back({(c & 1) ? high[0] : low[0], (c & 2) ? high[1] : low[1],
                       (c & 4) ? high[2] : low[2]});
  }
  std::set<Segment> edges;
  for (const Point& a : corners) {
    for (const Point& b : corners) {
      // Each edge turns up twice, as (a, b) and (b, a); minmax orders both alike and the set keeps
      // one.
      const int differ = (a[0] != b[0]) + (a[1] != b[1]) + (a[2] != b[2]);
      if (differ == 1) edges.insert(std::minmax(a, b));
    }
  }
  return edges;
}

std::size_t CountNamed(const std::vector<Call>& calls, const char* name) {
  return static_cast<std::size_t>(
      std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

TEST(SelectionBox, TheWireLiesJustOutsideTheBoxsCellsHiddenPartsDashedVisiblePartsSolid) {
  const struct {
    const char* what;
    CellBox box;
    // Cells are 100 units wide and the upper cell is included whole: x cells 1 to 4 span 100 to
    // 500, and the lift of 1 makes that 99 to 501.
    Point low, high;  // world units, the lift included
  } cases[] = {
      {"one cell", {{2, 1, 3}, {2, 1, 3}}, {199, 99, 299}, {301, 201, 401}},
      {"corners in either order", {{4, 0, 1}, {1, 2, 0}}, {99, -1, -1}, {501, 301, 201}},
      {"a room at the grid's origin", {{0, 0, 0}, {9, 3, 9}}, {-1, -1, -1}, {1001, 401, 1001}},
  };
  const Camera camera = CameraAt(250.5f, 150.0f, 710.25f, 30.0f, 10.0f, 5.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    glrec::Reset();
    DrawSelectionBox(c.box, camera);
    const std::vector<Call>& calls = glrec::Calls();

    // Everything it changes is put back; the camera's view is the scene's.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().name, "glPushAttrib");
    EXPECT_EQ(calls.front().args, std::vector<double>{GL_ALL_ATTRIB_BITS});
    EXPECT_EQ(calls.back().name, "glPopAttrib");
    // Matrices are not part of the attribute stack, so they need their own push and pop.
    EXPECT_EQ(CountNamed(calls, "glPushMatrix"), 1u);
    EXPECT_EQ(CountNamed(calls, "glPopMatrix"), 1u);
    EXPECT_EQ(CountNamed(calls, "glClear"), 0u);
    glrec::Reset();
    LoadCameraView(camera);
    // A copy, because the recorder is reset before the next drawing.
    const std::vector<Call> view = glrec::Calls();
    glrec::Reset();
    DrawSelectionBox(c.box, camera);
    const std::vector<Call>& again = glrec::Calls();
    // The view's calls must appear as one unbroken run, with other calls allowed before and after.
    const auto at = std::search(again.begin(), again.end(), view.begin(), view.end(),
                                [](const Call& a, const Call& b) {
                                  return a.name == b.name && a.args == b.args;
                                });
    EXPECT_NE(at, again.end()) << "the camera's view is loaded\n" << glrec::Describe(again);
    // Lines only: no texture, no depth written.
    bool textureOff = false, depthMaskOff = false;
    for (const Call& call : again) {
      if (call.name == "glDisable" && call.args[0] == GL_TEXTURE_2D) textureOff = true;
      if (call.name == "glDepthMask" && call.args[0] == GL_FALSE) depthMaskOff = true;
      if (call.name == "glBegin") {
        EXPECT_EQ(call.args[0], GL_LINES);
      }
    }
    EXPECT_TRUE(textureOff);
    EXPECT_TRUE(depthMaskOff);

    const std::set<Segment> edges = BoxEdges(c.low, c.high);
    // A box flat on some axis would yield fewer edges, so this guards the expected values
    // themselves.
    ASSERT_EQ(edges.size(), 12u);
    const std::vector<LineBlock> blocks = LineBlocks(again);
    ASSERT_EQ(blocks.size(), 3u) << glrec::Describe(again);
    for (const LineBlock& block : blocks) {
      EXPECT_EQ(block.vertices, 24u);
      EXPECT_EQ(block.segments, edges);
    }
    // First the parts behind a face (the depth test passes where the line is
    // farther than what was drawn), dashed; then the parts in front, solid:
    // a wide dark line under a narrow bright one.
    EXPECT_EQ(blocks[0].depthFunc, GL_GREATER);
    EXPECT_TRUE(blocks[0].stippled);
    EXPECT_EQ(blocks[0].stipple, SELECTION_HIDDEN_STIPPLE);
    EXPECT_EQ(blocks[0].width, SELECTION_HIDDEN_WIDTH);
    // GL_LEQUAL is the exact complement of GL_GREATER, so no part of a line falls between the
    // hidden and visible passes.
    for (int pass = 1; pass < 3; ++pass) {
      EXPECT_EQ(blocks[pass].depthFunc, GL_LEQUAL);
      EXPECT_FALSE(blocks[pass].stippled);
    }
    // The wide line has to come first: with depth writes off, the later narrow one covers its
    // middle and leaves a dark rim.
    EXPECT_GT(blocks[1].width, blocks[2].width);
    EXPECT_EQ(blocks[1].colour, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(blocks[2].colour, blocks[0].colour);
  }
}

TEST(SelectionBox, DrawingItAllocatesNothing) {
  const Camera camera = CameraAt(50, 50, 50, 0, 0, 0);
  glrec::Reset();
  // Storing calls would itself allocate; with recording off they are still counted.
  glrec::SetRecording(false);
  test::StartWatchingAllocations();
  DrawSelectionBox(CellBox{{0, 0, 0}, {255, 63, 255}}, camera);
  DrawSelectionBox(CellBox{{3, 1, 3}, {3, 1, 3}}, camera);
  const test::AllocationsSeen seen = test::StopWatchingAllocations();
  glrec::SetRecording(true);
  EXPECT_EQ(seen.count, 0u);
  // One box takes 3 passes of 24 vertices, 72 calls, so a higher count shows that drawing really
  // took place while allocations were watched.
  EXPECT_GT(glrec::CallCount(), 72u);
}

}  // namespace
}  // namespace cme
