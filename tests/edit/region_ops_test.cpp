// Region operations over small maps: each against the map it should leave,
// each one undo step that undo and redo take back and do again byte for
// byte; the region clipboard's turns and mirrors; paste clipped at the
// grid's edges.
#include "edit/region_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "edit/map_document.h"
#include "world/cell_box.h"
#include "world/cube_map.h"

namespace cme {
namespace {

bool SameRecord(const CubeCell& a, const CubeCell& b) {
  return std::memcmp(&a, &b, sizeof(CubeCell)) == 0;
}

bool SameCells(const std::vector<CubeCell>& a, const std::vector<CubeCell>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CubeCell)) == 0;
}

// A record with every byte telling where it came from: solid byte 0, 1 or 7
// (a solid value other than 1 counts as solid for picks and paint), face
// textures and repeats that differ by cell and slot.
CubeCell PatternCell(std::int64_t i, std::int64_t j, std::int64_t k) {
  CubeCell cell{};
  const std::int64_t n = i * 7 + j * 5 + k * 3;
  cell.solid = n % 3 == 0 ? 0 : n % 7 == 0 ? 7 : 1;
  for (int f = 0; f < 6; ++f) {
    cell.faces[f].texture = static_cast<std::uint16_t>((n + f) % 6);
    cell.faces[f].repeatX = static_cast<std::uint8_t>(1 + (n + 2 * f) % 4);
    cell.faces[f].repeatY = static_cast<std::uint8_t>(1 + (n + f) % 5);
  }
  return cell;
}

// A 6 x 4 x 5 map (bounds 5, 3, 4) of pattern cells, loaded: a new history,
// start position (150, 250, 350, 10, 20, 30).
MapDocument PatternDocument() {
  MapDocument document;
  ResizeCubeMap(document.map, 5, 3, 4);
  for (std::int64_t i = 0; i <= 5; ++i) {
    for (std::int64_t j = 0; j <= 3; ++j) {
      for (std::int64_t k = 0; k <= 4; ++k) CellAt(document.map, i, j, k) = PatternCell(i, j, k);
    }
  }
  document.start = StartPosition{150, 250, 350, 10, 20, 30};
  StartNewHistory(document, "pattern.cbm");
  return document;
}

bool InBox(const CellBox& box, std::int64_t i, std::int64_t j, std::int64_t k) {
  const CellIndex low = BoxLow(box);
  const CellIndex high = BoxHigh(box);
  return i >= low.i && i <= high.i && j >= low.j && j <= high.j && k >= low.k && k <= high.k;
}

bool OnShell(const CellBox& box, std::int64_t i, std::int64_t j, std::int64_t k) {
  const CellIndex low = BoxLow(box);
  const CellIndex high = BoxHigh(box);
  return InBox(box, i, j, k) && (i == low.i || i == high.i || j == low.j || j == high.j ||
                                 k == low.k || k == high.k);
}

const FaceClipboard BRUSH{9, 2, 3};
const FaceParams BRUSH_FACE{9, 2, 3};

CubeCell Filled() {
  CubeCell cell{};
  cell.solid = 1;
  for (FaceParams& face : cell.faces) face = BRUSH_FACE;
  return cell;
}

// Each operation on the pattern map, with the rule that gives every cell's
// record after it from its record before (the expected map), and whether
// the operation should make a step.
struct OperationCase {
  const char* name;
  std::function<RegionOutcome(MapDocument&)> run;
  std::function<CubeCell(std::int64_t, std::int64_t, std::int64_t, CubeCell)> expected;
};

// Corners given high first on some axes: boxes are normalised.
const CellBox BOX{{4, 1, 1}, {1, 3, 3}};
// Reaching past the grid's far sides: clipped to (3..5, 2..3, 3..4).
const CellBox PAST_EDGE{{3, 2, 3}, {9, 8, 7}};

