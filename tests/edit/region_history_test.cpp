// Region steps in the undo history: a whole 256 x 64 x 256 map stays
// undoable within the history's memory limit, an operation allocates only
// its step, and memory that runs out leaves map and history as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "edit/map_document.h"
#include "edit/region_ops.h"
#include "edit/undo_history.h"
#include "support/allocation_watch.h"
#include "world/cell_box.h"
#include "world/cube_map.h"

namespace cme {
namespace {

bool SameCells(const std::vector<CubeCell>& a, const std::vector<CubeCell>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CubeCell)) == 0;
}

// A loaded map of the given bounds: a floor of textured cubes (j < 4) under
// empty air.
MapDocument FloorDocument(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ) {
  MapDocument document;
  EXPECT_TRUE(ResizeCubeMap(document.map, maxX, maxY, maxZ));
  for (std::int64_t i = 0; i <= maxX; ++i) {
    for (std::int64_t j = 0; j < 4 && j <= maxY; ++j) {
      for (std::int64_t k = 0; k <= maxZ; ++k) SetCellSolid(document.map, i, j, k, (i + k) % 25);
    }
  }
  StartNewHistory(document, "floor.cbm");
  return document;
}

// The largest map the figures name: 4,194,304 cells. Each whole-map
// operation is one step within the limit, an earlier small step stays
// beside it, and undo and redo give the map back byte for byte.
TEST(RegionHistory, WholeMapOperationsOn256x64x256StayUndoableWithinTheLimit) {
  MapDocument document = FloorDocument(255, 63, 255);
  const std::size_t cells = document.map.cells.size();
  ASSERT_EQ(cells, 4194304u);
  const CellBox whole{{0, 0, 0}, {255, 63, 255}};

  BeginTransaction(document);
  MapTransaction change(document);
  ChangeCell(change, 5, 10, 5).solid = 1;
  ASSERT_TRUE(CommitTransaction(document));
  const std::vector<CubeCell> afterStroke = document.map.cells;

  RegionClipboard clipboard;
  ASSERT_TRUE(CopyRegion(document.map, whole, clipboard));
  TurnRegionQuarter(clipboard);
  MirrorRegionX(clipboard);

  const struct {
    const char* name;
    RegionOutcome (*run)(MapDocument&, const RegionClipboard&);
    std::size_t bytesPerCell;  // what the step may take per cell of the box
  } operations[] = {
      {"fill", [](MapDocument& d, const RegionClipboard&) {
         return FillRegion(d, CellBox{{0, 0, 0}, {255, 63, 255}}, FaceClipboard{3, 2, 2});
       }, sizeof(CubeCell)},
      {"clear", [](MapDocument& d, const RegionClipboard&) {
         return ClearRegion(d, CellBox{{0, 0, 0}, {255, 63, 255}});
       }, sizeof(CubeCell)},
      {"paint", [](MapDocument& d, const RegionClipboard&) {
         return PaintRegion(d, CellBox{{0, 0, 0}, {255, 63, 255}}, FaceClipboard{7, 1, 4}, 0);
       }, sizeof(CubeCell)},
      // The pasted block is kept too (shared with the clipboard).
      {"paste", [](MapDocument& d, const RegionClipboard& c) {
         return PasteRegion(d, c, CellIndex{0, 0, 0});
       }, 2 * sizeof(CubeCell)},
  };
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.name);
    ASSERT_EQ(document.history.position, 1u);
    ASSERT_TRUE(operation.run(document, clipboard).changed);
    EXPECT_EQ(document.history.steps.size(), 2u) << "the earlier step stays";
    const std::size_t stepMemory = StepMemory(document.history.steps.back());
    EXPECT_LE(stepMemory, operation.bytesPerCell * cells + 4096);
    EXPECT_LE(document.history.memory, HISTORY_MEMORY_LIMIT);
    const std::vector<CubeCell> done = document.map.cells;
    EXPECT_FALSE(SameCells(done, afterStroke));

    ASSERT_TRUE(UndoChange(document));
    EXPECT_TRUE(SameCells(document.map.cells, afterStroke));
    ASSERT_TRUE(RedoChange(document));
    EXPECT_TRUE(SameCells(document.map.cells, done));
    ASSERT_TRUE(UndoChange(document));
    // The next operation drops this step, which could only be redone now.
  }
  ASSERT_TRUE(UndoChange(document));
  EXPECT_FALSE(DocumentUnsaved(document));
}

