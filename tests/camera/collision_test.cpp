/*
 * Runs resolveCollisions on small hand-built grids and compares the camera it leaves with an
 * expected one. Each table row pairs a grid with a start and an end state; the loop copies the
 * start state, resolves it and checks position and velocity. A separate test covers a camera at a
 * negative coordinate, where rounding down and truncating give different cells.
 */
#include <gtest/gtest.h>

#include "camera/collision.h"
#include "grid_fixture.h"

namespace cme {
namespace {

using testing::GridWithSolid;

struct CollisionCase {
  const char* name;
  // The bounds passed to GridWithSolid are highest indexes, so (3, 3, 3) gives 4 x 4 x 4 cells.
  CubeMap map;
  Camera before;
  Camera after;  // only x, y, z, vx, vy, vz are compared
};

Camera At(float x, float y, float z, float vx = 0, float vy = 0, float vz = 0) {
  Camera c;
  c.x = x, c.y = y, c.z = z, c.vx = vx, c.vy = vy, c.vz = vz;
  return c;
}

TEST(Collision, ProbesPushTheCameraBackAndClearOnlyThatAxis) {
  // Cells are 100 units a side and a probe reaches 10 units from the camera. At z = 209.5 the low
  // probe is at 199.5, in solid cell 1, so z becomes 200 + 10 = 210 and vz 0; at 211 it is at 201,
  // in empty cell 2. Going up, z = 190 puts the probe at exactly 200, which already belongs to
  // cell 2, so vz is cleared though z stays 190.
  const CollisionCase cases[] = {
      {"approaching a low-z wall: still 11 units away", GridWithSolid(3, 3, 3, {{1, 1, 1}}),
       At(150, 150, 211, 0, 0, -2), At(150, 150, 211, 0, 0, -2)},
      {"z falls below 210: rests 10 from the face at 200", GridWithSolid(3, 3, 3, {{1, 1, 1}}),
       At(150, 150, 209.5f, 0, 0, -2), At(150, 150, 210, 0, 0, 0)},
      {"z reaches 190 towards +z", GridWithSolid(3, 3, 3, {{1, 1, 2}}),
       At(150, 150, 190, 0, 0, 2), At(150, 150, 190, 0, 0, 0)},
      {"just before 190 nothing happens", GridWithSolid(3, 3, 3, {{1, 1, 2}}),
       At(150, 150, 189.5f, 0, 0, 2), At(150, 150, 189.5f, 0, 0, 2)},
      {"sliding along a wall keeps the parallel velocity",
       GridWithSolid(3, 3, 3, {{1, 1, 1}}), At(150, 150, 205, 1.5f, -0.5f, -2),
       At(150, 150, 210, 1.5f, -0.5f, 0)},
      {"-x wall", GridWithSolid(3, 3, 3, {{0, 1, 1}}),
       At(105, 150, 150, -3, 0, 0), At(110, 150, 150, 0, 0, 0)},
      {"+x wall", GridWithSolid(3, 3, 3, {{2, 1, 1}}), At(195, 150, 150, 3, 0, 0),
       At(190, 150, 150, 0, 0, 0)},
      {"floor", GridWithSolid(3, 3, 3, {{1, 0, 1}}), At(150, 104, 150, 0, -3, 0),
       At(150, 110, 150, 0, 0, 0)},
      {"ceiling", GridWithSolid(3, 3, 3, {{1, 2, 1}}), At(150, 191, 150, 0, 3, 0),
       At(150, 190, 150, 0, 0, 0)},
      {"corner of floor, -z and -x walls: pushed on z, then x, then y",
       GridWithSolid(3, 3, 3, {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}}),
       At(105, 105, 105, -1, -1, -1), At(110, 110, 110, 0, 0, 0)},
      {"a later probe sees the earlier push: z push moves the x probe out of a solid cell",
       GridWithSolid(3, 3, 3, {{1, 1, 0}, {0, 1, 0}}), At(105, 150, 95, -1, 0, -1),
       At(105, 150, 110, -1, 0, 0)},
      {"inside a solid cell: the first probe puts it beyond the high-z face",
       GridWithSolid(3, 3, 3, {{1, 1, 1}}), At(150, 150, 150, 1, 1, 1), At(150, 150, 210, 1, 1, 0)},
      {"any non-zero solid byte counts", GridWithSolid(3, 3, 3, {{1, 1, 1}}, 2),
       At(150, 150, 205, 0, 0, -1), At(150, 150, 210, 0, 0, 0)},
      {"outside the grid every probe finds nothing", GridWithSolid(1, 1, 1, {{0, 0, 0}}),
       At(-5, -5, -5, -1, -1, -1), At(-5, -5, -5, -1, -1, -1)},
      {"beyond the high bounds too", GridWithSolid(1, 1, 1, {{1, 1, 1}}),
       At(195, 195, 215, 1, 1, 1), At(195, 195, 215, 1, 1, 1)},
      {"far away, huge coordinates", GridWithSolid(1, 1, 1, {{0, 0, 0}}),
       At(3e30f, -3e30f, 1e20f, 1, 1, 1), At(3e30f, -3e30f, 1e20f, 1, 1, 1)},
  };
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera = c.before;
    // The pan must come out as it went in; a push may change position and velocity only.
    camera.pan = 12.5f;
    resolveCollisions(camera, c.map);
    // Exact comparison works because the pushed positions are whole numbers, which a float holds
    // exactly.
    EXPECT_EQ(camera.x, c.after.x);
    EXPECT_EQ(camera.y, c.after.y);
    EXPECT_EQ(camera.z, c.after.z);
    EXPECT_EQ(camera.vx, c.after.vx);
    EXPECT_EQ(camera.vy, c.after.vy);
    EXPECT_EQ(camera.vz, c.after.vz);
    EXPECT_EQ(camera.pan, 12.5f);
  }
}

TEST(Collision, ProbeCellsUseTheFloorNotTruncation) {
  // At x = −5 the camera's own column is −1 (floor), outside the grid, so
  // the z probes find nothing; truncation would put them in column 0.
  const CubeMap map = GridWithSolid(2, 2, 2, {{0, 1, 1}});
  Camera camera = At(-5, 150, 150, 1, 0, 1);
  resolveCollisions(camera, map);
  EXPECT_EQ(camera.z, 150.0f);
  EXPECT_EQ(camera.vz, 1.0f);
  // The probe at -5 + 10 = 5 hits column 0, whose low face is at 0, so x becomes 0 - 10 = -10.
  EXPECT_EQ(camera.x, -10.0f) << "the +x probe at 5 is in the solid cell (0, 1, 1)";
  EXPECT_EQ(camera.vx, 0.0f);
}

}  // namespace
}  // namespace cme
