// A termination request that arrives while the editor starts ends the start
// before the textures and the map are loaded: nothing is taken (no map
// lock), nothing is kept, and the program can end at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/editor_state.h"
#include "platform/terminal.h"
#include "support/fake_platform.h"
#include "support/working_folder.h"
#include "world/map_file.h"
#include "world/recovery_store.h"

namespace cme {
namespace {

class StartUpEndRequest : public test::WorkingFolderTest {};

// Runs in a child: the request stays noted for the rest of the process.
// The exit code names the first expectation that failed (0: none).
int StartAfterRequest(int signalNumber, bool requested) {
  fake::Reset();
  DeferTerminatingSignals();
  if (requested) ::raise(signalNumber);
  const auto state = std::make_unique<EditorState>();
  state->mapFile = "castle.cbm";
  int status = 7;
  const bool started = StartUp(*state, status);
  const bool locked = std::filesystem::exists(MapLockFileName(RecoveryIdentityOf("castle.cbm")));
  if (!requested) return started && locked && state->document.name == "castle.cbm" ? 0 : 10;
  if (started) return 1;
  if (status != 0) return 2;
  if (locked) return 3;
  if (!state->document.name.empty()) return 4;
  for (const std::uint32_t name : state->textures.names) {
    if (name != 0) return 5;
  }
  if (!fake::State().written.empty()) return 6;
  return 0;
}

TEST_F(StartUpEndRequest, ATerminationRequestDuringStartUpEndsItBeforeAnythingIsLoaded) {
  CubeMap map;
  ResizeCubeMap(map, 2, 2, 2);
  std::string error;
  ASSERT_TRUE(SaveCubeMap("castle.cbm", map, StartPosition{150, 150, 150, 0, 0, 0}, error));
  const struct {
    int signalNumber;
    bool requested;
  } cases[] = {{SIGTERM, true}, {SIGINT, true}, {SIGHUP, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested ? ::strsignal(c.signalNumber) : "no request: the map is opened");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(StartAfterRequest(c.signalNumber, c.requested));
    int waitStatus = 0;
    ASSERT_EQ(::waitpid(child, &waitStatus, 0), child);
    ASSERT_TRUE(WIFEXITED(waitStatus)) << "wait status " << waitStatus;
    EXPECT_EQ(WEXITSTATUS(waitStatus), 0);
  }
}

}  // namespace
}  // namespace cme
