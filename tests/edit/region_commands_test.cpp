#include "edit/region_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/edit_commands.h"
#include "platform/keys.h"
#include "world/cube_map.h"

namespace cme {
namespace {

TEST(SelectionCorners, TheFirstMarkMakesAOneCellBoxThenTheSecondOrWithShiftTheFirstMoves) {
  const struct Mark {
    CellIndex cell;
    bool firstCorner;
  } a{{1, 2, 3}, false}, b{{4, 0, 2}, false}, shiftC{{0, 5, 1}, true}, shiftA{{1, 2, 3}, true};
  const struct Case {
    const char* what;
    std::vector<Mark> marks;
    CellBox box;
  } cases[] = {
      {"first mark", {a}, {{1, 2, 3}, {1, 2, 3}}},
      {"first mark with Shift", {shiftA}, {{1, 2, 3}, {1, 2, 3}}},
      {"second mark moves the second corner", {a, b}, {{1, 2, 3}, {4, 0, 2}}},
      {"and again", {a, b, a}, {{1, 2, 3}, {1, 2, 3}}},
      {"Shift moves the first corner", {a, b, shiftC}, {{0, 5, 1}, {4, 0, 2}}},
      {"Shift on a one-cell box", {a, shiftC}, {{0, 5, 1}, {1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Selection selection;
    for (const Mark& mark : c.marks) MarkSelectionCorner(selection, mark.cell, mark.firstCorner);
    EXPECT_TRUE(selection.active);
    EXPECT_EQ(selection.box.first, c.box.first);
    EXPECT_EQ(selection.box.second, c.box.second);
  }
  // A new selection after one was dropped starts over.
  Selection selection;
  MarkSelectionCorner(selection, {1, 1, 1}, false);
  MarkSelectionCorner(selection, {3, 3, 3}, false);
  selection.active = false;
  MarkSelectionCorner(selection, {2, 0, 2}, false);
  EXPECT_EQ(selection.box.first, (CellIndex{2, 0, 2}));
  EXPECT_EQ(selection.box.second, (CellIndex{2, 0, 2}));
}

TEST(SelectionCorners, TheCamerasCellIsItsRoundedPositionInsideTheGrid) {
  CubeMap map;
  ASSERT_TRUE(ResizeCubeMap(map, 4, 3, 4));
  const struct {
    float x, y, z;
    bool inside;
    CellIndex cell;
  } cases[] = {
      {150, 150, 150, true, {1, 1, 1}},
      {249.5f, 99.4f, 0, true, {2, 0, 0}},     // 249.5 rounds to 250 (ties to even)
      {250.5f, 99.6f, 499, true, {2, 1, 4}},   // 250.5 rounds to 250, 99.6 to 100
      {-0.4f, 0, 0, true, {0, 0, 0}},          // rounds to 0
      {-0.6f, 0, 0, false, {}},                // rounds to -1: outside
      {0, -50, 0, false, {}},                  // below the grid; the division alone says 0
      {499.4f, 399, 499, true, {4, 3, 4}},
      {499.5f, 399, 499, false, {}},           // 500: beyond the last cell
      {100, 400, 100, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
    Camera camera;
    camera.x = c.x;
    camera.y = c.y;
    camera.z = c.z;
    CellIndex cell{-7, -7, -7};
    EXPECT_EQ(CameraCellInGrid(map, camera, cell), c.inside);
    if (c.inside) {
      EXPECT_EQ(cell, c.cell);
    } else {
      EXPECT_EQ(cell, (CellIndex{-7, -7, -7})) << "left as it was";
    }
  }
}

// A 7 × 5 × 7 grid (bounds 6, 4, 6), empty, every face texture 0 with
// repeats 1 × 1, a floor of texture 2 at j = 0; the camera at the centre of
// cell (3, 2, 5) looking along −z at the far wall of solid cells at k = 0.
class RegionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    FillTrigTables(tables);
    ASSERT_TRUE(ResizeCubeMap(document.map, 6, 4, 6));
    for (CubeCell& cell : document.map.cells) {
      for (FaceParams& face : cell.faces) face = FaceParams{0, 1, 1};
    }
    for (std::int64_t i = 0; i <= 6; ++i) {
      for (std::int64_t k = 0; k <= 6; ++k) MakeCellSolid(CellAt(document.map, i, 0, k), 2);
      for (std::int64_t j = 0; j <= 4; ++j) MakeCellSolid(CellAt(document.map, i, j, 0), 2);
    }
    // An empty cell whose faces carry the floor's texture.
    for (FaceParams& face : CellAt(document.map, 3, 3, 3).faces) face.texture = 2;
    document.start = StartPosition{350, 250, 550, 0, 0, 0};
    StartNewHistory(document, "room.cbm");
    camera.x = 350;
    camera.y = 250;
    camera.z = 550;
    faceClipboard = FaceClipboard{7, 2, 3};
  }

  RegionReport Key(RegionKey key) {
    return RunRegionKey(key, RegionTarget{document, camera, tables, faceClipboard, selectedFace,
                                          selection, clipboard});
  }
  static std::string Notice(const RegionReport& report) { return report.notice.data(); }
  std::vector<CubeCell> Cells() const { return document.map.cells; }
  static bool SameBytes(const std::vector<CubeCell>& a, const std::vector<CubeCell>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CubeCell)) == 0;
  }
  void Select(CellIndex first, CellIndex second) {
    selection.active = true;
    selection.box = CellBox{first, second};
  }
  const CubeCell& Cell(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return CellAt(document.map, i, j, k);
  }

  MapDocument document;
  Camera camera;
  TrigTables tables;
  FaceClipboard faceClipboard;
  std::int64_t selectedFace = 0;
  Selection selection;
  RegionClipboard clipboard;
};

TEST_F(RegionCommands, WhatIsMissingIsSaidAndNothingChanges) {
  const std::vector<CubeCell> before = Cells();
  const struct {
    RegionKey key;
    const char* notice;
  } cases[] = {
      {RegionKey::Fill, "Nothing selected: Ctrl+G or Ctrl+H marks a corner"},
      {RegionKey::Clear, "Nothing selected: Ctrl+G or Ctrl+H marks a corner"},
      {RegionKey::Walls, "Nothing selected: Ctrl+G or Ctrl+H marks a corner"},
      {RegionKey::Paint, "Nothing selected: Ctrl+G or Ctrl+H marks a corner"},
      {RegionKey::PaintFacing, "Nothing selected: Ctrl+G or Ctrl+H marks a corner"},
      {RegionKey::Replace, "Nothing selected: Ctrl+G or Ctrl+H marks a corner"},
      {RegionKey::Copy, "Nothing selected: Ctrl+G or Ctrl+H marks a corner"},
      {RegionKey::Cut, "Nothing selected: Ctrl+G or Ctrl+H marks a corner"},
      {RegionKey::Paste, "Nothing copied yet: Ctrl+K copies the selection"},
      {RegionKey::Turn, "Nothing copied yet: Ctrl+K copies the selection"},
      {RegionKey::MirrorX, "Nothing copied yet: Ctrl+K copies the selection"},
      {RegionKey::MirrorZ, "Nothing copied yet: Ctrl+K copies the selection"},
      {RegionKey::Unselect, ""},
      {RegionKey::None, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    const RegionReport report = Key(c.key);
    EXPECT_EQ(report.acted, c.key != RegionKey::None);
    EXPECT_FALSE(report.changed);
    EXPECT_EQ(Notice(report), c.notice);
    EXPECT_FALSE(selection.active);
  }
  EXPECT_TRUE(SameBytes(Cells(), before));
  EXPECT_TRUE(document.history.steps.empty());

  // Looking out of the grid through an opening: no cube for a corner, no
  // face for replace and paint-facing, no cell to paste at.
  CellAt(document.map, 3, 2, 0).solid = 0;
  StartNewHistory(document, "room.cbm");
  EXPECT_EQ(Notice(Key(RegionKey::CornerAtPick)), "No cube in reach to mark a corner at");
  EXPECT_FALSE(selection.active);
  Select({1, 1, 1}, {2, 2, 2});
  EXPECT_EQ(Notice(Key(RegionKey::Replace)), "No face in front: aim at a face first");
  EXPECT_EQ(Notice(Key(RegionKey::PaintFacing)), "No face in front: aim at a face first");
  ASSERT_EQ(Notice(Key(RegionKey::Copy)), "Copied 2 x 2 x 2 cells");
  EXPECT_EQ(Notice(Key(RegionKey::Paste)), "No cell in reach to paste at");
  EXPECT_TRUE(document.history.steps.empty());

  // The camera flown out of the grid marks no corner.
  camera.z = 750;
  EXPECT_EQ(Notice(Key(RegionKey::CornerAtCamera)), "The camera is outside the map: no corner marked");
  EXPECT_EQ(selection.box.second, (CellIndex{2, 2, 2}));
}

TEST_F(RegionCommands, CornersAtTheCubeInFrontAndAtTheCameraThenUnselect) {
  // The wall cell in front of the camera, then the camera's own cell.
  EXPECT_EQ(Notice(Key(RegionKey::CornerAtPick)), "");
  ASSERT_TRUE(selection.active);
  EXPECT_EQ(selection.box.first, (CellIndex{3, 2, 0}));
  EXPECT_EQ(selection.box.second, (CellIndex{3, 2, 0}));
  Key(RegionKey::CornerAtCamera);
  EXPECT_EQ(selection.box.first, (CellIndex{3, 2, 0}));
  EXPECT_EQ(selection.box.second, (CellIndex{3, 2, 5}));
  camera.x = 150;
  Key(RegionKey::FirstCornerAtCamera);
  EXPECT_EQ(selection.box.first, (CellIndex{1, 2, 5}));
  Key(RegionKey::FirstCornerAtPick);
  EXPECT_EQ(selection.box.first, (CellIndex{1, 2, 0}));
  EXPECT_EQ(selection.box.second, (CellIndex{3, 2, 5}));
  Key(RegionKey::Unselect);
  EXPECT_FALSE(selection.active);
  // Corners change no map and keep the face keys' selection as it was.
  EXPECT_TRUE(document.history.steps.empty());
  EXPECT_EQ(selectedFace, 0);
}

// Each operation through its key: one undo step, the expected cells, the
// start position untouched; undo gives back the map byte for byte and redo
// the operation's.
TEST_F(RegionCommands, EachOperationIsOneStepThatUndoesByteForByte) {
  const struct {
    const char* what;
    RegionKey key;
    CellBox box;
    bool changes;
  } cases[] = {
      {"fill", RegionKey::Fill, {{1, 1, 2}, {2, 3, 3}}, true},
      {"clear", RegionKey::Clear, {{0, 0, 0}, {6, 1, 6}}, true},
      {"walls", RegionKey::Walls, {{1, 1, 1}, {5, 3, 5}}, true},
      {"paint", RegionKey::Paint, {{0, 0, 0}, {6, 0, 6}}, true},
      {"paint facing the face in front (+z)", RegionKey::PaintFacing, {{0, 0, 0}, {6, 4, 0}}, true},
      {"replace the face in front's texture", RegionKey::Replace, {{0, 0, 0}, {6, 4, 6}}, true},
      {"cut", RegionKey::Cut, {{2, 0, 0}, {4, 2, 0}}, true},
      {"copy", RegionKey::Copy, {{2, 0, 0}, {4, 2, 0}}, false},
      {"clear of empty cells", RegionKey::Clear, {{2, 2, 2}, {4, 3, 4}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    clipboard = RegionClipboard{};
    selection = Selection{true, c.box};
    const std::vector<CubeCell> before = Cells();
    const RegionReport report = Key(c.key);
    EXPECT_EQ(report.changed, c.changes);
    EXPECT_EQ(document.history.steps.size(), c.changes ? 1u : 0u);
    EXPECT_EQ(document.start.originZ, 550);
    const std::vector<CubeCell> after = Cells();
    EXPECT_EQ(SameBytes(after, before), !c.changes);
    // What each one did, at a few cells.
    switch (c.key) {
      case RegionKey::Fill:
        EXPECT_EQ(+Cell(2, 3, 3).solid, 1);
        EXPECT_EQ(+Cell(1, 1, 2).faces[4].texture, 7);
        EXPECT_EQ(+Cell(1, 1, 2).faces[4].repeatY, 3);
        EXPECT_EQ(+Cell(3, 3, 3).solid, 0);
        break;
      case RegionKey::Clear:
        if (c.changes) {
          EXPECT_EQ(+Cell(3, 0, 3).solid, 0);
          EXPECT_EQ(+Cell(3, 1, 0).solid, 0);
          EXPECT_EQ(+Cell(3, 1, 0).faces[1].texture, 2) << "faces stay";
          EXPECT_EQ(+Cell(3, 2, 0).solid, 1) << "above the box";
        }
        break;
      case RegionKey::Walls:
        EXPECT_EQ(+Cell(1, 2, 3).solid, 1);
        EXPECT_EQ(+Cell(5, 3, 5).solid, 1);
        EXPECT_EQ(+Cell(3, 2, 3).solid, 0) << "the inside is left";
        EXPECT_EQ(+Cell(1, 2, 3).faces[3].texture, 7);
        break;
      case RegionKey::Paint:
        EXPECT_EQ(+Cell(3, 0, 3).faces[5].texture, 7);
        EXPECT_EQ(+Cell(3, 0, 3).faces[0].texture, 7);
        EXPECT_EQ(+Cell(3, 1, 0).faces[1].texture, 2) << "outside the box";
        break;
      case RegionKey::PaintFacing:
        EXPECT_EQ(+Cell(3, 2, 0).faces[1].texture, 7);
        EXPECT_EQ(+Cell(3, 2, 0).faces[1].repeatX, 2);
        EXPECT_EQ(+Cell(3, 2, 0).faces[0].texture, 2) << "other sides kept";
        EXPECT_EQ(+Cell(3, 2, 0).faces[5].texture, 2);
        break;
      case RegionKey::Replace:
        EXPECT_EQ(+Cell(3, 0, 3).faces[5].texture, 7);
        EXPECT_EQ(+Cell(3, 0, 3).faces[5].repeatX, 1) << "repeats kept";
        EXPECT_EQ(+Cell(3, 3, 3).faces[5].texture, 2) << "empty cells untouched";
        break;
      case RegionKey::Cut:
        EXPECT_EQ(+Cell(3, 1, 0).solid, 0);
        [[fallthrough]];
      case RegionKey::Copy:
        EXPECT_EQ(clipboard.sizeX, 3);
        EXPECT_EQ(clipboard.sizeY, 3);
        EXPECT_EQ(clipboard.sizeZ, 1);
        EXPECT_EQ(Notice(report), std::string(c.key == RegionKey::Cut ? "Cut" : "Copied") +
                                      " 3 x 3 x 1 cells");
        break;
      default:
        break;
    }
    if (c.changes) {
      ASSERT_TRUE(UndoChange(document));
      EXPECT_TRUE(SameBytes(Cells(), before));
      EXPECT_FALSE(DocumentUnsaved(document));
      ASSERT_TRUE(RedoChange(document));
      EXPECT_TRUE(SameBytes(Cells(), after));
    }
    EXPECT_EQ(document.start.originX, 350);
  }
}

// Paste puts the clipboard's low corner at the cell Insert would fill,
// turned as asked; what falls outside the grid is left out and counted.
TEST_F(RegionCommands, PasteAtTheInsertCellTurnedAndClippedAtTheGridsEdge) {
  // A 3 x 1 x 1 piece along x: textures 9, 4, 5 from its low end; and a
  // wall at i = 6 to look at along +x.
  MakeCellSolid(CellAt(document.map, 1, 1, 1), 9);
  MakeCellSolid(CellAt(document.map, 2, 1, 1), 4);
  MakeCellSolid(CellAt(document.map, 3, 1, 1), 5);
  for (std::int64_t j = 0; j <= 4; ++j) {
    for (std::int64_t k = 0; k <= 6; ++k) MakeCellSolid(CellAt(document.map, 6, j, k), 2);
  }
  StartNewHistory(document, "room.cbm");
  Select({3, 1, 1}, {1, 1, 1});
  ASSERT_EQ(Notice(Key(RegionKey::Copy)), "Copied 3 x 1 x 1 cells");

  // The camera in (3, 2, 5) looking along -z: Insert would fill (3, 2, 1).
  CellIndex insert;
  ASSERT_TRUE(InsertCell(document.map, camera, tables, insert));
  ASSERT_EQ(insert, (CellIndex{3, 2, 1}));
  RegionReport report = Key(RegionKey::Paste);
  EXPECT_TRUE(report.changed);
  EXPECT_EQ(Notice(report), "");
  EXPECT_EQ(+Cell(3, 2, 1).faces[0].texture, 9);
  EXPECT_EQ(+Cell(4, 2, 1).faces[0].texture, 4);
  EXPECT_EQ(+Cell(5, 2, 1).faces[0].texture, 5);

  // Turned a quarter (+x goes to -z): the piece runs along z, its low-x
  // end at the high-z end. Mirrored twice along z, it is as it was.
  EXPECT_EQ(Notice(Key(RegionKey::Turn)), "Copied cells turned a quarter: 1 x 1 x 3 cells");
  EXPECT_EQ(Notice(Key(RegionKey::MirrorZ)), "Copied cells mirrored along z");
  EXPECT_EQ(Notice(Key(RegionKey::MirrorZ)), "Copied cells mirrored along z");
  // Looking along +x at the wall: Insert would fill (5, 2, 5), and the
  // piece's third cell would lie at k = 7, beyond the grid.
  camera.pan = 90;
  ASSERT_TRUE(InsertCell(document.map, camera, tables, insert));
  ASSERT_EQ(insert, (CellIndex{5, 2, 5}));
  const std::vector<CubeCell> before = Cells();
  report = Key(RegionKey::Paste);
  EXPECT_TRUE(report.changed);
  EXPECT_EQ(Notice(report), "Pasted: 1 cell beyond the map left out");
  EXPECT_EQ(+Cell(5, 2, 5).faces[0].texture, 5);
  EXPECT_EQ(+Cell(5, 2, 6).faces[0].texture, 4);
  EXPECT_EQ(document.history.steps.size(), 2u);
  ASSERT_TRUE(UndoChange(document));
  EXPECT_TRUE(SameBytes(Cells(), before));
  EXPECT_EQ(document.start.originZ, 550);
}

// The overlay's count of solid cells: a whole count only when the box or
// the map's state changes; edits under way (an open stroke) are followed
// cell by cell.
TEST_F(RegionCommands, SolidCellCountFollowsTheBoxTheStepsAndAStrokeUnderWay) {
  SolidCellCount count;
  const CellBox room{{0, 0, 0}, {6, 4, 6}};
  EXPECT_EQ(SelectionSolidCells(document, room, count), 7 * 7 + 7 * 4);
  const CellBox floor{{0, 0, 0}, {6, 0, 6}};
  EXPECT_EQ(SelectionSolidCells(document, floor, count), 49);
  // Asked again with nothing changed, it does not count the box anew (a
  // cell written behind the history's back is not seen).
  CellAt(document.map, 5, 0, 5).solid = 0;
  EXPECT_EQ(SelectionSolidCells(document, floor, count), 49);
  CellAt(document.map, 5, 0, 5).solid = 1;
  // A stroke under way: Delete and Insert change cells before the step.
  BeginTransaction(document);
  MapTransaction change(document);
  ChangeCell(change, 3, 0, 3).solid = 0;
  ChangeCell(change, 3, 2, 3).solid = 1;  // outside the floor's box
  ChangeCell(change, 4, 0, 4).solid = 0;
  ChangeCell(change, 4, 0, 4).solid = 1;  // back as it was
  EXPECT_EQ(SelectionSolidCells(document, floor, count), 48);
  EXPECT_EQ(SelectionSolidCells(document, room, count), 7 * 7 + 7 * 4);
  // The box changes while the stroke is open, then the stroke closes.
  EXPECT_EQ(SelectionSolidCells(document, floor, count), 48);
  ASSERT_TRUE(CommitTransaction(document));
  EXPECT_EQ(SelectionSolidCells(document, floor, count), 48);
  EXPECT_EQ(SelectionSolidCells(document, room, count), 7 * 7 + 7 * 4);
  // A region step and its undo.
  FillRegion(document, CellBox{{1, 1, 1}, {2, 1, 2}}, FaceClipboard{});
  EXPECT_EQ(SelectionSolidCells(document, room, count), 7 * 7 + 7 * 4 + 4);
  ASSERT_TRUE(UndoChange(document));
  EXPECT_EQ(SelectionSolidCells(document, room, count), 7 * 7 + 7 * 4);
  ASSERT_TRUE(UndoChange(document));
  EXPECT_EQ(SelectionSolidCells(document, floor, count), 49);
}

}  // namespace
}  // namespace cme
