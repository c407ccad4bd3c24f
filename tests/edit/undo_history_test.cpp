#include "edit/undo_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/edit_commands.h"
#include "platform/keys.h"
#include "world/cube_map.h"

namespace cme {
namespace {

using KeySet = std::vector<PhysicalKey>;

bool SameStart(const StartPosition& a, const StartPosition& b) {
  return a.originX == b.originX && a.originY == b.originY && a.originZ == b.originZ &&
         a.pan == b.pan && a.tilt == b.tilt && a.roll == b.roll;
}

bool SameCells(const std::vector<CubeCell>& a, const std::vector<CubeCell>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CubeCell)) == 0;
}

// The edit keys over frames, as the frame loop runs them: the stroke follows
// the keys, then the commands note their cells in it. A 5 × 5 × 13 grid
// (bounds 4, 4, 12) with a wall cube at (2, 2, 0) and the camera in cell
// (2, 2, 11) looking along −z at it; the start position is the camera's pose.
class Strokes : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseAllKeys(Keyboard());
    FillTrigTables(tables);
    map.maxX = 4, map.maxY = 4, map.maxZ = 12;
    map.cells.assign(5 * 5 * 13, CubeCell{});
    CellAt(map, 2, 2, 0).solid = 1;
    camera.x = camera.y = 250;
    camera.z = 1150;
    start = StartPosition{250, 250, 1150, 0, 0, 0};
    ResetHistory(history);
  }
  void TearDown() override { ReleaseAllKeys(Keyboard()); }

  void Frame(const KeySet& keys) {
    ReleaseAllKeys(Keyboard());
    for (PhysicalKey key : keys) NoteKeyDown(Keyboard(), key, false);
    TrackTransaction(document, EditKeyHeld());
    MapTransaction change(document);
    applyEditCommands(EditTarget{map, start, change, camera, tables, clipboard, selectedFace});
    ReleaseAllKeys(Keyboard());
  }

  MapDocument document;
  CubeMap& map = document.map;
  StartPosition& start = document.start;
  UndoHistory& history = document.history;
  Camera camera;
  TrigTables tables;
  FaceClipboard clipboard;
  std::int64_t selectedFace = 0;
};