std::vector<OperationCase> OperationCases() {
  return {
      {"fill", [](MapDocument& d) { return FillRegion(d, BOX, BRUSH); },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         return InBox(BOX, i, j, k) ? Filled() : c;
       }},
      {"fill past the grid's edge", [](MapDocument& d) { return FillRegion(d, PAST_EDGE, BRUSH); },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         return InBox(PAST_EDGE, i, j, k) ? Filled() : c;
       }},
      {"clear", [](MapDocument& d) { return ClearRegion(d, BOX); },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         if (InBox(BOX, i, j, k)) c.solid = 0;  // faces stay, as Delete leaves them
         return c;
       }},
      {"walls", [](MapDocument& d) { return BuildWalls(d, BOX, BRUSH); },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         return OnShell(BOX, i, j, k) ? Filled() : c;
       }},
      {"walls past the grid's edge", [](MapDocument& d) { return BuildWalls(d, PAST_EDGE, BRUSH); },
       // The shell of the whole box: its far sides lie outside the grid, so
       // only its near sides (i = 3, j = 2, k = 3) are built.
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         return OnShell(PAST_EDGE, i, j, k) ? Filled() : c;
       }},
      {"walls of one layer", [](MapDocument& d) { return BuildWalls(d, CellBox{{0, 2, 0}, {5, 2, 4}}, BRUSH); },
       [](std::int64_t, std::int64_t j, std::int64_t, CubeCell c) {
         return j == 2 ? Filled() : c;
       }},
      {"paint all faces", [](MapDocument& d) { return PaintRegion(d, BOX, BRUSH, 0); },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         if (InBox(BOX, i, j, k) && c.solid != 0) {
           for (FaceParams& face : c.faces) face = BRUSH_FACE;
         }
         return c;
       }},
      {"paint the +x faces", [](MapDocument& d) { return PaintRegion(d, BOX, BRUSH, 4); },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         if (InBox(BOX, i, j, k) && c.solid != 0) c.faces[3] = BRUSH_FACE;
         return c;
       }},
      {"paint the top faces", [](MapDocument& d) { return PaintRegion(d, BOX, BRUSH, 6); },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         if (InBox(BOX, i, j, k) && c.solid != 0) c.faces[5] = BRUSH_FACE;
         return c;
       }},
      {"replace texture 2", [](MapDocument& d) { return ReplaceTexture(d, BOX, 2, BRUSH); },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         if (!InBox(BOX, i, j, k) || c.solid == 0) return c;
         for (FaceParams& face : c.faces) {
           if (face.texture == 2) face.texture = 9;  // repeats kept
         }
         return c;
       }},
      {"cut", [](MapDocument& d) {
         RegionClipboard clipboard;
         return CutRegion(d, BOX, clipboard);
       },
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         if (InBox(BOX, i, j, k)) c.solid = 0;
         return c;
       }},
      {"copy and paste elsewhere", [](MapDocument& d) {
         RegionClipboard clipboard;
         EXPECT_TRUE(CopyRegion(d.map, CellBox{{0, 0, 0}, {1, 1, 2}}, clipboard));
         return PasteRegion(d, clipboard, CellIndex{3, 2, 1});
       },
       // Cells (3..4, 2..3, 1..3) get the records of (0..1, 0..1, 0..2),
       // empty ones too.
       [](std::int64_t i, std::int64_t j, std::int64_t k, CubeCell c) {
         return InBox(CellBox{{3, 2, 1}, {4, 3, 3}}, i, j, k) ? PatternCell(i - 3, j - 2, k - 1)
                                                              : c;
       }},
  };
}

TEST(RegionOperations, EachGivesItsMapAndIsOneStepUndoneAndRedoneByteForByte) {
  for (const OperationCase& test : OperationCases()) {
    SCOPED_TRACE(test.name);
    MapDocument document = PatternDocument();
    const std::vector<CubeCell> before = document.map.cells;
    const StartPosition start = document.start;
    const std::uint64_t loaded = DocumentRevision(document);

    const RegionOutcome outcome = test.run(document);
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.cellsLeftOut, 0);
    std::vector<CubeCell> expected = before;
    for (std::int64_t i = 0; i <= 5; ++i) {
      for (std::int64_t j = 0; j <= 3; ++j) {
        for (std::int64_t k = 0; k <= 4; ++k) {
          expected[CellRecord(document.map, i, j, k)] =
              test.expected(i, j, k, before[CellRecord(document.map, i, j, k)]);
        }
      }
    }
    ASSERT_FALSE(SameCells(expected, before)) << "the case must change something";
    EXPECT_TRUE(SameCells(document.map.cells, expected));
    EXPECT_EQ(std::memcmp(&document.start, &start, sizeof start), 0) << "start position unchanged";
    EXPECT_TRUE(DocumentUnsaved(document));
    const std::uint64_t done = DocumentRevision(document);
    EXPECT_NE(done, loaded);
    EXPECT_EQ(document.history.steps.size(), 1u) << "one undo step";

    ASSERT_TRUE(UndoChange(document));
    EXPECT_TRUE(SameCells(document.map.cells, before));
    EXPECT_FALSE(DocumentUnsaved(document));
    EXPECT_EQ(DocumentRevision(document), loaded);
    EXPECT_FALSE(UndoChange(document));

    ASSERT_TRUE(RedoChange(document));
    EXPECT_TRUE(SameCells(document.map.cells, expected));
    EXPECT_EQ(DocumentRevision(document), done);
    ASSERT_TRUE(UndoChange(document));
    EXPECT_TRUE(SameCells(document.map.cells, before));
    EXPECT_EQ(std::memcmp(&document.start, &start, sizeof start), 0);
  }
}

