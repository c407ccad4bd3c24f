#include "world/grid_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>

#include "world_fixture.h"

namespace cme {
namespace {

using testing::NoisyGrid;

bool SameCells(const CubeMap& a, const CubeMap& b) {
  return a.maxX == b.maxX && a.maxY == b.maxY && a.maxZ == b.maxZ &&
         a.cells.size() == b.cells.size() &&
         std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(CubeCell)) == 0;
}

// A grid of two and a half slices: 40 × 32 × 128 = 163,840 cells.
CubeMap ThreeSliceGrid() { return NoisyGrid(39, 31, 127, 5); }

// Cells written between the frames of a copy, each announced with
// KeepBeforeChange: in a slice not taken yet, in one already taken, twice
// in one slice, in the last (short) slice; the copy holds the grid as it
// was when the copy began.
TEST(GridSnapshot, CellsChangedWhileTheCopyIsUnderWayKeepTheirFormerRecords) {
  CubeMap grid = ThreeSliceGrid();
  const CubeMap atBeginning = grid;
  ASSERT_EQ(grid.cells.size(), 163840u);
  const std::size_t last = grid.cells.size() - 1;
  const struct Change {
    std::size_t afterSlices;  // slices copied before the change
    std::size_t record;
  } changes[] = {
      {0, 2 * SNAPSHOT_SLICE_CELLS + 7},  // the last slice, before it is taken
      {1, 3},                             // the first slice, taken already
      {1, SNAPSHOT_SLICE_CELLS + 1},      // the second, not yet taken
      {1, SNAPSHOT_SLICE_CELLS + 2},      // the second again, taken by now
      {2, last},                          // the last again, after the copy is whole
  };
  GridSnapshot snapshot;
  ASSERT_TRUE(SizeSnapshot(snapshot, grid.cells.size()));
  ASSERT_TRUE(BeginSnapshot(snapshot, grid));
  EXPECT_TRUE(SnapshotUnderWay(snapshot));
  EXPECT_EQ(snapshot.slicesLeft, 3u);
  std::size_t copied = 0;
  for (const Change& change : changes) {
    while (copied < change.afterSlices) {
      ContinueSnapshot(snapshot, 1);
      ++copied;
    }
    KeepBeforeChange(snapshot, change.record);
    grid.cells[change.record].solid ^= 1;
    grid.cells[change.record].faces[3].texture += 1;
  }
  EXPECT_TRUE(ContinueSnapshot(snapshot, 5));
  EXPECT_FALSE(SnapshotUnderWay(snapshot));
  EXPECT_EQ(snapshot.slicesLeft, 0u);
  EXPECT_TRUE(SameCells(snapshot.copy, atBeginning));
  EXPECT_FALSE(SameCells(grid, atBeginning));

  // A second copy in the same room, finished at once, takes the grid as it
  // is then.
  ASSERT_TRUE(BeginSnapshot(snapshot, grid));
  ContinueSnapshot(snapshot, 1);
  FinishSnapshot(snapshot);
  EXPECT_FALSE(SnapshotUnderWay(snapshot));
  EXPECT_TRUE(SameCells(snapshot.copy, grid));
}

// Without a copy under way, a change costs nothing and the copy stays as
// it was; room of another size is refused, so nothing is ever read beyond
// either grid.
TEST(GridSnapshot, NoCopyWithoutRoomOfTheGridsSize) {
  CubeMap grid = ThreeSliceGrid();
  GridSnapshot snapshot;
  EXPECT_FALSE(BeginSnapshot(snapshot, grid)) << "no room made";
  ASSERT_TRUE(SizeSnapshot(snapshot, 4096));
  EXPECT_FALSE(BeginSnapshot(snapshot, grid)) << "room for a smaller grid";
  EXPECT_FALSE(SnapshotUnderWay(snapshot));
  KeepBeforeChange(snapshot, 5);  // nothing under way: nothing copied
  CubeMap small = NoisyGrid(15, 15, 15, 9);
  ASSERT_TRUE(BeginSnapshot(snapshot, small));
  EXPECT_TRUE(ContinueSnapshot(snapshot, 1)) << "one slice holds it";
  EXPECT_TRUE(SameCells(snapshot.copy, small));

  CubeMap empty;
  ASSERT_TRUE(SizeSnapshot(snapshot, 0));
  ASSERT_TRUE(BeginSnapshot(snapshot, empty));
  EXPECT_FALSE(SnapshotUnderWay(snapshot)) << "nothing to copy";
  EXPECT_TRUE(snapshot.copy.cells.empty());
}

}  // namespace
}  // namespace cme