TEST_F(Strokes, AStrokeRunsFromTheFirstEditKeyDownUntilNoneIsHeld) {
  const KeySet ins = {KEY_INSERT}, none = {};
  const struct Case {
    const char* what;
    std::vector<KeySet> frames;
    std::size_t steps;
    std::size_t cellsOfLastStep;
  } cases[] = {
      // The column grows from the wall to the camera's own cell (11 cubes);
      // the frames after that refill the camera's cell with what it holds.
      {"Insert held for twenty frames", std::vector<KeySet>(20, ins), 1, 11},
      {"Insert, a frame without keys, Insert", {ins, ins, none, ins}, 2, 1},
      {"Delete pressed and Insert let go within one stroke",
       {ins, {KEY_INSERT, KEY_DELETE}, {KEY_DELETE}, ins}, 1, 2},
      {"keypad plus held on after Insert is let go",
       {{KEY_INSERT, KEY_KP_PLUS}, {KEY_KP_PLUS}}, 1, 1},
      {"Tab and L change no map data", {{KEY_TAB}, {KEY_L}}, 0, 0},
      {"minus on texture 0 and 1 on repeat 0 change nothing",
       {{KEY_MINUS}, {KEY_1}}, 0, 0},
      {"P with the camera at the start position changes nothing", {{KEY_P}}, 0, 0},
      {"2 then 4 on the wall's face, held one after the other",
       {{KEY_2}, {KEY_2, KEY_4}, {KEY_4}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (const KeySet& keys : c.frames) Frame(keys);
    Frame(none);
    ASSERT_FALSE(history.strokeOpen);
    ASSERT_EQ(history.steps.size(), c.steps);
    if (c.steps > 0) {
      EXPECT_EQ(history.steps.back().cells.size(), c.cellsOfLastStep);
    }
  }
}

TEST_F(Strokes, UndoingAHeldInsertTakesBackEveryCubeAtOnce) {
  const std::vector<CubeCell> before = map.cells;
  for (int frame = 0; frame < 30; ++frame) Frame({KEY_INSERT});
  Frame({});
  ASSERT_FALSE(SameCells(map.cells, before));
  EXPECT_TRUE(UndoStep(history, map, start));
  EXPECT_TRUE(SameCells(map.cells, before));
  EXPECT_FALSE(UndoStep(history, map, start)) << "one step only";
}

TEST_F(Strokes, PMakesAStepOfTheStartPositionAlone) {
  camera.x = 330.4f, camera.pan = 45.0f, camera.roll = 12.6f;
  Frame({KEY_P});
  Frame({});
  ASSERT_EQ(history.steps.size(), 1u);
  EXPECT_TRUE(history.steps[0].cells.empty());
  EXPECT_TRUE(SameStart(history.steps[0].startBefore, StartPosition{250, 250, 1150, 0, 0, 0}));
  EXPECT_TRUE(SameStart(history.steps[0].startAfter, StartPosition{330, 250, 1150, 45, 0, 13}));
  UndoStep(history, map, start);
  EXPECT_TRUE(SameStart(start, StartPosition{250, 250, 1150, 0, 0, 0}));
}

// Strokes made directly on a noisy grid: each changes a few cells (some of
// them twice, some back to what they were) and now and then the start
// position, to whatever bytes come next.
class History : public ::testing::Test {
 protected:
  void SetUp() override {
    snapshots.clear();
    current = 0;
    map.maxX = 7, map.maxY = 3, map.maxZ = 9;
    map.cells.resize(8 * 4 * 10);
    for (CubeCell& cell : map.cells) Noise(cell);
    start = StartPosition{-5, 7, 1300, -180, 3, 350};
    ResetHistory(history);
    snapshots.push_back({map.cells, start});
  }
  std::uint8_t Next() {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    return static_cast<std::uint8_t>(seed);
  }
  void Noise(CubeCell& cell) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&cell);
    for (std::size_t b = 0; b < sizeof(CubeCell); ++b) bytes[b] = Next();
  }
  // One stroke of `count` cell changes; true when it made a step.
  bool Stroke(int count, bool moveStart) {
    OpenStroke(history, start);
    for (int n = 0; n < count; ++n) {
      const std::size_t record = Next() % map.cells.size();
      NoteCellChange(history, map, record);
      Noise(map.cells[record]);
    }
    if (count > 2) {
      // One cell changed and changed back: no part of the step.
      const std::size_t record = Next() % map.cells.size();
      const CubeCell kept = map.cells[record];
      NoteCellChange(history, map, record);
      Noise(map.cells[record]);
      map.cells[record] = kept;
    }
    if (moveStart) start.roll = Next();
    const bool made = CloseStroke(history, map, start);
    if (made) {
      snapshots.resize(current + 1);
      snapshots.push_back({map.cells, start});
      ++current;
    }
    return made;
  }
  bool Undo() {
    const bool done = UndoStep(history, map, start);
    if (done) --current;
    return done;
  }
  bool Redo() {
    const bool done = RedoStep(history, map, start);
    if (done) ++current;
    return done;
  }
  void ExpectAtSnapshot(std::size_t index) {
    ASSERT_LT(index, snapshots.size());
    EXPECT_TRUE(SameCells(map.cells, snapshots[index].cells)) << "cells of state " << index;
    EXPECT_TRUE(SameStart(start, snapshots[index].start)) << "start of state " << index;
  }

  struct Snapshot {
    std::vector<CubeCell> cells;
    StartPosition start;
  };
  std::uint32_t seed = 2463534242u;
  CubeMap map;
  StartPosition start;
  UndoHistory history;
  std::vector<Snapshot> snapshots;  // the state after each step, [0] before any
  std::size_t current = 0;          // the snapshot the map should be at
};

TEST_F(History, UndoAndRedoRestoreCellsAndStartByteForByte) {
  // U undo, R redo; each sequence starts after five strokes.
  const char* sequences[] = {"UUUUU", "UUUUUU", "RUR", "UURR", "UUURURRR", "URURURUR",
                             "UUUUURRRRRR", "UUUUURURUUUURRRRR"};
  for (const char* sequence : sequences) {
    SCOPED_TRACE(sequence);
    SetUp();
    for (int s = 0; s < 5; ++s) ASSERT_TRUE(Stroke(1 + 3 * s, s % 2 == 1));
    std::size_t expected = 5;
    for (const char* op = sequence; *op != '\0'; ++op) {
      if (*op == 'U') {
        EXPECT_EQ(Undo(), expected > 0);
        if (expected > 0) --expected;
      } else {
        EXPECT_EQ(Redo(), expected < 5);
        if (expected < 5) ++expected;
      }
      ExpectAtSnapshot(expected);
    }
  }
}