// Several operations in a row, then undo all the way back and redo all the
// way forward: each state comes back byte for byte.
TEST(RegionOperations, AChainOfOperationsIsUndoneAndRedoneStateByState) {
  MapDocument document = PatternDocument();
  std::vector<std::vector<CubeCell>> states{document.map.cells};
  RegionClipboard clipboard;
  ASSERT_TRUE(CopyRegion(document.map, CellBox{{0, 0, 0}, {2, 3, 1}}, clipboard));
  ASSERT_TRUE(FillRegion(document, CellBox{{0, 0, 0}, {5, 0, 4}}, BRUSH).changed);
  states.push_back(document.map.cells);
  ASSERT_TRUE(BuildWalls(document, CellBox{{0, 0, 0}, {5, 3, 4}}, FaceClipboard{4, 1, 1}).changed);
  states.push_back(document.map.cells);
  ASSERT_TRUE(ClearRegion(document, CellBox{{2, 1, 2}, {2, 3, 2}}).changed);
  states.push_back(document.map.cells);
  TurnRegionQuarter(clipboard);
  ASSERT_TRUE(PasteRegion(document, clipboard, CellIndex{1, 1, 1}).changed);
  states.push_back(document.map.cells);
  ASSERT_TRUE(PaintRegion(document, CellBox{{0, 0, 0}, {5, 3, 4}}, FaceClipboard{5, 4, 4}, 2).changed);
  states.push_back(document.map.cells);
  ASSERT_TRUE(ReplaceTexture(document, CellBox{{0, 0, 0}, {5, 3, 4}}, 4, FaceClipboard{6, 1, 1}).changed);
  states.push_back(document.map.cells);

  for (std::size_t s = states.size() - 1; s > 0; --s) {
    ASSERT_TRUE(UndoChange(document));
    EXPECT_TRUE(SameCells(document.map.cells, states[s - 1])) << "after undo to state " << s - 1;
  }
  EXPECT_FALSE(DocumentUnsaved(document));
  for (std::size_t s = 1; s < states.size(); ++s) {
    ASSERT_TRUE(RedoChange(document));
    EXPECT_TRUE(SameCells(document.map.cells, states[s])) << "after redo to state " << s;
  }
}

// Operations that change no cell make no step: the map stays saved.
TEST(RegionOperations, NothingChangedMakesNoStep) {
  MapDocument document = PatternDocument();
  const std::vector<CubeCell> before = document.map.cells;
  const struct {
    const char* name;
    std::function<RegionOutcome(MapDocument&)> run;
  } cases[] = {
      {"box wholly outside", [](MapDocument& d) { return FillRegion(d, CellBox{{6, 0, 0}, {8, 2, 2}}, BRUSH); }},
      {"box below the grid", [](MapDocument& d) { return ClearRegion(d, CellBox{{0, -3, 0}, {5, -1, 4}}); }},
      {"clear of empty cells", [](MapDocument& d) { return ClearRegion(d, CellBox{{0, 0, 0}, {0, 0, 0}}); }},
      {"paint slot 7", [](MapDocument& d) { return PaintRegion(d, BOX, BRUSH, 7); }},
      {"paint of empty cells", [](MapDocument& d) { return PaintRegion(d, CellBox{{0, 0, 0}, {0, 0, 0}}, BRUSH, 0); }},
      {"replace a texture by itself", [](MapDocument& d) { return ReplaceTexture(d, BOX, 3, FaceClipboard{3, 9, 9}); }},
      {"replace a texture nowhere", [](MapDocument& d) { return ReplaceTexture(d, BOX, 20, BRUSH); }},
      {"paste of an empty clipboard", [](MapDocument& d) { return PasteRegion(d, RegionClipboard{}, CellIndex{}); }},
  };
  ASSERT_EQ(PatternCell(0, 0, 0).solid, 0);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_FALSE(test.run(document).changed);
    EXPECT_TRUE(SameCells(document.map.cells, before));
    EXPECT_TRUE(document.history.steps.empty());
    EXPECT_FALSE(DocumentUnsaved(document));
  }
  // A fill over cells that already are filled alike changes nothing either.
  ASSERT_TRUE(FillRegion(document, BOX, BRUSH).changed);
  EXPECT_FALSE(FillRegion(document, BOX, BRUSH).changed);
  EXPECT_EQ(document.history.steps.size(), 1u);
}

