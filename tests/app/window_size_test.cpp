// The editor follows its window's size: the pointer's rest (mouse look's
// centre) is the centre of the window as it opened and as it is now, a
// change of size turns nothing, and F11 switches full screen once per press.
#include <gtest/gtest.h>

#include <memory>

#include "app/editor_state.h"
#include "camera/camera.h"
#include "support/fake_platform.h"
#include "support/working_folder.h"
#include "world/map_file.h"

namespace cme {
namespace {

class WindowSizeTest : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    fake::Reset();
    WorkingFolderTest::SetUp();
    ReleaseAllKeys(Keyboard());
  }
  void TearDown() override {
    ReleaseAllKeys(Keyboard());
    WorkingFolderTest::TearDown();
    fake::Reset();
  }

  // A started editor on a map of its own, in a window of this size.
  std::unique_ptr<EditorState> Started(WindowMetrics window) {
    CubeMap map;
    ResizeCubeMap(map, 4, 4, 4);
    std::string error;
    EXPECT_TRUE(SaveCubeMap("Mudhaven.cbm", map, StartPosition{250, 250, 250, 0, 0, 0}, error));
    fake::State().window = window;
    auto state = std::make_unique<EditorState>();
    int status = 0;
    EXPECT_TRUE(StartUp(*state, status));
    return state;
  }
};

TEST_F(WindowSizeTest, ThePointerRestsAtTheCentreOfTheWindowAsItOpened) {
  const struct {
    WindowMetrics window;
    std::int64_t x, y;
  } cases[] = {
      {{1024, 768, 1024, 768, 1}, 511, 383},  // an ordinary screen
      {{960, 720, 960, 720, 1}, 479, 359},    // a 1280 × 720 screen
      {{2048, 1536, 2048, 1536, 2}, 1023, 767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window.width);
    fake::Reset();
    const auto state = Started(c.window);
    EXPECT_EQ(state->windowCentre.x, c.x);
    EXPECT_EQ(state->windowCentre.y, c.y);
    ASSERT_FALSE(fake::State().placements.empty());
    const fake::PointerPlacement& last = fake::State().placements.back();
    EXPECT_EQ(last.x, c.x);
    EXPECT_EQ(last.y, c.y);
    EXPECT_EQ(last.confinement, 1);
    EXPECT_EQ(state->viewport, (Viewport{0, 0, c.window.pixelWidth, c.window.pixelHeight}));
  }
}

TEST_F(WindowSizeTest, AResizedWindowMovesTheCentreAndTurnsNothing) {
  const auto state = Started({1024, 768, 1024, 768, 1});
  // Mouse look has settled: the pointer rests at the centre.
  state->mouse.lastX = state->mouse.pointerX = 511;
  state->mouse.lastY = state->mouse.pointerY = 383;
  fake::State().pointer = PointerReading{511, 383, 0, 0, 1};
  fake::State().placements.clear();

  FollowWindowSize(*state);
  EXPECT_TRUE(fake::State().placements.empty()) << "same size: the pointer is left alone";

  fake::State().window = WindowMetrics{1600, 1000, 1600, 1000, 1};
  FollowWindowSize(*state);
  EXPECT_EQ(state->windowCentre.x, 799);
  EXPECT_EQ(state->windowCentre.y, 499);
  EXPECT_EQ(state->viewport, (Viewport{0, 0, 1600, 1000}));
  ASSERT_EQ(fake::State().placements.size(), 1u);
  EXPECT_EQ(fake::State().placements[0].x, 799);
  EXPECT_EQ(fake::State().placements[0].y, 499);
  EXPECT_EQ(fake::State().placements[0].confinement, -1) << "confinement stays as it is";

  // The next frame's mouse look reads the pointer at the new centre: no turn.
  Camera before = state->camera;
  applyCameraInput(state->camera, state->mouse, state->trig, state->windowCentre);
  EXPECT_EQ(state->mouse.turnX, 0);
  EXPECT_EQ(state->mouse.turnY, 0);
  EXPECT_EQ(state->camera.panVelocity, before.panVelocity);
  EXPECT_EQ(state->camera.tiltVelocity, before.tiltVelocity);

  // A move away from the new centre turns as before.
  fake::State().pointer.x = 820;
  applyCameraInput(state->camera, state->mouse, state->trig, state->windowCentre);
  EXPECT_EQ(state->mouse.turnX, -1);

  // A drawable of other pixels than the window's units (a window system
  // that scales by itself): the viewport follows the pixels, the centre the
  // units.
  fake::State().window = WindowMetrics{800, 600, 1600, 1200, 2};
  FollowWindowSize(*state);
  EXPECT_EQ(state->viewport, (Viewport{0, 0, 1600, 1200}));
  EXPECT_EQ(state->windowCentre.x, 399);
  EXPECT_EQ(state->windowCentre.y, 299);
}

TEST_F(WindowSizeTest, F11SwitchesFullScreenOncePerPress) {
  const auto state = Started({1024, 768, 1024, 768, 1});
  FollowWindowSize(*state);
  EXPECT_EQ(fake::State().fullScreenToggles, 0);
  NoteKeyDown(Keyboard(), KEY_F11, false);
  FollowWindowSize(*state);
  EXPECT_EQ(fake::State().fullScreenToggles, 1);
  BeginKeyFrame(Keyboard());  // held on into the next frame
  FollowWindowSize(*state);
  EXPECT_EQ(fake::State().fullScreenToggles, 1);
  NoteKeyUp(Keyboard(), KEY_F11);
  BeginKeyFrame(Keyboard());
  NoteKeyDown(Keyboard(), KEY_F11, false);
  FollowWindowSize(*state);
  EXPECT_EQ(fake::State().fullScreenToggles, 2);
  // A press a prompt took does not count.
  NoteKeyUp(Keyboard(), KEY_F11);
  BeginKeyFrame(Keyboard());
  NoteKeyDown(Keyboard(), KEY_F11, true);
  FollowWindowSize(*state);
  EXPECT_EQ(fake::State().fullScreenToggles, 2);
}

}  // namespace
}  // namespace cme
