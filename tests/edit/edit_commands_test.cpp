/*
 * Runs the edit commands one simulated frame at a time on a small in-memory map and checks what
 * each key changes in the cells, the faces, the clipboard, the start pose or the camera. A test
 * sets the fixture's members, calls Frame with the keys to hold, then reads the same members back.
 * Frame carries the map and start pose into a document, applies the commands inside a transaction
 * and copies both out again, while the camera, clipboard and selected face are handed over
 * directly. State therefore lasts from frame to frame within a test, and several tests depend on
 * that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "edit/edit_commands.h"
#include "platform/keys.h"
#include "world/cube_map.h"

namespace cme {
namespace {

// A 5 × 5 × 5 grid (bounds 4) with a few solid cells, and the camera in the
// middle of cell (2, 2, 2) looking along −z at cell (2, 2, 0) unless a test
// turns it.
class EditCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keyboard state lives outside the fixture, so it is cleared here and again in TearDown; a
    // key left down could act in another test.
    ReleaseAllKeys(Keyboard());
    FillTrigTables(tables);
    Grid(4, 4, 4);
    Solid({{2, 2, 0}});
    camera.x = camera.y = camera.z = 250;
  }
  void TearDown() override { ReleaseAllKeys(Keyboard()); }

  // The arguments are the highest indices, not sizes, hence the + 1: Grid(4, 1, 4) makes 5 * 2 * 5
  // = 50 cells. It replaces every cell, so solid cells must be set again after it.
  void Grid(std::int64_t mx, std::int64_t my, std::int64_t mz) {
    map.maxX = mx, map.maxY = my, map.maxZ = mz;
    map.cells.assign(static_cast<std::size_t>((mx + 1) * (my + 1) * (mz + 1)), CubeCell{});
  }
  struct Index {
    std::int64_t i, j, k;
  };
  void Solid(std::initializer_list<Index> cells) {
    for (const Index& c : cells) CellAt(map, c.i, c.j, c.k).solid = 1;
  }
  bool IsSolid(std::int64_t i, std::int64_t j, std::int64_t k) {
    return CellAt(map, i, j, k).solid != 0;
  }
  // One frame of edit commands with exactly these keys held.
  void Frame(std::initializer_list<PhysicalKey> keys) {
    ReleaseAllKeys(Keyboard());
    for (PhysicalKey key : keys) NoteKeyDown(Keyboard(), key, false);
    // The commands change the map only inside a transaction: one is open
    // around each frame, over a document that holds the fixture's map.
    document.map = map;
    // The start pose goes in and comes back with the map, because P writes it to the document and
    // the tests read the fixture's copy.
    document.start = start;
    BeginTransaction(document);
    MapTransaction change(document);
    applyEditCommands(
        EditTarget{document.map, document.start, change, camera, tables, clipboard, selectedFace});
    CommitTransaction(document);
    map = document.map;
    start = document.start;
    ReleaseAllKeys(Keyboard());
  }
  // Slots count from 1, the array from 0. The reference points into map.cells, which Grid and
  // Frame both assign anew, so fetch it again after either.
  FaceParams& Face(std::int64_t i, std::int64_t j, std::int64_t k, int slot) {
    return CellAt(map, i, j, k).faces[slot - 1];
  }
  // The fields of a face as plain numbers (the packed fields themselves may
  // not be aligned for their type).
  static std::tuple<int, int, int> Values(const FaceParams& f) {
    return {int{f.texture}, int{f.repeatX}, int{f.repeatY}};
  }

  CubeMap map;
  StartPosition start;
  MapDocument document;
  Camera camera;
  TrigTables tables;
  FaceClipboard clipboard;
  // Slots run from 1 to 6, so 0 stands for no face selected yet.
  std::int64_t selectedFace = 0;
};

// Each Insert fills the cell just in front of the picked cube, on the camera's side: the pick on
// (2, 2, 0) fills (2, 2, 1), and the next pick, on that cube, fills (2, 2, 2).
TEST_F(EditCommands, HoldingInsertGrowsAColumnUpToTheCamerasOwnCell) {
  Frame({KEY_INSERT});
  EXPECT_TRUE(IsSolid(2, 2, 1));
  EXPECT_EQ(Values(Face(2, 2, 1, 3)), std::make_tuple(0, 1, 1));
  Frame({KEY_KP_0});  // the keypad's Insert
  EXPECT_TRUE(IsSolid(2, 2, 2)) << "the camera's own cell";
  // Settings unlike the defaults make the refill visible; without them the check for 0, 1, 1 below
  // would pass even if Insert did nothing.
  for (FaceParams& face : CellAt(map, 2, 2, 2).faces) face = FaceParams{9, 4, 5};
  Frame({KEY_INSERT});
  // The three are the wall at (2, 2, 0) and the two cubes added above.
  int solid = 0;
  for (const CubeCell& c : map.cells) solid += c.solid;
  EXPECT_EQ(solid, 3) << "no new cube";
  for (int slot = 1; slot <= 6; ++slot) {
    EXPECT_EQ(Values(Face(2, 2, 2, slot)), std::make_tuple(0, 1, 1))
        << "from inside a solid cell Insert refills that cell, slot " << slot;
  }
}

// Insert acts before Delete, and Delete picks afresh: it meets the new cube at (2, 2, 1), not the
// wall behind it.
TEST_F(EditCommands, DeleteInTheSameFrameRemovesTheCubeInsertJustAdded) {
  Frame({KEY_INSERT, KEY_DELETE});
  EXPECT_FALSE(IsSolid(2, 2, 1));
  EXPECT_TRUE(IsSolid(2, 2, 0));
}

TEST_F(EditCommands, DeleteAtTheOuterWallLeavesTheWall) {
  Frame({KEY_DELETE});
  EXPECT_TRUE(IsSolid(2, 2, 0));
  Solid({{2, 2, 1}});
  Frame({KEY_KP_PERIOD});
  EXPECT_FALSE(IsSolid(2, 2, 1)) << "an inner cube goes";
  EXPECT_TRUE(IsSolid(2, 2, 0));
}

// With y bounds of 0 to 1 the camera at y = 150 is in row 1 and looks at a cube there, yet the new
// cube goes into row 0.
TEST_F(EditCommands, AnAxisWithUpperBoundOneUsesIndexZero) {
  Grid(4, 1, 4);
  Solid({{2, 1, 0}});
  camera.y = 150;
  Frame({KEY_INSERT});
  EXPECT_TRUE(IsSolid(2, 0, 1));
  EXPECT_FALSE(IsSolid(2, 1, 1));
}

TEST_F(EditCommands, AnAxisWithUpperBoundZeroHasNoCellToChange) {
  Grid(4, 0, 4);
  Solid({{2, 0, 0}});
  camera.y = 50;
  // Whole cells are compared byte by byte, so a changed face setting fails the test as well as a
  // changed solid flag.
  const auto before = map.cells;
  Frame({KEY_INSERT});
  Frame({KEY_DELETE});
  EXPECT_EQ(0, std::memcmp(before.data(), map.cells.data(), before.size() * sizeof(CubeCell)));
}

TEST_F(EditCommands, NothingHappensWhenThePickLeavesTheGrid) {
  CellAt(map, 2, 2, 0).solid = 0;  // an open grid
  const auto before = map.cells;
  Frame({KEY_INSERT, KEY_DELETE, KEY_KP_PLUS, KEY_RETURN});
  EXPECT_EQ(0, std::memcmp(before.data(), map.cells.data(), before.size() * sizeof(CubeCell)));
  EXPECT_EQ(selectedFace, 0);
}

// Texture steps up only below 24 and down only above 0, while both repeats stay within 0 to 255.
// Keys 1 and 2 lower and raise repeatY, 3 and 4 do the same for repeatX.
TEST_F(EditCommands, FaceStepsStopAtTheirBounds) {
  struct Case {
    PhysicalKey key;
    FaceParams before, after;
  } cases[] = {
      {KEY_KP_PLUS, {23, 1, 1}, {24, 1, 1}},
      {KEY_KP_PLUS, {24, 1, 1}, {24, 1, 1}},
      {KEY_KP_PLUS, {30, 1, 1}, {30, 1, 1}},  // from a file: not raised
      {KEY_MINUS, {30, 1, 1}, {29, 1, 1}},    // but stepped down
      {KEY_MINUS, {0, 1, 1}, {0, 1, 1}},
      {KEY_KP_MINUS, {5, 1, 1}, {4, 1, 1}},
      {KEY_1, {0, 1, 1}, {0, 1, 0}},
      {KEY_1, {0, 1, 0}, {0, 1, 0}},
      {KEY_2, {0, 1, 255}, {0, 1, 255}},
      {KEY_2, {0, 1, 254}, {0, 1, 255}},
      {KEY_3, {0, 0, 1}, {0, 0, 1}},
      {KEY_3, {0, 7, 1}, {0, 6, 1}},
      {KEY_4, {0, 255, 1}, {0, 255, 1}},
      {KEY_4, {0, 7, 1}, {0, 8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " on " << int(c.before.texture)
                                    << "/" << int(c.before.repeatX) << "/" << int(c.before.repeatY));
    Face(2, 2, 0, 2) = c.before;  // the high-z face, facing the camera
    Frame({c.key});
    EXPECT_EQ(selectedFace, 2);
    EXPECT_EQ(Values(Face(2, 2, 0, 2)), Values(c.after));
    EXPECT_EQ(Values(Face(2, 2, 0, 1)), std::make_tuple(0, 0, 0)) << "other faces stay";
  }
}

TEST_F(EditCommands, CopyAndPasteFaceSettings) {
  // Enter before any Tab pastes the clipboard's first contents.
  Face(2, 2, 0, 2) = FaceParams{9, 9, 9};
  Frame({KEY_RETURN});
  EXPECT_EQ(Values(Face(2, 2, 0, 2)), std::make_tuple(0, 1, 1));

  Face(2, 2, 0, 2) = FaceParams{17, 3, 4};
  Frame({KEY_TAB});
  // The unary plus turns each field into a plain int value, so make_tuple does not bind a
  // reference to the field itself.
  EXPECT_EQ(std::make_tuple(+clipboard.texture, +clipboard.repeatX, +clipboard.repeatY),
            std::make_tuple(17, 3, 4));

  // Paste onto the high-z face of another cube.
  CellAt(map, 2, 2, 0).solid = 0;
  Solid({{2, 2, 1}});
  Frame({KEY_KP_ENTER});
  EXPECT_EQ(Values(Face(2, 2, 1, 2)), std::make_tuple(17, 3, 4));
}

// A hit exactly on a face plane does not tell which face was met, so the slot selected earlier is
// applied to the cell picked now.
TEST_F(EditCommands, APickOnAFacePlaneUsesThePreviousSlotOnTheNewCell) {
  Solid({{2, 2, 4}});
  camera.pan = 180;  // along +z: the hit lies exactly on the plane z = 400
  clipboard = FaceClipboard{5, 5, 5};
  Frame({KEY_TAB});
  EXPECT_EQ(+clipboard.texture, 5) << "no face yet: the clipboard stays";
  EXPECT_EQ(selectedFace, 0);

  camera.pan = 0;
  Frame({KEY_KP_PLUS});  // selects slot 2 on (2, 2, 0)
  ASSERT_EQ(selectedFace, 2);
  camera.pan = 180;
  Frame({KEY_KP_PLUS});
  EXPECT_EQ(std::get<0>(Values(Face(2, 2, 4, 2))), 1) << "slot 2 of the newly picked cell";
  EXPECT_EQ(std::get<0>(Values(Face(2, 2, 4, 1))), 0);
}

TEST_F(EditCommands, SelectFaceNamesTheFaceThatKeypadPlusThenChanges) {
  // Each case: the view and the selection before; SelectFace must name the
  // face that a keypad plus frame steps (or none), and the selection that
  // frame leaves, while changing nothing itself.
  Solid({{2, 2, 4}});
  // Cells are 100 units wide, so the grid spans 0 to 500 and the last view, at x = 650, starts
  // beyond it. There the earlier slot 3 must survive; the cell listed is not checked.
  const struct {
    const char* view;
    float x, pan;
    std::int64_t selectedBefore;
    bool hit, found;
    Index cell;
    std::int64_t slot;
  } cases[] = {
      {"a face in front", 250, 0, 0, true, true, {2, 2, 0}, 2},
      {"on a face plane, no slot yet", 250, 180, 0, true, false, {2, 2, 4}, 0},
      {"on a face plane, slot 2 kept", 250, 180, 2, true, true, {2, 2, 4}, 2},
      {"a slot that names no face", 250, 180, 9, true, false, {2, 2, 4}, 9},
      {"outside the grid", 650, 90, 3, false, false, {0, 0, 0}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view);
    // Every texture starts at 0 in each case, so after the frame a nonzero texture can only be the
    // face that was stepped.
    for (CubeCell& cell : map.cells) {
      for (FaceParams& face : cell.faces) face = FaceParams{0, 1, 1};
    }
    camera.x = c.x;
    camera.pan = c.pan;
    selectedFace = c.selectedBefore;
    const std::vector<CubeCell> before = map.cells;
    const FaceSelection s = SelectFace(map, camera, tables, selectedFace);
    EXPECT_EQ(selectedFace, c.selectedBefore);
    EXPECT_EQ(std::memcmp(before.data(), map.cells.data(), before.size() * sizeof(CubeCell)), 0);
    EXPECT_EQ(s.hit, c.hit);
    EXPECT_EQ(s.found, c.found);
    EXPECT_EQ(s.faceSlot, c.slot);
    if (c.hit) {
      EXPECT_EQ(std::make_tuple(s.cellX, s.cellY, s.cellZ), std::make_tuple(c.cell.i, c.cell.j, c.cell.k));
    }

    // SelectFace left selectedFace alone, so this frame starts from the same selection and its
    // result can be compared with the prediction.
    Frame({KEY_KP_PLUS});
    EXPECT_EQ(selectedFace, s.faceSlot);
    int stepped = 0;
    for (std::int64_t i = 0; i <= 4; ++i) {
      for (std::int64_t j = 0; j <= 4; ++j) {
        for (std::int64_t k = 0; k <= 4; ++k) {
          for (int slot = 1; slot <= 6; ++slot) {
            if (Face(i, j, k, slot).texture == 0) continue;
            ++stepped;
            EXPECT_TRUE(s.found);
            EXPECT_EQ(std::make_tuple(i, j, k, std::int64_t{slot}),
                      std::make_tuple(s.cellX, s.cellY, s.cellZ, s.faceSlot));
          }
        }
      }
    }
    // Counting catches both a step that SelectFace predicted but did not happen and a step on more
    // than one face.
    EXPECT_EQ(stepped, c.found ? 1 : 0);
  }
}

// Halves round to the even neighbour: 250.5 gives 250 but 251.5 gives 252, and 12.5 gives 12. A
// tilt of 359.6 is stored as 360, not wrapped to 0.
TEST_F(EditCommands, PStoresTheRoundedPoseIncludingTheBank) {
  const struct {
    float x, y, z, pan, tilt, roll;
    StartPosition expected;
  } cases[] = {
      {250.5f, 251.5f, -3.4f, 12.5f, 359.6f, 25.0f, {250, 252, -3, 12, 360, 25}},
      {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 335.2f, {1, 2, 3, 0, 0, 335}},
  };
  for (const auto& c : cases) {
    camera.x = c.x, camera.y = c.y, camera.z = c.z;
    camera.pan = c.pan, camera.tilt = c.tilt, camera.roll = c.roll;
    Frame({KEY_P});
    EXPECT_EQ(start.originX, c.expected.originX);
    EXPECT_EQ(start.originY, c.expected.originY);
    EXPECT_EQ(start.originZ, c.expected.originZ);
    EXPECT_EQ(start.pan, c.expected.pan);
    EXPECT_EQ(start.tilt, c.expected.tilt);
    EXPECT_EQ(start.roll, c.expected.roll);
  }
}

// Positions are rounded to a whole unit before the cell is chosen: 299.6 becomes 300, which is in
// cell 3, centre 350. A position of -50 ends at 50, the centre of cell 0.
TEST_F(EditCommands, LSnapsPositionToCellCentresAndAnglesTo45Degrees) {
  const struct {
    float position, snapped;
  } positions[] = {{249.6f, 250}, {250.4f, 250}, {299.6f, 350}, {0.4f, 50}, {-50.0f, 50}};
  for (const auto& p : positions) {
    camera.x = camera.y = camera.z = p.position;
    Frame({KEY_L});
    EXPECT_EQ(camera.x, p.snapped) << p.position;
    EXPECT_EQ(camera.y, p.snapped) << p.position;
    EXPECT_EQ(camera.z, p.snapped) << p.position;
  }
  // Angles are rounded to a whole degree, then taken down to a multiple of 45: 44.6 becomes 45 and
  // stays, 359.4 becomes 359 and drops to 315, and 359.6 becomes 360.
  const struct {
    float angle, snapped;
  } angles[] = {{44.4f, 0}, {44.6f, 45}, {359.4f, 315}, {359.6f, 360}, {90.0f, 90}};
  for (const auto& a : angles) {
    camera.pan = camera.tilt = a.angle;
    // Roll and velocity get values of their own to show that L leaves them as they were.
    camera.roll = 7.0f;
    camera.vx = 1.5f;
    Frame({KEY_L});
    EXPECT_EQ(camera.pan, a.snapped) << a.angle;
    EXPECT_EQ(camera.tilt, a.snapped) << a.angle;
    EXPECT_EQ(camera.roll, 7.0f);
    EXPECT_EQ(camera.vx, 1.5f);
  }
}

}  // namespace
}  // namespace cme