// An edit stroke still open when a region operation runs is committed
// first, as its own step.
TEST(RegionOperations, AnOpenStrokeBecomesAStepBeforeTheOperation) {
  MapDocument document = PatternDocument();
  const std::vector<CubeCell> before = document.map.cells;
  BeginTransaction(document);
  MapTransaction change(document);
  ChangeCell(change, 0, 0, 0).solid = 1;
  const std::vector<CubeCell> afterStroke = document.map.cells;
  ASSERT_TRUE(FillRegion(document, CellBox{{2, 0, 0}, {3, 1, 1}}, BRUSH).changed);
  EXPECT_EQ(document.history.steps.size(), 2u);
  const std::vector<CubeCell> afterFill = document.map.cells;
  // The keys still held in the same frame go on within a new stroke (a
  // change outside one would end the program).
  ChangeCell(change, 5, 3, 4).solid = 7;
  ASSERT_TRUE(CommitTransaction(document));
  EXPECT_EQ(document.history.steps.size(), 3u);
  ASSERT_TRUE(UndoChange(document));
  EXPECT_TRUE(SameCells(document.map.cells, afterFill));
  ASSERT_TRUE(UndoChange(document));
  EXPECT_TRUE(SameCells(document.map.cells, afterStroke));
  ASSERT_TRUE(UndoChange(document));
  EXPECT_TRUE(SameCells(document.map.cells, before));
}

