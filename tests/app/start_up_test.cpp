// Start-up loads the map named on the command line, or the default map;
// one that cannot be loaded ends the program as a missing default map does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/editor_state.h"
#include "support/fake_platform.h"
#include "support/working_folder.h"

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

}  // namespace
}  // namespace cme
