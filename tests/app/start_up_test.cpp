// Start-up loads the map named on the command line, or the default map;
// one that cannot be loaded ends the program as a missing default map does.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/editor_state.h"
#include "support/fake_platform.h"
#include "support/working_folder.h"
#include "world/map_file.h"
#include "world/recovery_store.h"

namespace cme {
namespace {

class StartUpTest : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    fake::Reset();
    WorkingFolderTest::SetUp();
  }
  void TearDown() override {
    WorkingFolderTest::TearDown();
    fake::Reset();
  }
};

TEST_F(StartUpTest, AMapThatCannotBeLoadedEndsStartUpNamingIt) {
  const struct {
    std::vector<const char*> args;
    const char* written;
  } cases[] = {
      {{"cubemap-editor"}, "I cannot load Mudhaven.cbm "},
      {{"cubemap-editor", "castle"}, "I cannot load castle.cbm "},
      {{"cubemap-editor", "maps/old.map"}, "I cannot load maps/old.map "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    fake::Reset();
    const auto state = std::make_unique<EditorState>();
    state->mapFile =
        ParseCommandLine(static_cast<int>(c.args.size()), c.args.data()).mapFile;
    EXPECT_EQ(RunEditor(*state), 0);
    EXPECT_EQ(fake::State().written, std::vector<std::string>{c.written});
    EXPECT_EQ(fake::State().keyWaits, 2) << "the loader's key and the message's key";
  }
}

// --recover MAP: the map's newest recovery file is opened under the map's
// name, marked unsaved (the map itself need not exist); without one the
// program ends with status 1 before any window.
TEST_F(StartUpTest, RecoverOpensTheNewestRecoveryFileUnderTheMapsName) {
  const char* args[] = {"cubemap-editor", "--recover", "castle"};
  const CommandLine command = ParseCommandLine(3, args);
  ASSERT_EQ(command.action, CommandLine::Action::Run);
  ASSERT_TRUE(command.recover);
  {
    const auto state = std::make_unique<EditorState>();
    state->mapFile = command.mapFile;
    state->recoverAtStart = true;
    int status = 0;
    EXPECT_FALSE(StartUp(*state, status));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fake::State().framesPresented, 0);
  }
  CubeMap map;
  ResizeCubeMap(map, 2, 2, 2);
  CellAt(map, 1, 1, 1).solid = 1;
  std::string error;
  const std::string recovery = RecoveryFileName(RecoveryIdentityOf("castle.cbm"), 77, 1);
  ASSERT_TRUE(SaveCubeMap(recovery, map, StartPosition{150, 150, 150, 0, 0, 0}, error));
  const auto state = std::make_unique<EditorState>();
  state->mapFile = command.mapFile;
  state->recoverAtStart = true;
  int status = 0;
  ASSERT_TRUE(StartUp(*state, status));
  EXPECT_EQ(state->document.name, "castle.cbm");
  EXPECT_EQ(state->document.map.maxX, 2);
  EXPECT_EQ(CellAt(state->document.map, 1, 1, 1).solid, 1);
  EXPECT_TRUE(HasUnsavedChanges(state->document.history));
  KeepUnsavedWorkAtExit(*state);
  EXPECT_FALSE(std::filesystem::exists(MapLockFileName(RecoveryIdentityOf("castle.cbm"))));
  EXPECT_TRUE(std::filesystem::exists(recovery)) << "no save held it";
}

// What is wrong in the key bindings file is on the overlay's notice lines
// once the editor has started: the first three lines, and how many more
// standard error has.
TEST_F(StartUpTest, KeyBindingProblemsAreOnTheOverlaysNotice) {
  CubeMap map;
  ResizeCubeMap(map, 2, 2, 2);
  std::string error;
  ASSERT_TRUE(SaveCubeMap("castle.cbm", map, StartPosition{150, 150, 150, 0, 0, 0}, error));
  const auto state = std::make_unique<EditorState>();
  state->mapFile = "castle.cbm";
  state->keyBindingNotes = {"b:1: one", "b:2: two", "b:3: three", "b:4: four", "b:5: five"};
  int status = 0;
  ASSERT_TRUE(StartUp(*state, status));
  EXPECT_EQ(state->overlayNotice, "b:1: one\nb:2: two\nb:3: three\n(2 more on standard error)");
  KeepUnsavedWorkAtExit(*state);
}

}  // namespace
}  // namespace cme
