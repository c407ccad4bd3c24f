#include "app/unsaved_work.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/editor_state.h"
#include "platform/keys.h"
#include "support/allocation_watch.h"
#include "support/fake_platform.h"
#include "support/working_folder.h"
#include "edit/map_commands.h"
#include "world/map_file.h"

namespace cme {
namespace {

using Bytes = std::vector<std::uint8_t>;
using KeySet = std::vector<PhysicalKey>;

Bytes FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0;
}

Bytes Encoded(const CubeMap& map, const StartPosition& start) {
  Bytes bytes;
  EXPECT_TRUE(EncodeCubeMap(map, start, bytes));
  return bytes;
}

TEST(RecoveryFileName, TheMapsStemWithUnsavedCbmBesideIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"castle.cbm", "castle.unsaved.cbm"},
      {"Mudhaven.cbm", "Mudhaven.unsaved.cbm"},
      {"castle.old", "castle.unsaved.cbm"},
      {"my.level.map", "my.level.unsaved.cbm"},
      {"maps/castle.cbm", "maps/castle.unsaved.cbm"},
      {"maps.d/castle", "maps.d/castle.unsaved.cbm"},
      {".hidden", ".hidden.unsaved.cbm"},
      {"name.", "name.unsaved.cbm"},
      {"", "new-map.unsaved.cbm"},
  };
  for (const auto& [map, recovery] : cases) EXPECT_EQ(RecoveryFileName(map), recovery) << map;
}

TEST(WindowTitle, NamesTheMapAndMarksUnsavedChanges) {
  const struct {
    const char* name;
    bool unsaved;
    const char* title;
  } cases[] = {
      {"castle.cbm", false, "cubemap-editor - castle.cbm"},
      {"castle.cbm", true, "cubemap-editor - castle.cbm *"},
      {"", false, "cubemap-editor - new map"},
      {"", true, "cubemap-editor - new map *"},
  };
  std::string title = "an older and much longer title than any of these";
  for (const auto& c : cases) {
    MakeWindowTitle(c.name, c.unsaved, title);
    EXPECT_EQ(title, c.title);
  }
}

TEST(AutosaveTimer, FirstWriteOneIntervalAfterTheMarkCameOnThenAtMostOncePerInterval) {
  // Each frame: clock, whether the map has unsaved changes, its history
  // state, and whether a write starts.
  const struct Frame {
    double now;
    bool unsaved;
    std::uint64_t state;
    bool writes;
  } frames[] = {
      {10, false, 1, false},  {20, true, 2, false},   {79.9, true, 2, false},
      {80, true, 2, true},    {81, true, 2, false},   // written: nothing new
      {100, true, 3, false},  {139.9, true, 3, false}, {140, true, 3, true},
      {150, false, 1, false},  // undone to the saved state
      {170, true, 4, false},  // on again while the interval runs
      {200, true, 4, true},   {300, false, 1, false}, {400, true, 5, false},
      {459, true, 5, false},  {460, true, 5, true},
  };
  AutosaveTimer timer;
  for (const Frame& f : frames) {
    EXPECT_EQ(AutosaveDue(timer, f.unsaved, f.state, f.now), f.writes) << "at " << f.now;
  }
}

// The editor's own steps over a 5 × 5 × 13 grid loaded from castle.cbm, in
// a fresh working folder, with the scripted platform: a wall cube at
// (2, 2, 0) and the camera in cell (2, 2, 11) looking along −z at it.
class Editing : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    fake::Reset();
    WorkingFolderTest::SetUp();
    state.exitNote.clear();
    FillTrigTables(state.trig);
    ResizeCubeMap(state.document.map, 4, 4, 12);
    CellAt(state.document.map, 2, 2, 0).solid = 1;
    state.camera.x = state.camera.y = 250;
    state.camera.z = 1150;
    state.document.start = StartPosition{250, 250, 1150, 0, 0, 0};
    std::string error;
    ASSERT_TRUE(SaveCubeMap("castle.cbm", state.document.map, state.document.start, error)) << error;
    BeginEditing(state, "castle.cbm");
  }
  void TearDown() override {
    StopAutosaver(state.autosaver);
    WorkingFolderTest::TearDown();
    fake::Reset();
  }

  // One frame's commands and edits with exactly these keys gone down.
  void Frame(const KeySet& keys, double now = 0) {
    ReleaseAllKeys(Keyboard());
    for (PhysicalKey key : keys) NoteKeyDown(Keyboard(), key, false);
    RunMapCommands(state);
    RunEditCommands(state);
    KeepTrackOfUnsavedWork(state, now);
    ReleaseAllKeys(Keyboard());
  }
  // Insert held for a few frames, then let go: one step.
  void InsertStroke(int frames, double now = 0) {
    for (int f = 0; f < frames; ++f) Frame({KEY_INSERT}, now);
    Frame({}, now);
  }
  void Type(const std::vector<fake::TypedLine>& lines) {
    for (const fake::TypedLine& line : lines) fake::State().typedLines.push_back(line);
  }
  const std::string& Title() { return fake::State().titles.back(); }

  EditorState state;
};

