/*
 * Pins down the cell grid of a map: its byte layout, which bounds a resize accepts, and how single
 * cells and whole new maps are filled. Layout and clearing are checked on raw bytes, since
 * comparing fields would not show gaps. Refused resizes are checked against a copy taken
 * beforehand, so that a partly changed grid fails the test.
 */
#include "world/cube_map.h"

#include <gtest/gtest.h>

#include <cstring>

#include "edit/map_commands.h"
#include "support/allocation_watch.h"
#include "world_fixture.h"

namespace cme {
namespace {

using testing::NoisyGrid;

// Bounds are the highest indices, so 15 means 16 cells a side and 4096 in all. Cell (1, 2, 3) is
// record 1 × 256 + 2 × 16 + 3 = 291, and each record takes 25 bytes.
TEST(CubeGrid, CellsAreOnePackedBlockWithTheThirdIndexFastest) {
  CubeMap map;
  ASSERT_TRUE(ResizeCubeMap(map, 15, 15, 15));
  ASSERT_EQ(map.cells.size(), 4096u);
  EXPECT_EQ(CellRecord(map, 1, 2, 3), 291u);
  const auto* base = reinterpret_cast<const std::uint8_t*>(map.cells.data());
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&CellAt(map, 1, 2, 3)) - base, 291 * 25);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&CellAt(map, 0, 0, 1)) - base, 25);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&CellAt(map, 0, 1, 0)) - base, 16 * 25);
  // Face slots and fields follow one another without gaps.
  const CubeCell& cell = map.cells[0];
  const auto* c = reinterpret_cast<const std::uint8_t*>(&cell);
  // One byte for `solid`, then six slots of 4 bytes: the last slot starts at 21 and its final byte
  // is 24.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&cell.faces[0]) - c, 1);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&cell.faces[5].repeatY) - c, 24);
}

TEST(CubeGrid, ResizeLeavesEveryByteZeroEvenForUnchangedBounds) {
  for (const std::int64_t bound : {std::int64_t{3}, std::int64_t{5}}) {
    CubeMap map = NoisyGrid(3, 3, 3, 7);
    ASSERT_TRUE(ResizeCubeMap(map, bound, 2, 1));
    EXPECT_EQ(map.maxX, bound);
    EXPECT_EQ(map.maxY, 2);
    EXPECT_EQ(map.maxZ, 1);
    // Bound 3 gives 4 × 3 × 2 = 24 cells and bound 5 gives 36.
    ASSERT_EQ(map.cells.size(), static_cast<std::size_t>((bound + 1) * 3 * 2));
    const auto* raw = reinterpret_cast<const std::uint8_t*>(map.cells.data());
    std::size_t nonZero = 0;
    for (std::size_t n = 0; n < map.cells.size() * sizeof(CubeCell); ++n) nonZero += raw[n] != 0;
    EXPECT_EQ(nonZero, 0u) << "bound " << bound;
  }
}

// The limits are a highest index of 32767 on a side and 16,777,216 cells in total; both large
// allowed cases reach that total exactly. The INT64_MAX case matters because adding 1 to such a
// bound would overflow.
TEST(CubeGrid, BoundsBeyondWhatAMapFileHoldsAreRefusedAndTheGridKept) {
  struct Case {
    std::int64_t x, y, z;
    bool allowed;
  };
  const Case cases[] = {
      {0, 0, 0, true},
      {255, 255, 255, true},      // exactly 16,777,216 cells
      {32767, 0, 511, true},      // 32768 × 512 cells, the longest side a file holds
      {255, 255, 256, false},     // one plane too many
      {-1, 15, 15, false},
      {15, -1, 15, false},
      {15, 15, -2, false},
      {32768, 0, 0, false},       // beyond the 16-bit field of a file
      {32767, 32767, 32767, false},
      {INT64_MAX, INT64_MAX, INT64_MAX, false},
      {INT64_MIN, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapBoundsAllowed(c.x, c.y, c.z), c.allowed) << c.x << ", " << c.y << ", " << c.z;
    // Allowed bounds are only asked about, not resized to, which spares the test grids of some 400
    // MB.
    if (c.allowed) continue;
    CubeMap map = NoisyGrid(2, 1, 3, 11);
    const CubeMap before = map;
    EXPECT_FALSE(ResizeCubeMap(map, c.x, c.y, c.z));
    EXPECT_TRUE(testing::SameCells(map, before)) << c.x << ", " << c.y << ", " << c.z;
  }
}

