#include "app/unsaved_work.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "app/editor_state.h"
#include "platform/keys.h"
#include "support/allocation_watch.h"
#include "support/fake_platform.h"
#include "support/unprivileged.h"
#include "support/working_folder.h"
#include "edit/map_commands.h"
#include "edit/region_ops.h"
#include "world/map_file.h"
#include "world/recovery_store.h"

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

// A fresh working folder whose "state" folder is the user's state folder
// (XDG_STATE_HOME), so that nothing lands in the home folder.
class StoreFolderTest : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
    const char* old = std::getenv("XDG_STATE_HOME");
    hadStateHome_ = old != nullptr;
    oldStateHome_ = old != nullptr ? old : "";
    stateHome_ = (folder_ / "state").string();
    store_ = stateHome_ + "/cubemap-editor/recovery/";
    ::setenv("XDG_STATE_HOME", stateHome_.c_str(), 1);
  }
  void TearDown() override {
    if (hadStateHome_) {
      ::setenv("XDG_STATE_HOME", oldStateHome_.c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
    WorkingFolderTest::TearDown();
  }
  std::string stateHome_;
  std::string store_;  // the per-user recovery folder, with its separator
  std::string oldStateHome_;
  bool hadStateHome_ = false;
};

// The recovery files of `mapName` ("" for this run's new map), newest first.
std::vector<std::string> RecoveriesOf(const std::string& mapName) {
  std::vector<std::string> paths;
  for (const RecoveryFile& file : ListRecoveries(RecoveryIdentityOf(mapName))) {
    paths.push_back(file.path);
  }
  return paths;
}

// The name this run's next recovery file of `mapName` gets in `folder`
// (after `written` earlier ones of that map there).
std::string NextRecovery(const std::string& folder, const std::string& mapName, int written = 0) {
  return folder + RecoveryFileName(RecoveryIdentityOf(mapName), ::getpid(), written + 1);
}

// The editor's own steps over a 5 × 5 × 13 grid loaded from castle.cbm, in
// a fresh working folder, with the scripted platform: a wall cube at
// (2, 2, 0) and the camera in cell (2, 2, 11) looking along −z at it.
class Editing : public StoreFolderTest {
 protected:
  void SetUp() override {
    fake::Reset();
    StoreFolderTest::SetUp();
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
    StoreFolderTest::TearDown();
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

// The region keys in the frame: every one pressed within a frame in order,
// each operation one step, the notice line for what was missing (the next
// region key replaces it), the selection dropped by a new map while the
// region clipboard stays.
TEST_F(Editing, RegionKeysInTheFrameStepsNoticesAndANewMap) {
  const StartPosition start = state.document.start;
  Frame({KEY_LCTRL, KEY_F});
  EXPECT_EQ(state.notice, "Nothing selected: Ctrl+G or Ctrl+H marks a corner");
  EXPECT_EQ(state.overlayNotice, state.notice);
  EXPECT_TRUE(state.document.history.steps.empty());
  // A corner at the camera's cell replaces the message.
  Frame({KEY_RCTRL, KEY_H});
  EXPECT_EQ(state.notice, "");
  ASSERT_TRUE(state.selection.active);
  EXPECT_EQ(state.selection.box.first, (CellIndex{2, 2, 11}));
  // Insert held, then in one frame the second corner at the cube it added
  // and fill: the stroke is a step of its own, before the fill's.
  Frame({KEY_INSERT});
  ASSERT_EQ(CellAt(state.document.map, 2, 2, 1).solid, 1);
  Frame({KEY_INSERT, KEY_LCTRL, KEY_G, KEY_F});
  Frame({});
  EXPECT_EQ(state.selection.box.second, (CellIndex{2, 2, 1}));
  EXPECT_EQ(state.document.history.steps.size(), 2u);
  for (std::int64_t k = 1; k <= 11; ++k) EXPECT_EQ(+CellAt(state.document.map, 2, 2, k).solid, 1);
  EXPECT_EQ(Title(), "cubemap-editor - castle.cbm *");
  Frame({KEY_LCTRL, KEY_X});
  EXPECT_EQ(state.notice, "Cut 1 x 1 x 11 cells");
  EXPECT_EQ(state.document.history.steps.size(), 3u);
  for (std::int64_t k = 1; k <= 11; ++k) EXPECT_EQ(+CellAt(state.document.map, 2, 2, k).solid, 0);
  EXPECT_EQ(state.document.start.originZ, start.originZ);
  EXPECT_EQ(state.document.start.originX, start.originX);
  // Ctrl+U, and the next region key that needs a selection says so.
  Frame({KEY_LCTRL, KEY_U});
  EXPECT_FALSE(state.selection.active);
  EXPECT_EQ(state.notice, "") << "a region key replaces the last one's message";
  Frame({KEY_LCTRL, KEY_O});
  EXPECT_EQ(state.notice, "Nothing selected: Ctrl+G or Ctrl+H marks a corner");
  Frame({KEY_LCTRL, KEY_G});
  // A new map: the selection goes, the region clipboard stays.
  Type({{""}, {""}, {""}});
  Frame({KEY_F1});
  EXPECT_FALSE(state.selection.active);
  EXPECT_FALSE(RegionClipboardEmpty(state.regionClipboard));
  EXPECT_EQ(state.regionClipboard.sizeZ, 11);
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
    const std::vector<std::string> kept = RecoveriesOf("castle.cbm");
    EXPECT_EQ(kept.size(), c.recoveryWritten ? 1u : 0u);
    const std::string note = "Unsaved changes kept in " + NextRecovery("", "castle.cbm");
    if (c.recoveryWritten && !kept.empty()) {
      EXPECT_EQ(kept[0], NextRecovery("", "castle.cbm"));
      EXPECT_EQ(FileBytes(kept[0]), edited);
      EXPECT_EQ(fake::State().written.back(), note);
    }
    // The overlay's notice says the same at once, until the new map changes.
    EXPECT_EQ(state.notice, c.recoveryWritten ? note : "");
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
  EXPECT_EQ(RecoveriesOf("castle.cbm"), std::vector<std::string>{});
  EXPECT_EQ(fake::State().written.size(), 3u) << "the three prompts only";

  // A new map's unsaved changes are kept under the new map's name.
  InsertStroke(1);
  EXPECT_EQ(Title(), "cubemap-editor - new map *");
  const Bytes edited = Encoded(state.document.map, state.document.start);
  Type({{"castle"}});
  const std::string newMapRecovery = NextRecovery("", "");
  Frame({KEY_F2});
  EXPECT_EQ(FileBytes(newMapRecovery), edited);
  EXPECT_EQ(Title(), "cubemap-editor - castle.cbm");
  EXPECT_EQ(state.notice, "Unsaved changes kept in " + newMapRecovery);
  InsertStroke(1);
  EXPECT_EQ(state.notice, "") << "the loaded map has changes of its own";
}

TEST_F(Editing, WhenUnsavedChangesCannotBeKeptNewAndLoadKeepTheMap) {
  // Neither the map's folder nor the user's state folder can be written.
  std::ofstream("blocker") << "a file where folders would have to be";
  ::setenv("XDG_STATE_HOME", (folder_ / "blocker").c_str(), 1);
  const std::string failed = NextRecovery((folder_ / "blocker").string() +
                                              "/cubemap-editor/recovery/",
                                          "missing-folder/castle.cbm");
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
    EXPECT_EQ(fake::State().written.back(), "Could not save " + failed + ": Not a directory");
    EXPECT_EQ(fake::State().keyWaits, 1) << "reported like a failed save";
    EXPECT_EQ(Encoded(state.document.map, state.document.start), edited) << "the map stays";
    EXPECT_EQ(state.document.history.steps.size(), 1u);
    EXPECT_TRUE(HasUnsavedChanges(state.document.history));
  }
}

// A save removes this run's recovery files whose states the saved map went
// through, and nothing else: not another run's, not an autosave of work
// that was undone before the save.
TEST_F(Editing, ASaveRemovesOnlyThisRunsRecoveryFilesThatItHolds) {
  InsertStroke(2);
  KeepTrackOfUnsavedWork(state, 100);
  KeepTrackOfUnsavedWork(state, 160);  // an autosave of castle.cbm's changes
  WaitForAutosave(state.autosaver);
  const std::vector<std::string> autosaved = RecoveriesOf("castle.cbm");
  ASSERT_EQ(autosaved.size(), 1u);
  std::string error;
  const std::string otherRuns = RecoveryFileName(RecoveryIdentityOf("saved.cbm"), 999999, 7);
  ASSERT_TRUE(SaveCubeMap(otherRuns, state.document.map, StartPosition{}, error));
  Type({{"saved"}});
  Frame({KEY_F3});
  EXPECT_FALSE(FileExists(autosaved[0])) << "the save holds everything in it";
  EXPECT_TRUE(FileExists(otherRuns)) << "another run's work";
  EXPECT_TRUE(FileExists("saved.cbm"));

  // An autosave of edits that were then undone holds work the save lacks.
  InsertStroke(1, 200);
  KeepTrackOfUnsavedWork(state, 300);
  WaitForAutosave(state.autosaver);
  std::vector<std::string> now = RecoveriesOf("saved.cbm");
  ASSERT_EQ(now.size(), 2u);
  const std::string undoneWork = now[0];
  Frame({KEY_LCTRL, KEY_Z});
  InsertStroke(2, 301);
  Type({{"saved"}});
  Frame({KEY_F3}, 302);
  ASSERT_FALSE(HasUnsavedChanges(state.document.history));
  EXPECT_TRUE(FileExists(undoneWork));
  EXPECT_TRUE(FileExists(otherRuns));

  // Saved under the name of a recovery file the autosave wrote: the save
  // stays.
  InsertStroke(1, 400);
  KeepTrackOfUnsavedWork(state, 500);
  WaitForAutosave(state.autosaver);
  now = RecoveriesOf("saved.cbm");
  ASSERT_EQ(now.size(), 3u);
  const std::string newest = now[0];
  Type({{newest}});
  Frame({KEY_F3});
  EXPECT_EQ(FileBytes(newest), Encoded(state.document.map, state.document.start));
  EXPECT_EQ(Title(), "cubemap-editor - " + newest);
}

// Each autosave writes a new generation; a run keeps its newest three of a
// map and never counts or removes another run's.
TEST_F(Editing, AutosaveWritesANewGenerationAtMostOncePerIntervalAndKeepsThree) {
  std::string error;
  const std::string otherRuns = RecoveryFileName(RecoveryIdentityOf("castle.cbm"), 999999, 1);
  ASSERT_TRUE(SaveCubeMap(otherRuns, state.document.map, StartPosition{}, error));
  InsertStroke(3, 100);
  Frame({}, 159);
  EXPECT_EQ(RecoveriesOf("castle.cbm"), std::vector<std::string>{otherRuns});
  Frame({}, 160);
  WaitForAutosave(state.autosaver);
  std::vector<std::string> files = RecoveriesOf("castle.cbm");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], NextRecovery("", "castle.cbm", 1)) << "numbered after the other run's";
  EXPECT_EQ(FileBytes(files[0]), Encoded(state.document.map, state.document.start));
  const Bytes first = FileBytes(files[0]);
  InsertStroke(1, 170);
  Frame({}, 219);
  WaitForAutosave(state.autosaver);
  EXPECT_EQ(RecoveriesOf("castle.cbm").size(), 2u);
  Frame({}, 220);
  WaitForAutosave(state.autosaver);
  files = RecoveriesOf("castle.cbm");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(FileBytes(files[0]), Encoded(state.document.map, state.document.start));
  EXPECT_EQ(FileBytes(files[1]), first);
  std::vector<Bytes> written = {first, FileBytes(files[0])};
  for (int n = 0; n < 3; ++n) {
    InsertStroke(1, 300 + 100 * n);
    Frame({}, 361 + 100 * n);
    WaitForAutosave(state.autosaver);
    written.push_back(Encoded(state.document.map, state.document.start));
  }
  files = RecoveriesOf("castle.cbm");
  ASSERT_EQ(files.size(), 4u) << "three of this run's and the other run's";
  EXPECT_EQ(FileBytes(files[0]), written[4]);
  EXPECT_EQ(FileBytes(files[1]), written[3]);
  EXPECT_EQ(FileBytes(files[2]), written[2]);
  EXPECT_EQ(files[3], otherRuns);
}