TEST_F(Editing, CtrlZAndCtrlYTakeBackAndGiveBackAHeldInsert) {
  const Bytes loaded = FileBytes("castle.cbm");
  InsertStroke(5);
  InsertStroke(3);
  const Bytes edited = Encoded(state.document.map, state.document.start);
  ASSERT_NE(edited, loaded);
  Frame({KEY_LCTRL, KEY_Z});
  Frame({KEY_RCTRL, KEY_Z});
  EXPECT_EQ(Encoded(state.document.map, state.document.start), loaded);
  Frame({KEY_LCTRL, KEY_Y});
  Frame({KEY_LCTRL, KEY_LSHIFT, KEY_Z});
  EXPECT_EQ(Encoded(state.document.map, state.document.start), edited);
  Frame({KEY_Z});
  Frame({KEY_Y});
  EXPECT_EQ(Encoded(state.document.map, state.document.start), edited) << "Z and Y alone do nothing";
}

TEST_F(Editing, NewAndLoadStartANewHistorySaveKeepsIt) {
  std::string error;
  using Lines = std::vector<fake::TypedLine>;
  const struct Case {
    const char* what;
    PhysicalKey key;
    Lines typed;
    std::size_t steps;  // after two strokes and the command
    bool unsaved;
    const char* title;
    bool recoveryWritten;
  } cases[] = {
      {"F1", KEY_F1, Lines{{""}, {""}, {""}}, 0, false, "cubemap-editor - new map", true},
      {"F1 cancelled", KEY_F1, Lines{{"3"}, {"", true}}, 2, true,
       "cubemap-editor - castle.cbm *", false},
      {"F1 refused", KEY_F1, Lines{{"-4"}, {""}, {""}}, 2, true,
       "cubemap-editor - castle.cbm *", false},
      {"F2", KEY_F2, Lines{{"other"}}, 0, false, "cubemap-editor - other.cbm", true},
      {"F2 failed", KEY_F2, Lines{{"nowhere"}}, 2, true,
       "cubemap-editor - castle.cbm *", false},
      {"F3", KEY_F3, Lines{{"saved"}}, 2, false, "cubemap-editor - saved.cbm", false},
      {"F3 failed", KEY_F3, Lines{{"missing-folder/saved"}}, 2, true,
       "cubemap-editor - castle.cbm *", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_TRUE(SaveCubeMap("other.cbm", state.document.map, StartPosition{}, error));
    InsertStroke(2);
    InsertStroke(1);
    ASSERT_EQ(Title(), "cubemap-editor - castle.cbm *");
    const Bytes edited = Encoded(state.document.map, state.document.start);
    Type(c.typed);
    Frame({c.key});
    EXPECT_EQ(state.document.history.steps.size(), c.steps);
    EXPECT_EQ(HasUnsavedChanges(state.document.history), c.unsaved);
    EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(FileExists("castle.unsaved.cbm"), c.recoveryWritten);
    if (c.recoveryWritten) {
      EXPECT_EQ(FileBytes("castle.unsaved.cbm"), edited);
      EXPECT_EQ(fake::State().written.back(), "Unsaved changes kept in castle.unsaved.cbm");
    }
    // The overlay's notice says the same at once, until the new map changes.
    EXPECT_EQ(state.notice,
              c.recoveryWritten ? "Unsaved changes kept in castle.unsaved.cbm" : "");
    if (c.steps > 0 && !c.unsaved) {
      // Saved: undo leaves the saved state, redo comes back to it.
      Frame({KEY_LCTRL, KEY_Z});
      EXPECT_TRUE(HasUnsavedChanges(state.document.history));
      Frame({KEY_LCTRL, KEY_Y});
      EXPECT_FALSE(HasUnsavedChanges(state.document.history));
      EXPECT_EQ(FileBytes("saved.cbm"), edited);
    }
  }
}

TEST_F(Editing, ReplacingAMapWithoutUnsavedChangesKeepsNothing) {
  InsertStroke(2);
  Frame({KEY_LCTRL, KEY_Z});  // back to the loaded state
  EXPECT_EQ(Title(), "cubemap-editor - castle.cbm");
  Type({{""}, {""}, {""}});
  Frame({KEY_F1});
  EXPECT_FALSE(FileExists("castle.unsaved.cbm"));
  EXPECT_EQ(fake::State().written.size(), 3u) << "the three prompts only";

  // A new map's unsaved changes are kept under the new map's name.
  InsertStroke(1);
  EXPECT_EQ(Title(), "cubemap-editor - new map *");
  const Bytes edited = Encoded(state.document.map, state.document.start);
  Type({{"castle"}});
  Frame({KEY_F2});
  EXPECT_EQ(FileBytes("new-map.unsaved.cbm"), edited);
  EXPECT_EQ(Title(), "cubemap-editor - castle.cbm");
  EXPECT_EQ(state.notice, "Unsaved changes kept in new-map.unsaved.cbm");
  InsertStroke(1);
  EXPECT_EQ(state.notice, "") << "the loaded map has changes of its own";
}

TEST_F(Editing, WhenUnsavedChangesCannotBeKeptNewAndLoadKeepTheMap) {
  std::string error;
  ASSERT_TRUE(SaveCubeMap("other.cbm", state.document.map, StartPosition{}, error));
  AdoptMapName(state, "missing-folder/castle.cbm");
  InsertStroke(2);
  const Bytes edited = Encoded(state.document.map, state.document.start);
  const std::vector<std::pair<PhysicalKey, std::vector<fake::TypedLine>>> commands = {
      {KEY_F1, {{""}, {""}, {""}}}, {KEY_F2, {{"other"}}}};
  for (const auto& [key, typed] : commands) {
    fake::Reset();
    Type(typed);
    Frame({key});
    EXPECT_EQ(fake::State().written.back(),
              "Could not save missing-folder/castle.unsaved.cbm: No such file or directory");
    EXPECT_EQ(fake::State().keyWaits, 1) << "reported like a failed save";
    EXPECT_EQ(Encoded(state.document.map, state.document.start), edited) << "the map stays";
    EXPECT_EQ(state.document.history.steps.size(), 1u);
    EXPECT_TRUE(HasUnsavedChanges(state.document.history));
  }
}

TEST_F(Editing, ASaveRemovesTheRecoveryFilesItMakesOld) {
  InsertStroke(2);
  KeepTrackOfUnsavedWork(state, 100);
  KeepTrackOfUnsavedWork(state, 160);  // an autosave of castle.cbm's changes
  WaitForAutosave(state.autosaver);
  ASSERT_TRUE(FileExists("castle.unsaved.cbm"));
  std::string error;
  ASSERT_TRUE(SaveCubeMap("saved.unsaved.cbm", state.document.map, StartPosition{}, error));
  ASSERT_TRUE(SaveCubeMap("untouched.unsaved.cbm", state.document.map, StartPosition{}, error));
  Type({{"saved"}});
  Frame({KEY_F3});
  EXPECT_FALSE(FileExists("castle.unsaved.cbm"));
  EXPECT_FALSE(FileExists("saved.unsaved.cbm"));
  EXPECT_TRUE(FileExists("untouched.unsaved.cbm"));
  EXPECT_TRUE(FileExists("saved.cbm"));

  // Saved under the name of the recovery file the autosave wrote: the save
  // stays.
  InsertStroke(1, 200);
  KeepTrackOfUnsavedWork(state, 300);
  WaitForAutosave(state.autosaver);
  ASSERT_TRUE(FileExists("saved.unsaved.cbm"));
  Type({{"saved.unsaved.cbm"}});
  Frame({KEY_F3});
  EXPECT_EQ(FileBytes("saved.unsaved.cbm"), Encoded(state.document.map, state.document.start));
  EXPECT_EQ(Title(), "cubemap-editor - saved.unsaved.cbm");
}

TEST_F(Editing, AutosaveWritesACopyAtMostOncePerInterval) {
  InsertStroke(3, 100);
  Frame({}, 159);
  EXPECT_FALSE(FileExists("castle.unsaved.cbm"));
  Frame({}, 160);
  WaitForAutosave(state.autosaver);
  EXPECT_EQ(FileBytes("castle.unsaved.cbm"), Encoded(state.document.map, state.document.start));
  const Bytes first = FileBytes("castle.unsaved.cbm");
  InsertStroke(1, 170);
  Frame({}, 219);
  WaitForAutosave(state.autosaver);
  EXPECT_EQ(FileBytes("castle.unsaved.cbm"), first);
  Frame({}, 220);
  WaitForAutosave(state.autosaver);
  EXPECT_EQ(FileBytes("castle.unsaved.cbm"), Encoded(state.document.map, state.document.start));
  EXPECT_NE(FileBytes("castle.unsaved.cbm"), first);
}

TEST_F(Editing, AFailedAutosaveIsReportedOnTheWindowAndEditingGoesOn) {
  AdoptMapName(state, "missing-folder/castle.cbm");
  InsertStroke(1, 0);
  Frame({}, 60);
  WaitForAutosave(state.autosaver);
  Frame({}, 61);
  ASSERT_FALSE(fake::State().written.empty());
  EXPECT_EQ(fake::State().written.back(),
            "Could not save missing-folder/castle.unsaved.cbm: No such file or directory");
  EXPECT_EQ(fake::State().keyWaits, 0) << "no frame waits";
}

TEST_F(Editing, AFrameWithoutKeysAllocatesNothingEvenWhenAnAutosaveStarts) {
  InsertStroke(4, 0);  // the stroke closes in the frame after the last Insert
  test::StartWatchingAllocations();
  Frame({}, 30);
  Frame({}, 60);  // the autosave starts here
  Frame({}, 61);
  const test::AllocationsSeen seen = test::StopWatchingAllocations();
  WaitForAutosave(state.autosaver);
  EXPECT_TRUE(FileExists("castle.unsaved.cbm")) << "the autosave did start";
  EXPECT_EQ(seen.count, 0u) << "largest " << seen.largest;
}

TEST_F(Editing, AtExitUnsavedChangesGoToTheRecoveryFile) {
  const struct Case {
    const char* what;
    const char* mapName;
    int strokes;
    bool undoAll;
    bool strokeOpen;  // Insert still held in the last frame
    const char* file;
    const char* note;
  } cases[] = {
      {"no edits", "castle.cbm", 0, false, false, nullptr, ""},
      {"edits", "castle.cbm", 2, false, false, "castle.unsaved.cbm",
       "Unsaved changes kept in castle.unsaved.cbm"},
      {"edits undone", "castle.cbm", 2, true, false, nullptr, ""},
      {"a stroke still under way", "castle.cbm", 0, false, true, "castle.unsaved.cbm",
       "Unsaved changes kept in castle.unsaved.cbm"},
      {"a new map", "", 1, false, false, "new-map.unsaved.cbm",
       "Unsaved changes kept in new-map.unsaved.cbm"},
      {"a folder that is gone", "missing-folder/castle.cbm", 1, false, false, nullptr,
       "Could not save missing-folder/castle.unsaved.cbm: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    AdoptMapName(state, c.mapName);
    for (int s = 0; s < c.strokes; ++s) InsertStroke(2);
    for (int s = 0; c.undoAll && s < c.strokes; ++s) Frame({KEY_LCTRL, KEY_Z});
    if (c.strokeOpen) Frame({KEY_INSERT});
    const Bytes now = Encoded(state.document.map, state.document.start);
    KeepUnsavedWorkAtExit(state);
    EXPECT_EQ(state.exitNote, c.note);
    std::vector<std::string> recoveries;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.find("unsaved") != std::string::npos) recoveries.push_back(name);
    }
    if (c.file == nullptr) {
      EXPECT_TRUE(recoveries.empty());
    } else {
      EXPECT_EQ(recoveries, std::vector<std::string>{c.file});
      EXPECT_EQ(FileBytes(c.file), now);
    }
  }
}

// A save refuses a start position its 16-bit fields cannot hold, but the
// recovery file keeps the cells all the same, with the start brought into
// range and the note saying so.
TEST_F(Editing, AtExitAStartPositionTheFileCannotHoldStillKeepsTheCells) {
  InsertStroke(2);
  state.document.start.originZ = -43700;  // after a long flight with Q held, then P
  KeepUnsavedWorkAtExit(state);
  EXPECT_EQ(state.exitNote,
            "Unsaved changes kept in castle.unsaved.cbm (its start position brought into the "
            "file's range)");
  CubeMap kept;
  StartPosition keptStart;
  ASSERT_EQ(ReadMapFile("castle.unsaved.cbm", kept, keptStart), MapFileStatus::Ok);
  EXPECT_EQ(kept.cells.size(), state.document.map.cells.size());
  EXPECT_EQ(std::memcmp(kept.cells.data(), state.document.map.cells.data(),
                        state.document.map.cells.size() * sizeof(CubeCell)), 0);
  EXPECT_EQ(keptStart.originZ, -32768 + 1300);
  EXPECT_EQ(keptStart.originX, state.document.start.originX);
}

}  // namespace
}  // namespace cme
