// cbm recover run as from the command line, in a fresh working folder with a
// per-user state folder of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/map_tool.h"
#include "tool_run.h"
#include "support/working_folder.h"
#include "world/map_file.h"
#include "world/recovery_store.h"

namespace cme {
namespace {

namespace fs = std::filesystem;

using test::Cbm;
using test::ToolRun;

class RecoverTool : public test::WorkingFolderTest {};

// cbm recover: the recovery files of a map beside it and in the per-user
// folder, newest first, those newer than the map marked, and the editor
// that has it open; without a map, every one here and in the per-user folder.
TEST_F(RecoverTool, ListsWhatTheStoreHolds) {
  const std::string state = (folder_ / "state").string();
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  std::ofstream("castle.cbm") << "CBM1";
  fs::last_write_time("castle.cbm", fs::file_time_type::clock::now() - std::chrono::hours(1));
  CubeMap map;
  ResizeCubeMap(map, 1, 1, 1);
  const RecoveryIdentity castle = RecoveryIdentityOf("castle.cbm");
  const std::string store = state + "/cubemap-editor/recovery/";
  fs::create_directories(store);
  std::string error;
  ASSERT_TRUE(SaveCubeMap(RecoveryFileName(castle, 41, 1), map, StartPosition{}, error));
  ASSERT_TRUE(SaveCubeMap(store + RecoveryFileName(castle, 42, 2), map, StartPosition{}, error));
  ASSERT_TRUE(SaveCubeMap(RecoveryFileName(RecoveryIdentityOf("castle.map"), 43, 1), map,
                          StartPosition{}, error));
  std::ofstream(MapLockFileName(castle)) << LockText(LockHolder{42, "workshop"});

  const ToolRun one = Cbm({"recover", "castle.cbm"});
  EXPECT_EQ(one.status, 0) << one.err;
  const std::size_t beside = one.out.find(RecoveryFileName(castle, 41, 1));
  const std::size_t inStore = one.out.find(store + RecoveryFileName(castle, 42, 2));
  ASSERT_NE(beside, std::string::npos) << one.out;
  ASSERT_NE(inStore, std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("castle.map"), std::string::npos) << "another map's";
  EXPECT_NE(one.out.find("newer than the map"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("castle.cbm is open in process 42 on workshop"), std::string::npos)
      << one.out;

  const ToolRun all = Cbm({"recover"});
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find(RecoveryFileName(RecoveryIdentityOf("castle.map"), 43, 1)),
            std::string::npos) << all.out;
  EXPECT_NE(all.out.find(store + RecoveryFileName(castle, 42, 2)), std::string::npos) << all.out;

  const ToolRun none = Cbm({"recover", "other.cbm"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "no recovery files of other.cbm\n");
  EXPECT_EQ(Cbm({"recover", "a", "b"}).status, 2);
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace cme