// The frame that runs an operation allocates its step and nothing else: one
// block of the box's records before (a paste shares the clipboard's block),
// the step's list of boxes and the operation's own.
TEST(RegionHistory, AnOperationAllocatesOnlyItsStep) {
  MapDocument document = FloorDocument(63, 15, 63);
  const CellBox box{{0, 0, 0}, {63, 15, 63}};
  const std::size_t boxBytes = 64 * 16 * 64 * sizeof(CubeCell);
  RegionClipboard clipboard;
  ASSERT_TRUE(CopyRegion(document.map, CellBox{{0, 0, 0}, {63, 15, 63}}, clipboard));
  MirrorRegionZ(clipboard);

  const struct {
    const char* name;
    std::function<RegionOutcome()> run;
  } operations[] = {
      {"fill", [&] { return FillRegion(document, box, FaceClipboard{3, 2, 2}); }},
      {"paint", [&] { return PaintRegion(document, box, FaceClipboard{4, 2, 2}, 3); }},
      {"replace", [&] { return ReplaceTexture(document, box, 4, FaceClipboard{5, 1, 1}); }},
      {"walls", [&] { return BuildWalls(document, box, FaceClipboard{6, 1, 1}); }},
      {"clear", [&] { return ClearRegion(document, box); }},
      {"paste", [&] { return PasteRegion(document, clipboard, CellIndex{0, 0, 0}); }},
  };
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.name);
    test::StartWatchingAllocations();
    const RegionOutcome outcome = operation.run();
    const test::AllocationsSeen seen = test::StopWatchingAllocations();
    ASSERT_TRUE(outcome.changed);
    // A few: the list of boxes, the step's, one block per box (walls: six)
    // and now and then a block of the history's list of steps.
    EXPECT_LE(seen.count, 10u);
    EXPECT_LE(seen.largest, boxBytes);
    EXPECT_LE(StepMemory(document.history.steps.back()),
              boxBytes * (std::string(operation.name) == "paste" ? 2 : 1) + 4096);
    // Undo and redo allocate nothing.
    test::StartWatchingAllocations();
    UndoChange(document);
    RedoChange(document);
    EXPECT_EQ(test::StopWatchingAllocations().count, 0u);
  }
}

// Memory that runs out while the step's records are kept: the operation
// fails with std::bad_alloc before it changes anything.
TEST(RegionHistory, MemoryThatRunsOutLeavesMapAndHistoryAsTheyWere) {
  MapDocument document = FloorDocument(31, 7, 31);
  const std::vector<CubeCell> before = document.map.cells;
  ASSERT_TRUE(ClearRegion(document, CellBox{{0, 0, 0}, {0, 0, 0}}).changed);
  const std::vector<CubeCell> afterFirst = document.map.cells;
  const std::uint64_t revision = DocumentRevision(document);
  const std::size_t memory = document.history.memory;

  test::RefuseAllocationsFrom(1024);
  EXPECT_THROW(FillRegion(document, CellBox{{0, 0, 0}, {31, 7, 31}}, FaceClipboard{}),
               std::bad_alloc);
  test::StopRefusingAllocations();
  EXPECT_TRUE(SameCells(document.map.cells, afterFirst));
  EXPECT_EQ(DocumentRevision(document), revision);
  EXPECT_EQ(document.history.memory, memory);
  EXPECT_EQ(document.history.steps.size(), 1u);
  ASSERT_TRUE(UndoChange(document));
  EXPECT_TRUE(SameCells(document.map.cells, before));
  // With memory, the same operation goes through.
  EXPECT_TRUE(FillRegion(document, CellBox{{0, 0, 0}, {31, 7, 31}}, FaceClipboard{}).changed);
}

// A step's box that no longer lies in the grid is refused, as a cell
// change outside it is passed over: nothing outside the grid is written.
TEST(RegionHistory, PartsOutsideTheGridAreRefused) {
  MapDocument document = FloorDocument(3, 3, 3);
  const std::vector<CubeCell> before = document.map.cells;
  auto part = [](CellIndex low, CellIndex size) {
    RegionPart p;
    p.low = low;
    p.size = size;
    p.recipe = RegionRecipe::Fill;
    p.record.solid = 1;
    return p;
  };
  const struct {
    const char* name;
    RegionPart part;
  } cases[] = {
      {"past +x", part({2, 0, 0}, {3, 1, 1})},
      {"below", part({0, -1, 0}, {1, 2, 1})},
      {"no cells", part({0, 0, 0}, {0, 1, 1})},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<RegionPart> parts{test.part};
    EXPECT_FALSE(ChangeRegion(document, std::move(parts)));
    EXPECT_TRUE(SameCells(document.map.cells, before));
  }
  // A copy whose block is smaller than its box.
  RegionPart copy = part({0, 0, 0}, {2, 2, 2});
  copy.recipe = RegionRecipe::Copy;
  copy.source.cells = std::make_shared<const std::vector<CubeCell>>(4);
  copy.source.sizeX = copy.source.sizeY = copy.source.sizeZ = 2;
  std::vector<RegionPart> parts{copy};
  EXPECT_FALSE(ChangeRegion(document, std::move(parts)));
  EXPECT_TRUE(document.history.steps.empty());
}

}  // namespace
}  // namespace cme