TEST_F(History, ANewStepDropsTheStepsThatCouldHaveBeenRedone) {
  for (int s = 0; s < 3; ++s) ASSERT_TRUE(Stroke(4, false));
  Undo();
  Undo();
  // A stroke that changes nothing is no step and keeps them.
  EXPECT_FALSE(Stroke(0, false));
  EXPECT_EQ(history.steps.size(), 3u);
  ASSERT_TRUE(Stroke(2, false));
  EXPECT_EQ(history.steps.size(), 2u);
  EXPECT_FALSE(Redo());
  ExpectAtSnapshot(2);
  std::size_t memory = 0;
  for (const HistoryStep& step : history.steps) memory += StepMemory(step);
  EXPECT_EQ(history.memory, memory);
  EXPECT_TRUE(Undo());
  ExpectAtSnapshot(1);
}

TEST_F(History, TheMemoryLimitDropsTheOldestSteps) {
  ASSERT_TRUE(Stroke(1, false));
  const std::size_t oneCellStep = history.memory;
  ASSERT_TRUE(Undo());
  ResetHistory(history);
  history.memoryLimit = 3 * oneCellStep;

  for (int s = 0; s < 5; ++s) ASSERT_TRUE(Stroke(1, false));
  EXPECT_EQ(history.steps.size(), 3u);
  EXPECT_LE(history.memory, history.memoryLimit);
  for (int u = 0; u < 3; ++u) EXPECT_TRUE(Undo());
  EXPECT_FALSE(Undo()) << "the two oldest steps are gone";
  ExpectAtSnapshot(2);
  EXPECT_TRUE(HasUnsavedChanges(history)) << "the loaded state can no longer be reached";
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(Redo());
  ExpectAtSnapshot(5);

  // A step larger than the whole limit still stays, alone.
  ASSERT_TRUE(Stroke(40, false));
  EXPECT_EQ(history.steps.size(), 1u);
  EXPECT_TRUE(Undo());
  ExpectAtSnapshot(5);
}

TEST(HistoryMemory, GrowsWithTheCellsChangedNotWithTheMap) {
  std::size_t memory[2] = {};
  const std::int64_t bounds[2][3] = {{3, 3, 3}, {127, 63, 127}};
  for (int m = 0; m < 2; ++m) {
    CubeMap map;
    ASSERT_TRUE(ResizeCubeMap(map, bounds[m][0], bounds[m][1], bounds[m][2]));
    StartPosition start;
    UndoHistory history;
    ResetHistory(history);
    OpenStroke(history, start);
    for (std::size_t record : {0u, 5u, 9u}) {
      NoteCellChange(history, map, record);
      map.cells[record].solid = 1;
    }
    ASSERT_TRUE(CloseStroke(history, map, start));
    memory[m] = history.memory;
  }
  EXPECT_EQ(memory[0], memory[1]);
  EXPECT_LE(memory[0], sizeof(HistoryStep) + 3 * sizeof(CellChange));
}

TEST_F(History, UnsavedMarkFollowsTheStateLastLoadedSavedOrMadeNew) {
  // S a stroke, U undo, R redo, V save, N new or loaded map; then whether
  // the mark shows after each.
  const struct Case {
    const char* ops;
    const char* unsaved;
  } cases[] = {
      {"SU", "10"},           // undone back to the loaded state
      {"SVUR", "1010"},       // saved, undone, redone to the saved state
      {"SSVUURR", "1101110"},
      {"SUS", "101"},         // a new step where the loaded state was
      {"SVUSU", "10111"},     // the saved step was dropped: never reached again
      {"SSN", "110"},
      {"SNU", "100"},         // nothing to undo in a new history
      {"VSVU", "0101"},
      {"UR", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    SetUp();
    ASSERT_FALSE(HasUnsavedChanges(history));
    std::string seen;
    for (const char* op = c.ops; *op != '\0'; ++op) {
      switch (*op) {
        case 'S': ASSERT_TRUE(Stroke(2, false)); break;
        case 'U': Undo(); break;
        case 'R': Redo(); break;
        case 'V': MarkSaved(history); break;
        case 'N': ResetHistory(history); break;
      }
      seen += HasUnsavedChanges(history) ? '1' : '0';
    }
    EXPECT_EQ(seen, c.unsaved);
  }
}

}  // namespace
}  // namespace cme
