/*
 * Checks the ray march of PickTarget: which cell it stops at, the distance it reports and the face
 * slot it chooses. The fixture fills the trigonometry tables before each test, and each case hands
 * them to PickTarget with a camera and a grid. One test expects hits and compares cell, distance
 * and slot; the other expects the march to end without a hit in an empty grid.
 */
#include <gtest/gtest.h>

#include "camera/picking.h"
#include "grid_fixture.h"

namespace cme {
namespace {

using testing::GridWithSolid;

class Picking : public ::testing::Test {
 protected:
  void SetUp() override { FillTrigTables(tables); }
  TrigTables tables;
};

Camera Looking(float x, float y, float z, float pan, float tilt) {
  Camera c;
  c.x = x, c.y = y, c.z = z, c.pan = pan, c.tilt = tilt;
  return c;
}

struct PickCase {
  const char* name;
  CubeMap map;
  Camera camera;
  // Put into faceSlot before the call; a hit that matches no face leaves it alone, as in the row
  // that hits the plane z = 200 and keeps its 4.
  std::int64_t slotBefore;
  PickResult expected;
};

TEST_F(Picking, MarchesToTheFirstSolidCellAndDecidesTheFace) {
  // The distance is one step of 10 more than the way to the hit: from z = 150 to 90 is 60,
  // reported as 70, and a camera already inside a solid cell gets 10.
  const PickCase cases[] = {
      {"facing -z: samples 150, 140 .. 90; hit at 90 selects the high-z face",
       GridWithSolid(3, 3, 3, {{1, 1, 0}}), Looking(150, 150, 150, 0, 0), 0, {1, 1, 0, 70, 2}},
      {"pan 180: hit exactly on the face plane z = 200 matches nothing",
       GridWithSolid(3, 3, 3, {{1, 1, 2}}), Looking(150, 150, 150, 180, 0), 4, {1, 1, 2, 60, 4}},
      {"pan 180 from z 145: hit at 205 selects the low-z face",
       GridWithSolid(3, 3, 3, {{1, 1, 2}}), Looking(150, 150, 145, 180, 0), 4, {1, 1, 2, 70, 1}},
      {"hit near the bottom edge of a high-z face: the bottom face wins",
       GridWithSolid(3, 3, 3, {{1, 1, 0}}), Looking(150, 115, 150, 0, 0), 0, {1, 1, 0, 70, 5}},
      {"inside a solid cell: that cell, distance 10, face from the own position",
       GridWithSolid(3, 3, 3, {{1, 1, 1}}), Looking(150, 150, 150, 0, 0), 3, {1, 1, 1, 10, 3}},
      {"looking straight down (tilt 90) onto a floor: the top face",
       GridWithSolid(3, 3, 3, {{1, 0, 1}}), Looking(150, 150, 150, 0, 90), 0, {1, 0, 1, 70, 6}},
      {"pan 90 looks along +x: low-x face", GridWithSolid(3, 3, 3, {{2, 1, 1}}),
       Looking(145, 150, 150, 90, 0), 0, {2, 1, 1, 70, 3}},
      {"pan 270 looks along -x: high-x face", GridWithSolid(3, 3, 3, {{0, 1, 1}}),
       Looking(150, 150, 150, 270, 0), 0, {0, 1, 1, 70, 4}},
      {"pan 359.6 is looked up at 360, the same as 0", GridWithSolid(3, 3, 3, {{1, 1, 0}}),
       Looking(150, 150, 150, 359.6f, 0), 0, {1, 1, 0, 70, 2}},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(c.name);
    PickResult result;
    result.faceSlot = c.slotBefore;
    // A miss ends the test here, before the cell and distance are compared.
    ASSERT_TRUE(PickTarget(result, c.camera, tables, c.map));
    EXPECT_EQ(result.cellX, c.expected.cellX);
    EXPECT_EQ(result.cellY, c.expected.cellY);
    EXPECT_EQ(result.cellZ, c.expected.cellZ);
    EXPECT_EQ(result.distance, c.expected.distance);
    EXPECT_EQ(result.faceSlot, c.expected.faceSlot);
  }
}

TEST_F(Picking, NoResultWhenTheMarchLeavesTheGrid) {
  const struct {
    const char* name;
    Camera camera;
  } cases[] = {
      {"open grid, looking along -z", Looking(150, 150, 150, 0, 0)},
      {"open grid, looking up", Looking(150, 150, 150, 0, -90)},
      {"camera outside the grid", Looking(-250, 150, 150, 90, 0)},
      {"camera far beyond the high bounds", Looking(1e9f, 150, 150, 0, 0)},
      {"start angle out of range", Looking(150, 150, 150, 1000, -725)},
  };
  // Bounds 2, 2, 2 give 27 empty cells, from 0 to 300 on each axis.
  const CubeMap open = GridWithSolid(2, 2, 2, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickResult result;
    result.faceSlot = 6;
    EXPECT_FALSE(PickTarget(result, c.camera, tables, open));
  }
}

}  // namespace
}  // namespace cme