TEST(CubeGrid, AGridTheMemoryCannotHoldIsRefusedAndTheGridKept) {
  CubeMap map = NoisyGrid(2, 1, 3, 11);
  const CubeMap before = map;
  // The limit of 1,048,576 bytes lies below the 64 × 64 × 64 × 25 = 6,553,600 bytes the new grid
  // needs.
  test::RefuseAllocationsFrom(1 << 20);
  const bool resized = ResizeCubeMap(map, 63, 63, 63);  // 6.5 MB of cells
  // Refusal ends before the checks, so that they can allocate freely.
  test::StopRefusingAllocations();
  EXPECT_FALSE(resized);
  EXPECT_TRUE(testing::SameCells(map, before));
}

TEST(CubeGrid, SetCellSolidStoresTheLow16BitsAndUnitRepetitions) {
  CubeMap map;
  ASSERT_TRUE(ResizeCubeMap(map, 2, 2, 2));
  // 0x10005 is 65541; its low 16 bits are 5, the texture expected on all six faces.
  SetCellSolid(map, 2, 1, 0, 0x10005);
  const CubeCell& cell = CellAt(map, 2, 1, 0);
  EXPECT_EQ(cell.solid, 1);
  for (const FaceParams& face : cell.faces) {
    EXPECT_EQ(int{face.texture}, 5);
    EXPECT_EQ(face.repeatX, 1);
    EXPECT_EQ(face.repeatY, 1);
  }
  EXPECT_EQ(CellAt(map, 2, 0, 0).solid, 0) << "neighbours untouched";
}

// The centre index is half the bound, rounded down, and the start point is the middle of that
// cell: bound 9 gives cell 4 and 4 × 100 + 50 = 450. With all bounds 0 the only cell is the
// centre, so nothing solid remains.
TEST(CubeGrid, NewMapIsASolidBlockWithTheCameraInItsEmptyCentreCell) {
  struct Case {
    std::int64_t x, y, z;
    std::int64_t ci, cj, ck;
    std::int64_t ox, oy, oz;
  };
  const Case cases[] = {
      {15, 15, 15, 7, 7, 7, 750, 750, 750},
      {20, 9, 0, 10, 4, 0, 1050, 450, 50},
      {0, 0, 0, 0, 0, 0, 50, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.z);
    CubeMap map;
    ASSERT_TRUE(ResizeCubeMap(map, c.x, c.y, c.z));
    // Start and camera get values other than zero, so that an unwanted reset of angles or speeds
    // would show.
    StartPosition start{1, 2, 3, 45, 30, 10};
    Camera camera;
    camera.pan = 12.5f, camera.tilt = 3, camera.roll = 4, camera.vx = 1.5f, camera.panVelocity = 2;
    // NewMap must come first: it sets the start point that the camera is then moved to.
    NewMap(map, start);
    PutCameraAtStart(camera, start, StartPlacement::PointOnly);  // as F1 does
    EXPECT_EQ(start.originX, c.ox);
    EXPECT_EQ(start.originY, c.oy);
    EXPECT_EQ(start.originZ, c.oz);
    EXPECT_EQ(start.pan, 45);
    EXPECT_EQ(start.tilt, 30);
    EXPECT_EQ(start.roll, 10);
    EXPECT_EQ(camera.x, static_cast<float>(c.ox));
    EXPECT_EQ(camera.y, static_cast<float>(c.oy));
    EXPECT_EQ(camera.z, static_cast<float>(c.oz));
    EXPECT_EQ(camera.pan, 12.5f);
    EXPECT_EQ(camera.tilt, 3);
    EXPECT_EQ(camera.roll, 4);
    EXPECT_EQ(camera.vx, 1.5f);
    EXPECT_EQ(camera.panVelocity, 2);
    // Wrong cells are counted and checked once, so a bad fill gives one failure per case instead
    // of thousands.
    std::size_t wrong = 0;
    for (std::int64_t i = 0; i <= c.x; ++i)
      for (std::int64_t j = 0; j <= c.y; ++j)
        for (std::int64_t k = 0; k <= c.z; ++k) {
          const CubeCell& cell = CellAt(map, i, j, k);
          const bool centre = i == c.ci && j == c.cj && k == c.ck;
          bool ok = cell.solid == (centre ? 0 : 1);
          for (const FaceParams& f : cell.faces) {
            ok = ok && f.texture == 0 && f.repeatX == 1 && f.repeatY == 1;
          }
          wrong += ok ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace cme