TEST_F(Editing, AFailedAutosaveIsReportedOnTheWindowAndEditingGoesOn) {
  std::ofstream("blocker") << "a file where folders would have to be";
  ::setenv("XDG_STATE_HOME", (folder_ / "blocker").c_str(), 1);
  AdoptMapName(state, "missing-folder/castle.cbm");
  const std::string line =
      "Could not save " +
      NextRecovery((folder_ / "blocker").string() + "/cubemap-editor/recovery/",
                   "missing-folder/castle.cbm") +
      ": Not a directory";
  InsertStroke(1, 0);
  Frame({}, 60);
  WaitForAutosave(state.autosaver);
  Frame({}, 61);
  ASSERT_FALSE(fake::State().written.empty());
  EXPECT_EQ(fake::State().written.back(), line);
  EXPECT_EQ(state.notice, line) << "the overlay says it at once";
  EXPECT_EQ(fake::State().keyWaits, 0) << "no frame waits";
  {
    std::lock_guard<std::mutex> held(state.autosaver.lock);
    EXPECT_TRUE(state.autosaver.ledger.empty()) << "a failed job wrote nothing of this run's";
  }
}

TEST_F(Editing, AFrameWithoutKeysAllocatesNothingEvenWhenAnAutosaveStarts) {
  InsertStroke(4, 0);  // the stroke closes in the frame after the last Insert
  test::StartWatchingAllocations();
  Frame({}, 30);
  Frame({}, 60);  // the autosave starts here
  Frame({}, 61);
  WaitForAutosave(state.autosaver);
  Frame({}, 62);  // its outcome is taken
  const test::AllocationsSeen seen = test::StopWatchingAllocations();
  EXPECT_EQ(RecoveriesOf("castle.cbm").size(), 1u) << "the autosave did start";
  EXPECT_EQ(seen.count, 0u) << "largest " << seen.largest;
}