// A box's corners in any order, its size and count, clipping, solid cells.
TEST(CellBoxes, CornersSizeClippingAndSolidCells) {
  const MapDocument document = PatternDocument();
  const CellBox box{{4, 1, 3}, {1, 3, 1}};
  EXPECT_EQ(BoxLow(box), (CellIndex{1, 1, 1}));
  EXPECT_EQ(BoxHigh(box), (CellIndex{4, 3, 3}));
  EXPECT_EQ(BoxSize(box), (CellIndex{4, 3, 3}));
  EXPECT_EQ(BoxCellCount(box), 36);
  EXPECT_TRUE(BoxInsideGrid(document.map, box));
  std::int64_t solid = 0;
  for (std::int64_t i = 1; i <= 4; ++i) {
    for (std::int64_t j = 1; j <= 3; ++j) {
      for (std::int64_t k = 1; k <= 3; ++k) solid += PatternCell(i, j, k).solid != 0;
    }
  }
  EXPECT_EQ(CountSolidCells(document.map, box), solid);

  const struct {
    CellBox box;
    bool inside;
    bool any;
    CellBox clipped;
  } cases[] = {
      {{{0, 0, 0}, {5, 3, 4}}, true, true, {{0, 0, 0}, {5, 3, 4}}},
      {{{-2, 1, 1}, {1, 2, 2}}, false, true, {{0, 1, 1}, {1, 2, 2}}},
      {{{3, 3, 9}, {7, -1, 4}}, false, true, {{3, 0, 4}, {5, 3, 4}}},
      {{{6, 0, 0}, {7, 1, 1}}, false, false, {}},
      {{{0, 0, -1}, {5, 3, -1}}, false, false, {}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(BoxInsideGrid(document.map, test.box), test.inside);
    CellBox clipped{{99, 99, 99}, {99, 99, 99}};
    EXPECT_EQ(ClipBoxToGrid(document.map, test.box, clipped), test.any);
    if (test.any) {
      EXPECT_EQ(clipped.first, test.clipped.first);
      EXPECT_EQ(clipped.second, test.clipped.second);
    } else {
      EXPECT_EQ(clipped.first, (CellIndex{99, 99, 99})) << "left untouched";
    }
  }
  EXPECT_EQ(CountSolidCells(document.map, CellBox{{6, 0, 0}, {9, 9, 9}}), 0);
}

// A clipboard of distinct records.
RegionClipboard PatternClipboard(std::int64_t sizeX, std::int64_t sizeY, std::int64_t sizeZ) {
  MapDocument document;
  ResizeCubeMap(document.map, sizeX - 1, sizeY - 1, sizeZ - 1);
  for (std::int64_t i = 0; i < sizeX; ++i) {
    for (std::int64_t j = 0; j < sizeY; ++j) {
      for (std::int64_t k = 0; k < sizeZ; ++k) CellAt(document.map, i, j, k) = PatternCell(i, j, k);
    }
  }
  RegionClipboard clipboard;
  EXPECT_TRUE(RegionClipboardFromMap(document.map, clipboard));
  return clipboard;
}

bool SameClipboard(const RegionClipboard& a, const RegionClipboard& b) {
  return a.sizeX == b.sizeX && a.sizeY == b.sizeY && a.sizeZ == b.sizeZ && a.cells && b.cells &&
         SameCells(*a.cells, *b.cells);
}

const CubeCell& ClipCell(const RegionClipboard& clipboard, std::int64_t i, std::int64_t j,
                         std::int64_t k) {
  return (*clipboard.cells)[static_cast<std::size_t>((i * clipboard.sizeY + j) * clipboard.sizeZ + k)];
}

TEST(RegionClipboards, FourTurnsAndTwoMirrorsGiveBackTheClipboardByteForByte) {
  const RegionClipboard original = PatternClipboard(4, 2, 3);
  RegionClipboard clipboard = original;
  TurnRegionQuarter(clipboard);
  EXPECT_EQ(clipboard.sizeX, 3);
  EXPECT_EQ(clipboard.sizeY, 2);
  EXPECT_EQ(clipboard.sizeZ, 4);
  EXPECT_FALSE(SameCells(*clipboard.cells, *original.cells));
  for (int t = 0; t < 3; ++t) {
    EXPECT_FALSE(SameClipboard(clipboard, original)) << "after " << t + 1 << " turns";
    TurnRegionQuarter(clipboard);
  }
  EXPECT_TRUE(SameClipboard(clipboard, original));

  for (auto mirror : {MirrorRegionX, MirrorRegionZ}) {
    clipboard = original;
    mirror(clipboard);
    EXPECT_FALSE(SameClipboard(clipboard, original));
    mirror(clipboard);
    EXPECT_TRUE(SameClipboard(clipboard, original));
  }
  // The block of a copy taken before a turn stays as it was (pastes'
  // undo steps share it).
  clipboard = original;
  const RegionClipboard kept = clipboard;
  TurnRegionQuarter(clipboard);
  MirrorRegionX(clipboard);
  EXPECT_TRUE(SameCells(*kept.cells, *original.cells));
  RegionClipboard empty;
  TurnRegionQuarter(empty);
  MirrorRegionZ(empty);
  EXPECT_TRUE(RegionClipboardEmpty(empty));
}

// (16-bit fields of the packed records are compared as values, +field: a
// reference to a misaligned field is undefined.)
// Where the cells go: a turn takes old (i, j, k) to (k, j, sizeX - 1 - i)
// (+x to -z, +z to +x); a mirror along x to (sizeX - 1 - i, j, k), along z
// to (i, j, sizeZ - 1 - k).
TEST(RegionClipboards, CellsMoveWithTheTurnAndTheMirrors) {
  const RegionClipboard original = PatternClipboard(4, 2, 3);
  RegionClipboard turned = original, mirroredX = original, mirroredZ = original;
  TurnRegionQuarter(turned);
  MirrorRegionX(mirroredX);
  MirrorRegionZ(mirroredZ);
  for (std::int64_t i = 0; i < 4; ++i) {
    for (std::int64_t j = 0; j < 2; ++j) {
      for (std::int64_t k = 0; k < 3; ++k) {
        const CubeCell& cell = ClipCell(original, i, j, k);
        EXPECT_EQ(ClipCell(turned, k, j, 3 - i).solid, cell.solid);
        EXPECT_EQ(+ClipCell(turned, k, j, 3 - i).faces[0].texture, +cell.faces[3].texture);
        EXPECT_EQ(+ClipCell(mirroredX, 3 - i, j, k).faces[3].texture, +cell.faces[2].texture);
        EXPECT_EQ(+ClipCell(mirroredZ, i, j, 2 - k).faces[1].texture, +cell.faces[0].texture);
        EXPECT_EQ(ClipCell(mirroredZ, i, j, 2 - k).solid, cell.solid);
      }
    }
  }
}

// One cell with six different faces: where each slot's record goes. Under a
// turn the bottom and top faces' repeats trade places, so their pattern
// turns with the cell; mirrors keep every repeat.
TEST(RegionClipboards, FaceSlotsAfterATurnAndAMirror) {
  CubeCell cell{};
  cell.solid = 1;
  for (int f = 0; f < 6; ++f) {
    cell.faces[f] = FaceParams{static_cast<std::uint16_t>(11 + f), static_cast<std::uint8_t>(1 + f),
                               static_cast<std::uint8_t>(21 + f)};
  }
  const struct {
    const char* slot;
    std::int64_t from;
    std::int64_t turned;     // the slot it is in after a quarter turn
    std::int64_t mirroredX;  // after a mirror along x
    std::int64_t mirroredZ;  // after a mirror along z
    bool repeatsSwapOnTurn;
  } rows[] = {
      {"-z", 1, 3, 1, 2, false}, {"+z", 2, 4, 2, 1, false}, {"-x", 3, 2, 4, 3, false},
      {"+x", 4, 1, 3, 4, false}, {"bottom", 5, 5, 5, 5, true}, {"top", 6, 6, 6, 6, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.slot);
    EXPECT_EQ(TurnedFaceSlot(row.from), row.turned);
    EXPECT_EQ(MirroredFaceSlotX(row.from), row.mirroredX);
    EXPECT_EQ(MirroredFaceSlotZ(row.from), row.mirroredZ);
    const FaceParams& face = cell.faces[row.from - 1];
    RegionClipboard clipboard{1, 1, 1, std::make_shared<const std::vector<CubeCell>>(1, cell)};
    RegionClipboard turned = clipboard, mirroredX = clipboard, mirroredZ = clipboard;
    TurnRegionQuarter(turned);
    MirrorRegionX(mirroredX);
    MirrorRegionZ(mirroredZ);
    const FaceParams& afterTurn = ClipCell(turned, 0, 0, 0).faces[row.turned - 1];
    EXPECT_EQ(+afterTurn.texture, +face.texture);
    EXPECT_EQ(afterTurn.repeatX, row.repeatsSwapOnTurn ? face.repeatY : face.repeatX);
    EXPECT_EQ(afterTurn.repeatY, row.repeatsSwapOnTurn ? face.repeatX : face.repeatY);
    EXPECT_TRUE(std::memcmp(&ClipCell(mirroredX, 0, 0, 0).faces[row.mirroredX - 1], &face,
                            sizeof face) == 0);
    EXPECT_TRUE(std::memcmp(&ClipCell(mirroredZ, 0, 0, 0).faces[row.mirroredZ - 1], &face,
                            sizeof face) == 0);
  }
}

// A pasted structure looks as the copied one turned or mirrored: a solid
// cell's face towards an empty neighbour is still the face towards it.
TEST(RegionClipboards, AFaceTowardsAnEmptyNeighbourStaysTowardsIt) {
  const std::int64_t directions[4][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  const std::int64_t slotOf[4] = {4, 3, 2, 1};
  for (int d = 0; d < 4; ++d) {
    for (int transform = 0; transform < 3; ++transform) {
      SCOPED_TRACE(::testing::Message() << "direction " << d << ", transform " << transform);
      // 3 x 1 x 3, the solid cell in the middle, its neighbour in direction
      // d empty, every other cell solid.
      std::vector<CubeCell> cells(9);
      for (CubeCell& cell : cells) cell.solid = 1;
      cells[4].faces[slotOf[d] - 1].texture = 77;
      cells[static_cast<std::size_t>((1 + directions[d][0]) * 3 + 1 + directions[d][2])].solid = 0;
      RegionClipboard clipboard{3, 1, 3, std::make_shared<const std::vector<CubeCell>>(cells)};
      if (transform == 0) TurnRegionQuarter(clipboard);
      if (transform == 1) MirrorRegionX(clipboard);
      if (transform == 2) MirrorRegionZ(clipboard);
      int found = 0;
      for (int n = 0; n < 4; ++n) {
        const CubeCell& neighbour = ClipCell(clipboard, 1 + directions[n][0], 0, 1 + directions[n][2]);
        if (neighbour.solid != 0) continue;
        ++found;
        EXPECT_EQ(+ClipCell(clipboard, 1, 0, 1).faces[slotOf[n] - 1].texture, 77);
      }
      EXPECT_EQ(found, 1);
    }
  }
}

// A 2 x 3 x 4 clipboard pasted into the 6 x 4 x 5 pattern map over each
// edge of the grid: the cells inside get the clipboard's records, the rest
// are left out and counted.
TEST(RegionPaste, ClippedAtEachGridEdge) {
  const RegionClipboard clipboard = PatternClipboard(2, 3, 4);
  const struct {
    const char* edge;
    CellIndex low;
    std::int64_t leftOut;
  } cases[] = {
      {"inside", {1, 0, 0}, 0},
      {"-x", {-1, 0, 0}, 12},
      {"+x", {5, 0, 0}, 12},
      {"-y", {0, -2, 0}, 16},
      {"+y", {0, 2, 0}, 8},
      {"-z", {0, 0, -3}, 18},
      {"+z", {0, 0, 3}, 12},
      {"corner past +x, +y and +z", {5, 3, 4}, 23},
      {"corner past -x, -y and -z", {-1, -2, -3}, 23},
      {"wholly outside", {6, 0, 0}, 24},
      {"wholly below", {0, -3, 0}, 24},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.edge);
    MapDocument document = PatternDocument();
    const std::vector<CubeCell> before = document.map.cells;
    const RegionOutcome outcome = PasteRegion(document, clipboard, test.low);
    EXPECT_EQ(outcome.cellsLeftOut, test.leftOut);
    EXPECT_EQ(outcome.changed, test.leftOut < 24);
    for (std::int64_t i = 0; i <= 5; ++i) {
      for (std::int64_t j = 0; j <= 3; ++j) {
        for (std::int64_t k = 0; k <= 4; ++k) {
          const std::int64_t ci = i - test.low.i, cj = j - test.low.j, ck = k - test.low.k;
          const bool pasted = ci >= 0 && ci < 2 && cj >= 0 && cj < 3 && ck >= 0 && ck < 4;
          const CubeCell& want = pasted ? ClipCell(clipboard, ci, cj, ck) : before[CellRecord(document.map, i, j, k)];
          EXPECT_TRUE(SameRecord(CellAt(document.map, i, j, k), want)) << i << "," << j << "," << k;
        }
      }
    }
    if (outcome.changed) {
      ASSERT_TRUE(UndoChange(document));
      EXPECT_TRUE(SameCells(document.map.cells, before));
    }
  }
}

TEST(RegionClipboards, CopyTakesWholeRecordsAndAMapRoundTrips) {
  const MapDocument document = PatternDocument();
  RegionClipboard clipboard;
  EXPECT_FALSE(CopyRegion(document.map, CellBox{{6, 4, 5}, {7, 7, 7}}, clipboard));
  EXPECT_TRUE(RegionClipboardEmpty(clipboard));
  // Clipped to the grid: (4..5, 2..3, 3..4).
  ASSERT_TRUE(CopyRegion(document.map, CellBox{{4, 2, 3}, {8, 8, 8}}, clipboard));
  EXPECT_EQ(clipboard.sizeX, 2);
  EXPECT_EQ(clipboard.sizeY, 2);
  EXPECT_EQ(clipboard.sizeZ, 2);
  EXPECT_TRUE(SameRecord(ClipCell(clipboard, 1, 0, 1), PatternCell(5, 2, 4)));
  EXPECT_TRUE(SameRecord(ClipCell(clipboard, 0, 1, 0), PatternCell(4, 3, 3)));

  CubeMap prefab;
  ASSERT_TRUE(MapFromRegionClipboard(clipboard, prefab));
  EXPECT_EQ(prefab.maxX, 1);
  EXPECT_EQ(prefab.maxY, 1);
  EXPECT_EQ(prefab.maxZ, 1);
  EXPECT_TRUE(SameCells(prefab.cells, *clipboard.cells));
  RegionClipboard back;
  ASSERT_TRUE(RegionClipboardFromMap(prefab, back));
  EXPECT_TRUE(SameClipboard(back, clipboard));
  CubeMap untouched;
  EXPECT_FALSE(MapFromRegionClipboard(RegionClipboard{}, untouched));
}

}  // namespace
}  // namespace cme