TEST_F(Editing, AtExitUnsavedChangesGoToTheRecoveryFile) {
  enum Where { NOWHERE, BESIDE, STORE };
  const struct Case {
    const char* what;
    const char* mapName;
    int strokes;
    bool undoAll;
    bool strokeOpen;  // Insert still held in the last frame
    Where where;
  } cases[] = {
      {"no edits", "castle.cbm", 0, false, false, NOWHERE},
      {"edits", "castle.cbm", 2, false, false, BESIDE},
      {"edits undone", "castle.cbm", 2, true, false, NOWHERE},
      {"a stroke still under way", "castle.cbm", 0, false, true, BESIDE},
      {"a new map", "", 1, false, false, BESIDE},
      {"a folder that is gone", "missing-folder/castle.cbm", 1, false, false, STORE},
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
    std::vector<std::string> left;
    for (const std::string& folder : {std::string("./"), store_}) {
      if (!std::filesystem::is_directory(folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "castle.cbm" && name != "state") left.push_back(folder + name);
      }
    }
    if (c.where == NOWHERE) {
      EXPECT_EQ(state.exitNote, "");
      EXPECT_EQ(left, std::vector<std::string>{});
    } else {
      const std::string file = NextRecovery(c.where == STORE ? store_ : "", c.mapName);
      EXPECT_EQ(state.exitNote, "Unsaved changes kept in " + file);
      ASSERT_EQ(left.size(), 1u) << "the lock is gone, one recovery file is there";
      EXPECT_EQ(FileBytes(file), now);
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
  const std::string file = NextRecovery("", "castle.cbm");
  EXPECT_EQ(state.exitNote,
            "Unsaved changes kept in " + file + " (its start position brought into the "
            "file's range)");
  CubeMap kept;
  StartPosition keptStart;
  ASSERT_EQ(ReadMapFile(file, kept, keptStart), MapFileStatus::Ok);
  EXPECT_EQ(kept.cells.size(), state.document.map.cells.size());
  EXPECT_EQ(std::memcmp(kept.cells.data(), state.document.map.cells.data(),
                        state.document.map.cells.size() * sizeof(CubeCell)), 0);
  EXPECT_EQ(keptStart.originZ, -32768 + 1300);
  EXPECT_EQ(keptStart.originX, state.document.start.originX);
}

// ---- Recovery files that never destroy work -------------------------------

// The folder's files that are not among `maps`: the recovery files and
// whatever else the editor left.
std::vector<std::string> OtherFiles(const std::string& folder, const std::vector<std::string>& maps) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(maps.begin(), maps.end(), name) == maps.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file an exit note names: "Unsaved changes kept in NAME".
std::string KeptIn(const std::string& note) {
  const std::string lead = "Unsaved changes kept in ";
  if (note.rfind(lead, 0) != 0) return std::string();
  return note.substr(lead.size());
}

// One run of the editor on `mapName` in the working folder: edits, and
// (unless `crash`) the end of the program; gives the map's bytes as edited.
struct EditorRun {
  EditorState state;
  explicit EditorRun(const std::string& mapName) {
    fake::Reset();
    FillTrigTables(state.trig);
    CubeMap map;
    StartPosition start;
    if (ReadMapFile(mapName, map, start) == MapFileStatus::Ok) {
      state.document.map = map;
      state.document.start = start;
    } else {
      ResizeCubeMap(state.document.map, 4, 4, 12);
      CellAt(state.document.map, 2, 2, 0).solid = 1;
      state.document.start = StartPosition{250, 250, 1150, 0, 0, 0};
    }
    state.camera.x = state.camera.y = 250;
    state.camera.z = 1150;
    BeginEditing(state, mapName);
  }
  ~EditorRun() { StopAutosaver(state.autosaver); }
  void Frame(const KeySet& keys, double now = 0) {
    ReleaseAllKeys(Keyboard());
    for (PhysicalKey key : keys) NoteKeyDown(Keyboard(), key, false);
    RunMapCommands(state);
    RunEditCommands(state);
    KeepTrackOfUnsavedWork(state, now);
    ReleaseAllKeys(Keyboard());
  }
  void Stroke(PhysicalKey key, int frames, double now = 0) {
    for (int f = 0; f < frames; ++f) Frame({key}, now);
    Frame({}, now);
  }
};

class Recovery : public StoreFolderTest {
 protected:
  void SetUp() override {
    StoreFolderTest::SetUp();
    CubeMap map;
    ResizeCubeMap(map, 4, 4, 12);
    CellAt(map, 2, 2, 0).solid = 1;
    std::string error;
    ASSERT_TRUE(SaveCubeMap("castle.cbm", map, StartPosition{250, 250, 1150, 0, 0, 0}, error));
  }
  void TearDown() override {
    StoreFolderTest::TearDown();
    fake::Reset();
  }
};

// A run that was killed after its autosave left a recovery file; the next
// run on the same map is told at once, and its own save does not remove the
// earlier run's work.
TEST_F(Recovery, AnEarlierRunsRecoveryIsToldAtStartAndOutlivesThisRunsSave) {
  Bytes crashed;
  std::vector<std::string> left;
  {
    EditorRun first("castle.cbm");
    first.Stroke(KEY_INSERT, 3, 0);
    first.Frame({}, 100);  // the autosave starts
    WaitForAutosave(first.state.autosaver);
    crashed = Encoded(first.state.document.map, first.state.document.start);
    left = OtherFiles(".", {"castle.cbm", "state"});
    // Killed here: no end of the program runs.
  }
  std::vector<std::string> recoveries;
  for (const std::string& name : left) {
    if (FileBytes(name) == crashed) recoveries.push_back(name);
  }
  ASSERT_EQ(recoveries.size(), 1u) << "the autosave wrote the edited map beside it";
  // Its time is later than the map's.
  const auto later = std::filesystem::last_write_time("castle.cbm") + std::chrono::seconds(2);
  std::filesystem::last_write_time(recoveries[0], later);

  EditorRun second("castle.cbm");
  EXPECT_NE(second.state.overlayNotice.find("Recovery"), std::string::npos)
      << "the start says that a recovery file exists: " << second.state.overlayNotice;
  second.Stroke(KEY_DELETE, 1, 0);
  second.Frame({}, 100);
  WaitForAutosave(second.state.autosaver);
  fake::State().typedLines.push_back({"castle"});
  second.Frame({KEY_F3}, 101);
  ASSERT_FALSE(HasUnsavedChanges(second.state.document.history));
  EXPECT_EQ(FileBytes(recoveries[0]), crashed) << "the earlier run's work is still there";
  // This run's own autosave is held by the save and went.
  std::vector<std::string> now = OtherFiles(".", {"castle.cbm", "state"});
  for (const std::string& name : now) {
    // The lock is this run's: the map is open.
    if (name != recoveries[0] && name != MapLockFileName(RecoveryIdentityOf("castle.cbm"))) {
      ADD_FAILURE() << name << " left by this run's autosave";
    }
  }
}

// Maps whose names share a stem, a user's own map named like a recovery
// file, and the new maps of two runs: every run's work lands in a file of
// its own and no map is touched.
TEST_F(Recovery, MapsSharingAStemAndNewMapsOfTwoRunsGetRecoveryFilesOfTheirOwn) {
  std::string error;
  std::vector<std::string> maps = {"castle.cbm", "castle.map", "castle.", "castle.unsaved.cbm",
                                   "state"};
  Bytes original = FileBytes("castle.cbm");
  for (const char* other : {"castle.map", "castle.", "castle.unsaved.cbm"}) {
    ASSERT_TRUE(std::filesystem::copy_file("castle.cbm", other));
  }
  std::vector<std::pair<std::string, Bytes>> kept;  // file, bytes it must hold
  const std::vector<std::string> runs = {"castle.cbm", "castle.map", "castle.", "", ""};
  int strokes = 1;
  for (const std::string& mapName : runs) {
    SCOPED_TRACE("map '" + mapName + "'");
    EditorRun run(mapName);
    run.Stroke(KEY_INSERT, strokes++, 0);
    const Bytes edited = Encoded(run.state.document.map, run.state.document.start);
    KeepUnsavedWorkAtExit(run.state);
    const std::string file = KeptIn(run.state.exitNote);
    ASSERT_FALSE(file.empty()) << run.state.exitNote;
    kept.emplace_back(file, edited);
  }
  for (const auto& [file, bytes] : kept) EXPECT_EQ(FileBytes(file), bytes) << file;
  for (std::size_t a = 0; a < kept.size(); ++a) {
    for (std::size_t b = a + 1; b < kept.size(); ++b) EXPECT_NE(kept[a].first, kept[b].first);
  }
  for (const char* name : {"castle.cbm", "castle.map", "castle.", "castle.unsaved.cbm"}) {
    EXPECT_EQ(FileBytes(name), original) << name << " is a map of the user's";
  }
  // A save of one of them removes none of the others' work.
  EditorRun saver("castle.map");
  saver.Stroke(KEY_DELETE, 1, 0);
  fake::State().typedLines.push_back({"castle.map"});
  saver.Frame({KEY_F3});
  for (const auto& [file, bytes] : kept) EXPECT_EQ(FileBytes(file), bytes) << file;
}

using test::CANNOT_DROP_RIGHTS;
using test::ResultUnprivileged;

// The map's folder cannot be written (an installed demo map, a read-only
// share): autosaves and the end of the program keep the work in the user's
// own state folder.
TEST_F(Recovery, AMapInAFolderThatCannotBeWrittenKeepsItsWorkInTheUsersStateFolder) {
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod("castle.cbm", 0444), 0);
  std::filesystem::create_directory(stateHome_);
  ASSERT_EQ(::chmod(stateHome_.c_str(), 0777), 0);
  const std::string store = stateHome_ + "/cubemap-editor/recovery/";
  enum : int { KEPT, AUTOSAVE_LOST, EXIT_LOST, NOT_IN_STORE, FOLDER_WRITABLE };
  const int result = ResultUnprivileged([&] {
    if (::access(".", W_OK) == 0) return int{FOLDER_WRITABLE};
    EditorRun run("castle.cbm");
    run.Stroke(KEY_INSERT, 2, 0);
    run.Frame({}, 100);
    WaitForAutosave(run.state.autosaver);
    bool failed = false;
    std::string error;
    std::string name;
    if (TakeAutosaveOutcome(run.state.autosaver, failed, name, error) && failed) {
      return int{AUTOSAVE_LOST};
    }
    if (!std::filesystem::exists(store) || std::filesystem::is_empty(store)) {
      return int{AUTOSAVE_LOST};
    }
    run.Stroke(KEY_INSERT, 1, 100);
    const Bytes edited = Encoded(run.state.document.map, run.state.document.start);
    KeepUnsavedWorkAtExit(run.state);
    const std::string file = KeptIn(run.state.exitNote);
    if (file.empty()) return int{EXIT_LOST};
    if (file.rfind(store, 0) != 0) return int{NOT_IN_STORE};
    return FileBytes(file) == edited ? int{KEPT} : int{EXIT_LOST};
  });
  if (result == CANNOT_DROP_RIGHTS || result == FOLDER_WRITABLE) {
    GTEST_SKIP() << "no user here who cannot write the folder";
  }
  EXPECT_EQ(result, KEPT);
  ::chmod("castle.cbm", 0644);
}

// An autosave that fails is told on the overlay's notice line with the
// name of the file that job wrote, also when the map got another name
// before its outcome came; editing goes on.
TEST_F(Recovery, AFailedAutosaveIsToldOnTheNoticeLineWithItsOwnFile) {
  // Neither the map's folder nor the user's state folder can be made.
  std::ofstream("blocker") << "a file where folders would have to be";
  ::setenv("XDG_STATE_HOME", (folder_ / "blocker").c_str(), 1);
  EditorRun run("missing-folder/castle.cbm");
  run.Stroke(KEY_INSERT, 1, 0);
  run.Frame({}, 100);  // the autosave starts and fails
  WaitForAutosave(run.state.autosaver);
  fake::State().typedLines.push_back({"saved"});
  run.Frame({KEY_F3}, 101);  // the map is saved as saved.cbm before the outcome is taken
  const std::string& notice = run.state.notice;
  EXPECT_EQ(notice.rfind("Could not save ", 0), 0u) << notice;
  EXPECT_NE(notice.find("castle"), std::string::npos) << notice;
  EXPECT_EQ(notice.find("saved"), std::string::npos) << "names the job's file: " << notice;
  EXPECT_EQ(fake::State().keyWaits, 0) << "no frame waits";
  run.Stroke(KEY_INSERT, 1, 102);
  EXPECT_TRUE(HasUnsavedChanges(run.state.document.history)) << "editing goes on";
}

// The autosave's copy is made while a key is pressed; memory that cannot
// hold it is told and editing goes on.
TEST_F(Recovery, AnAutosaveCopyTheMemoryCannotHoldIsToldAndEditingGoesOn) {
  EditorRun run("castle.cbm");
  const std::size_t gridBytes = run.state.document.map.cells.size() * sizeof(CubeCell);
  test::RefuseAllocationsFrom(gridBytes);
  run.Stroke(KEY_INSERT, 2, 0);
  run.Frame({}, 100);
  test::StopRefusingAllocations();
  EXPECT_NE(run.state.notice.find("not enough memory"), std::string::npos) << run.state.notice;
  EXPECT_TRUE(HasUnsavedChanges(run.state.document.history)) << "the edit was made";
  // With memory again, the next autosave writes the map.
  run.Stroke(KEY_INSERT, 1, 100);
  run.Frame({}, 200);
  WaitForAutosave(run.state.autosaver);
  bool found = false;
  for (const std::string& name : OtherFiles(".", {"castle.cbm", "state"})) {
    found = found || FileBytes(name) == Encoded(run.state.document.map, run.state.document.start);
  }
  EXPECT_TRUE(found);
}

// A map of several slices is copied for its autosave over several frames.
// Whatever is edited meanwhile (cells in slices copied and not yet copied,
// the start position, an undo and a redo) stays out of the file: it holds
// the map as it was in the frame the autosave began, whole. A load (F2)
// while the copy is under way finishes it first.
TEST_F(Recovery, EditsWhileAnAutosaveCopiesTheMapStayOutOfItsFile) {
  CubeMap map;
  ASSERT_TRUE(ResizeCubeMap(map, 63, 31, 127));  // 262,144 cells: four slices
  for (std::size_t n = 0; n < map.cells.size(); n += 7) MakeCellSolid(map.cells[n], n % 25);
  std::string error;
  ASSERT_TRUE(SaveCubeMap("large.cbm", map, StartPosition{250, 250, 1150, 0, 0, 0}, error));
  const std::size_t SLICE = SNAPSHOT_SLICE_CELLS;
  for (const bool loadMeanwhile : {false, true}) {
    SCOPED_TRACE(loadMeanwhile ? "F2 while it copies" : "frames until it is copied");
    EditorRun run("large.cbm");
    MapDocument& document = run.state.document;
    ASSERT_EQ(document.map.cells.size(), 4 * SLICE);
    auto change = [&](std::size_t record, std::uint16_t texture) {
      BeginTransaction(document);
      MapTransaction transaction(document);
      const std::int64_t column = document.map.maxZ + 1, plane = column * (document.map.maxY + 1);
      const auto r = static_cast<std::int64_t>(record);
      MakeCellSolid(ChangeCell(transaction, r / plane, r % plane / column, r % column), texture);
      ChangeStart(transaction, StartPosition{texture, 0, 0, 0, 0, 0});
      CommitTransaction(document);
    };
    change(5, 1);
    run.Frame({}, 100);  // the interval begins
    change(3 * SLICE + 5, 2);
    const Bytes atBeginning = Encoded(document.map, document.start);
    run.Frame({}, 160);  // the autosave begins: slice 0 copied
    ASSERT_TRUE(run.state.autosaver.copying) << "the copy takes more than one frame";
    change(2 * SLICE + 9, 3);  // slice 2, not copied yet
    change(6, 4);              // slice 0, copied
    run.Frame({}, 161);        // slice 1 copied
    change(SLICE + 5, 5);
    change(2 * SLICE + 10, 6);  // slice 3 is left to copy
    if (loadMeanwhile) {
      ASSERT_TRUE(run.state.autosaver.copying);
      fake::State().typedLines.push_back({"castle"});
      run.Frame({KEY_F2}, 162);
      EXPECT_EQ(document.name, "castle.cbm") << "loaded";
    } else {
      // Undo finishes the copy first: the fifth undo writes slice 3, which
      // no frame has copied yet.
      for (int step = 0; step < 5; ++step) {
        ASSERT_TRUE(UndoChange(document));
        EXPECT_FALSE(SnapshotUnderWay(run.state.autosaver.snapshot)) << "copied whole";
      }
      for (int step = 0; step < 5; ++step) ASSERT_TRUE(RedoChange(document));
      run.Frame({KEY_LCTRL, KEY_Z}, 162);
      run.Frame({KEY_LCTRL, KEY_Y}, 163);
      change(2 * SLICE + 11, 7);
      for (int frame = 0; frame < 4; ++frame) run.Frame({}, 164);
    }
    WaitForAutosave(run.state.autosaver);
    const std::vector<std::string> files = RecoveriesOf("large.cbm");
    ASSERT_EQ(files.size(), loadMeanwhile ? 2u : 1u) << "with F2, the map as it was is kept too";
    const std::string autosaved = NextRecovery("", "large.cbm");  // the first written
    EXPECT_EQ(FileBytes(autosaved), atBeginning);
    CubeMap kept;
    StartPosition keptStart;
    ASSERT_EQ(ReadMapFile(autosaved, kept, keptStart), MapFileStatus::Ok) << "whole";
    EXPECT_EQ(keptStart.originX, 2);
    for (const std::string& file : files) std::filesystem::remove(file);
  }
}

// A region operation while the autosave's copy is under way (a box across
// slices copied and not yet copied) stays out of the file as well.
TEST_F(Recovery, ARegionOperationWhileAnAutosaveCopiesStaysOutOfItsFile) {
  CubeMap map;
  ASSERT_TRUE(ResizeCubeMap(map, 63, 31, 127));  // four slices
  std::string error;
  ASSERT_TRUE(SaveCubeMap("large.cbm", map, StartPosition{250, 250, 1150, 0, 0, 0}, error));
  EditorRun run("large.cbm");
  MapDocument& document = run.state.document;
  BeginTransaction(document);
  MapTransaction transaction(document);
  MakeCellSolid(ChangeCell(transaction, 0, 0, 5), 3);
  CommitTransaction(document);
  run.Frame({}, 100);  // the interval begins
  const Bytes atBeginning = Encoded(document.map, document.start);
  run.Frame({}, 160);  // the autosave begins: slice 0 copied
  ASSERT_TRUE(run.state.autosaver.copying);
  const CellBox box{{0, 0, 0}, {63, 31, 127}};
  ASSERT_TRUE(FillRegion(document, box, FaceClipboard{9, 2, 2}).changed);
  EXPECT_FALSE(SnapshotUnderWay(run.state.autosaver.snapshot)) << "copied whole first";
  for (int frame = 0; frame < 4; ++frame) run.Frame({}, 161);
  WaitForAutosave(run.state.autosaver);
  const std::vector<std::string> files = RecoveriesOf("large.cbm");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(FileBytes(NextRecovery("", "large.cbm")), atBeginning);
  for (const std::string& file : files) std::filesystem::remove(file);
}

// Memory that runs out while edit keys are held (the history's records of a
// stroke) makes no change it cannot record: the overlay says so, and undo
// still gives back the map as loaded.
TEST_F(Recovery, EditsTheHistoryCannotRecordAreNotMadeAndTold) {
  EditorRun run("castle.cbm");
  const Bytes loaded = Encoded(run.state.document.map, run.state.document.start);
  // The edit steps of three frames (Insert held twice, then let go) with no
  // memory to be had.
  for (const bool held : {true, true, false}) {
    ReleaseAllKeys(Keyboard());
    if (held) NoteKeyDown(Keyboard(), KEY_INSERT, false);
    test::RefuseAllocationsFrom(1);
    RunMapCommands(run.state);
    RunEditCommands(run.state);
    test::StopRefusingAllocations();
  }
  ReleaseAllKeys(Keyboard());
  EXPECT_EQ(run.state.notice, "Not enough memory: the last command or edit was not made");
  run.Stroke(KEY_INSERT, 3, 1);
  EXPECT_TRUE(HasUnsavedChanges(run.state.document.history));
  for (int n = 0; n < 4; ++n) run.Frame({KEY_LCTRL, KEY_Z}, 2);
  EXPECT_EQ(Encoded(run.state.document.map, run.state.document.start), loaded) << "every change was recorded";
  EXPECT_FALSE(HasUnsavedChanges(run.state.document.history));
}

// The tell names only recovery files newer than the map; F5 opens the
// newest (the map keeps its name and is marked unsaved) and the file stays
// until a save holds it; Shift+F5 discards what was told; both once per
// press.
TEST_F(Recovery, F5OpensTheToldRecoveryAndShiftF5DiscardsIt) {
  const RecoveryIdentity castle = RecoveryIdentityOf("castle.cbm");
  CubeMap kept;
  StartPosition keptStart{250, 250, 1150, 0, 0, 0};
  ResizeCubeMap(kept, 4, 4, 12);
  CellAt(kept, 1, 1, 1).solid = 1;
  std::string error;
  const std::string older = RecoveryFileName(castle, 999998, 1);
  const std::string newer = RecoveryFileName(castle, 999999, 2);
  ASSERT_TRUE(SaveCubeMap(older, kept, keptStart, error));
  ASSERT_TRUE(SaveCubeMap(newer, kept, keptStart, error));
  const auto mapTime = std::filesystem::last_write_time("castle.cbm");
  std::filesystem::last_write_time(older, mapTime - std::chrono::seconds(60));
  std::filesystem::last_write_time(newer, mapTime + std::chrono::seconds(60));
  const Bytes recovered = FileBytes(newer);
  {
    EditorRun run("castle.cbm");
    ASSERT_EQ(run.state.told.size(), 1u) << "only the file newer than the map";
    EXPECT_EQ(run.state.told[0].path, newer);
    EXPECT_NE(run.state.overlayNotice.find("beside the map\nF5 opens it, Shift+F5 discards it"),
              std::string::npos) << run.state.overlayNotice;
    run.Frame({KEY_F5});
    EXPECT_EQ(Encoded(run.state.document.map, run.state.document.start), recovered);
    EXPECT_EQ(run.state.document.name, "castle.cbm");
    EXPECT_TRUE(HasUnsavedChanges(run.state.document.history));
    EXPECT_EQ(fake::State().titles.back(), "cubemap-editor - castle.cbm *");
    EXPECT_EQ(run.state.overlayNotice, "") << "acted on";
    EXPECT_TRUE(FileExists(newer)) << "opened, not yet saved";
    fake::State().typedLines.push_back({"castle"});
    run.Frame({KEY_F3});
    EXPECT_EQ(FileBytes("castle.cbm"), recovered);
    EXPECT_FALSE(FileExists(newer)) << "the save holds it";
    EXPECT_TRUE(FileExists(older)) << "never told, never touched";
    KeepUnsavedWorkAtExit(run.state);
  }
  // Shift+F5: what was told goes, once per press.
  ASSERT_TRUE(SaveCubeMap(newer, kept, keptStart, error));
  std::filesystem::last_write_time(newer, std::filesystem::last_write_time("castle.cbm") +
                                              std::chrono::seconds(60));
  EditorRun run("castle.cbm");
  ASSERT_EQ(run.state.told.size(), 1u);
  const Bytes loaded = Encoded(run.state.document.map, run.state.document.start);
  run.Frame({KEY_LSHIFT, KEY_F5});
  EXPECT_FALSE(FileExists(newer));
  EXPECT_TRUE(FileExists(older));
  EXPECT_EQ(Encoded(run.state.document.map, run.state.document.start), loaded) << "the map stays";
  EXPECT_FALSE(HasUnsavedChanges(run.state.document.history));
  EXPECT_EQ(run.state.notice, "Recovery file discarded");
  run.Frame({KEY_F5});
  EXPECT_EQ(Encoded(run.state.document.map, run.state.document.start), loaded) << "nothing told any more";
}

}  // namespace
}  // namespace cme
