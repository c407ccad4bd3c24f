/*
 * Checks the camera's per-frame arithmetic without a window. Held keys, noted in the shared
 * Keyboard(), and the pointer's reading become impulses on the camera's velocities; integration
 * then applies those velocities, and damping shrinks them for the next frame. The fixture runs
 * these steps in that order, and the expected numbers depend on it. The remaining tests call the
 * angle, table and pointer helpers directly with fixed values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/camera.h"
#include "platform/keys.h"

namespace cme {
namespace {

constexpr PixelPoint CENTRE{511, 383};

// Runs frames of camera motion with the given keys held, the pointer at rest.
class CameraMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    FillTrigTables(tables);
    ReleaseAllKeys(Keyboard());
    // Start with the pointer already at rest in the centre. From a zeroed MouseLook the first
    // reading of 511, 383 would count as a move right and down, and every motion test would begin
    // with an unwanted turn.
    mouse.lastX = mouse.pointerX = CENTRE.x;
    mouse.lastY = mouse.pointerY = CENTRE.y;
  }
  void TearDown() override { ReleaseAllKeys(Keyboard()); }

  void Hold(PhysicalKey key) { NoteKeyDown(Keyboard(), key, false); }
  void Release(PhysicalKey key) {
    NoteKeyUp(Keyboard(), key);
    // Starts a new key frame after the key-up, so that the frames run after Release() see the key
    // as no longer held.
    BeginKeyFrame(Keyboard());
  }

  // One frame: input, integration, damping. Returns the camera as the
  // integration step saw it (velocities after the input).
  Camera Frame() {
    ApplyMovementKeys(camera, tables);
    UpdateMouseLook(mouse, CENTRE.x, CENTRE.y, CENTRE);
    ApplyTurnInput(camera, mouse);
    // Copied before damping: a test that reads the returned camera sees the velocity that moved
    // it, while the member camera already holds the damped one.
    const Camera atIntegration = camera;
    integrateCamera(camera);
    dampCamera(camera);
    return atIntegration;
  }

  TrigTables tables;
  Camera camera;
  MouseLook mouse;
};

TEST_F(CameraMotion, HoldingWFromRestApproachesTwoAndAHalfUnitsPerFrame) {
  Hold(KEY_W);
  // Each value is the previous one times 0.8 minus 0.5: -0.5 * 0.8 - 0.5 = -0.9, then -0.9 * 0.8 -
  // 0.5 = -1.22. The limit is 0.5 / (1 - 0.8) = 2.5.
  const float expected[] = {-0.5f, -0.9f, -1.22f, -1.476f};
  for (float vz : expected) EXPECT_FLOAT_EQ(Frame().vz, vz);
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_NEAR(Frame().vz, -2.5f, 1e-5);
  EXPECT_NEAR(camera.vx, 0.0f, 1e-6);
  Release(KEY_W);
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_NEAR(camera.vz, 0.0f, 1e-6) << "after release the camera coasts to a stop";
}

TEST_F(CameraMotion, OneFrameOfWMovesTwoAndAHalfUnitsInAll) {
  camera.z = 750;
  Hold(KEY_W);
  Frame();
  Release(KEY_W);
  for (int i = 0; i < 200; ++i) Frame();
  // The single impulse of 0.5 goes on moving the camera while it decays: 0.5 * (1 + 0.8 + 0.64 +
  // ...) = 2.5, so z goes from 750 to 747.5.
  EXPECT_NEAR(camera.z, 747.5f, 1e-3);
  EXPECT_EQ(camera.x, 0.0f);
}

TEST_F(CameraMotion, MovementFollowsTheViewDirection) {
  struct Case {
    float pan, tilt;
    PhysicalKey key;
    float vx, vy, vz;  // velocity after one frame's input
  } cases[] = {
      {90, 0, KEY_W, 0.5f, 0, 0},     // facing +x
      {0, 90, KEY_W, 0, -0.5f, 0},    // facing straight down
      {0, 0, KEY_S, 0, 0, 0.5f},
      {0, 0, KEY_A, -0.5f, 0, 0},
      {0, 0, KEY_D, 0.5f, 0, 0},
      {0, 0, KEY_E, 0, 0.5f, 0},
      {0, 0, KEY_C, 0, -0.5f, 0},
      {180, 0, KEY_D, -0.5f, 0, 0},
      {0, 90, KEY_E, 0, 0, -0.5f},    // looking down, up is forward
  };
  // Only the input step runs, on a fresh camera, so each velocity is one impulse of 0.5 along the
  // view's axes. At pan 0 and tilt 0 the view faces -z. The key is released inside the loop, or it
  // would add to the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pan << " " << c.tilt << " " << c.key);
    camera = Camera{};
    camera.pan = c.pan;
    camera.tilt = c.tilt;
    Hold(c.key);
    ApplyMovementKeys(camera, tables);
    Release(c.key);
    EXPECT_NEAR(camera.vx, c.vx, 1e-6);
    EXPECT_NEAR(camera.vy, c.vy, 1e-6);
    EXPECT_NEAR(camera.vz, c.vz, 1e-6);
  }
}

TEST_F(CameraMotion, OppositeKeysCancel) {
  Hold(KEY_W);
  Hold(KEY_S);
  Hold(KEY_LEFT);
  Hold(KEY_RIGHT);
  const Camera seen = Frame();
  EXPECT_EQ(seen.vz, 0.0f);
  EXPECT_EQ(seen.panVelocity, 0.0f);
  // +0.1 then −0.1, each worked out in double and kept in single precision,
  // leave the float rounding of 0.1 behind.
  EXPECT_NEAR(seen.rollVelocity, 0.0f, 1e-8);
}

TEST_F(CameraMotion, TurningLeftBanksAndTheBankDecays) {
  Hold(KEY_LEFT);
  Camera seen;
  for (int i = 0; i < 200; ++i) seen = Frame();
  EXPECT_NEAR(seen.panVelocity, -2.5f, 1e-4);
  // The bank's velocity gains 0.1 a frame and keeps 0.9 of itself, so it settles at 0.1 / (1 -
  // 0.9) = 1. The roll is 25 times that velocity, not a running sum, and so stops at 25 degrees.
  EXPECT_NEAR(seen.rollVelocity, 1.0f, 1e-4);
  EXPECT_NEAR(camera.roll, 25.0f, 1e-3);
  Release(KEY_LEFT);
  // Already damped, about 0.9. The next frame gets no impulse, so it sets the roll from this
  // value, about 22.5, and only then damps the velocity again.
  const float before = camera.rollVelocity;
  Frame();
  EXPECT_FLOAT_EQ(camera.roll, 25.0f * before);
  EXPECT_FLOAT_EQ(camera.rollVelocity, static_cast<float>(before * 0.9));
}

TEST_F(CameraMotion, TurningRightBanksToAbout335AfterTheWrap) {
  Hold(KEY_RIGHT);
  for (int i = 0; i < 200; ++i) Frame();
  // The bank to the right settles at -25, which wraps to -25 + 360 = 335.
  EXPECT_NEAR(camera.roll, 335.0f, 1e-3);
  EXPECT_GE(camera.pan, 0.0f);
  EXPECT_LT(camera.pan, 360.0f);
}

TEST_F(CameraMotion, TiltPastStraightDownWrapsAtThreeSixty) {
  camera.tilt = 359.0f;
  camera.tiltVelocity = 2.0f;
  Frame();
  // The full velocity of 2 is applied before damping: 359 + 2 = 361, which wraps to 1.
  EXPECT_FLOAT_EQ(camera.tilt, 1.0f);
}

TEST_F(CameraMotion, AStartAngleFarOutComesBackByAtMost360AFrame) {
  camera.pan = 1000.0f;
  Frame();
  EXPECT_FLOAT_EQ(camera.pan, 640.0f);
  Frame();
  EXPECT_FLOAT_EQ(camera.pan, 280.0f);
  Frame();
  EXPECT_FLOAT_EQ(camera.pan, 280.0f);
}

// A single step adds or subtracts 360 at most once, so 725 gives 365, still out of range. 360
// itself becomes 0.
TEST(WrapAngle, OneStepTowardsTheRange) {
  const struct {
    float in, out;
  } cases[] = {{359.99f, 359.99f}, {360.0f, 0.0f}, {-0.2f, 359.8f}, {0.0f, 0.0f},
               {-400.0f, -40.0f},  {725.0f, 365.0f}, {359.5f, 359.5f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(WrapAngle(c.in), c.out) << c.in;
}

// Index 360 is a valid result, so the tables need 361 entries: 359.5 ties to the even 360 and is
// not folded to 0. Negative angles come round from below: -0.6 rounds to -1, giving 359.
TEST(DegreeIndex, NearestWholeDegreeTiesToEvenAlwaysInsideTheTables) {
  const struct {
    float angle;
    std::int64_t index;
  } cases[] = {{0.5f, 0},   {1.5f, 2},      {2.5f, 2},     {359.5f, 360}, {359.6f, 360},
               {360.4f, 360}, {-0.4f, 0},   {-0.6f, 359},  {-360.0f, 0},  {1000.0f, 280},
               {-725.0f, 355}};
  for (const auto& c : cases) EXPECT_EQ(DegreeIndex(c.angle), c.index) << c.angle;
  // These values do not fit a 64-bit integer, so converting them before reducing the angle would
  // be undefined. Only the range of the index is checked.
  for (float a : {1e30f, -1e30f, 3e38f, -3e38f}) {
    EXPECT_GE(DegreeIndex(a), 0) << a;
    EXPECT_LE(DegreeIndex(a), 360) << a;
  }
  for (float a = -2000.0f; a < 2000.0f; a += 0.37f) {
    const std::int64_t i = DegreeIndex(a);
    ASSERT_GE(i, 0);
    ASSERT_LE(i, 360);
  }
}

TEST(TrigTables, WholeDegreesFromDoublePrecision) {
  TrigTables t;
  FillTrigTables(t);
  EXPECT_EQ(t.cosine[0], 1.0f);
  EXPECT_EQ(t.sine[90], 1.0f);
  // The float of the double angle's exact sine and cosine (the compiler
  // works out these constants exactly), also at each quarter turn, where
  // the tiny value is the one a math library easily gets wrong.
  const struct {
    int degrees;
    double cosine, sine;
  } cases[] = {
      {60, std::cos(60 * 3.141592653589793 / 180), std::sin(60 * 3.141592653589793 / 180)},
      {90, std::cos(90 * 3.141592653589793 / 180), std::sin(90 * 3.141592653589793 / 180)},
      {180, std::cos(180 * 3.141592653589793 / 180), std::sin(180 * 3.141592653589793 / 180)},
      {270, std::cos(270 * 3.141592653589793 / 180), std::sin(270 * 3.141592653589793 / 180)},
      {360, std::cos(360 * 3.141592653589793 / 180), std::sin(360 * 3.141592653589793 / 180)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.cosine[c.degrees], static_cast<float>(c.cosine)) << c.degrees;
    EXPECT_EQ(t.sine[c.degrees], static_cast<float>(c.sine)) << c.degrees;
  }
  // Pi is rounded in double precision, so the sine of a full turn comes out tiny but not zero.
  EXPECT_NEAR(t.sine[360], 0.0f, 1e-6);
}

struct MouseCase {
  const char* name;
  MouseLook before;
  std::int64_t x, y;  // the reading
  bool recentre;
  std::int64_t turnX, turnY;
  std::int64_t pointerX, pointerY, lastX, lastY;  // after
};

// A move right or down gives -1, left or up +1, whatever the distance. When UpdateMouseLook
// returns true, both the pointer and the last position have become the centre, so the jump back is
// not read as a move next frame. A turn left from the frame before is cleared as well.
TEST(MouseLookStep, AnyMoveIsOneImpulseAndRestRecentres) {
  const MouseCase cases[] = {
      {"first frame: last is 0, 0, so the centre is a move right and down", {}, 511, 383, false,
       -1, -1, 511, 383, 511, 383},
      {"one pixel right", {511, 383, 511, 383, 0, 0}, 512, 383, false, -1, 0, 512, 383, 512, 383},
      {"300 pixels right: the same single impulse", {511, 383, 511, 383, 0, 0}, 811, 383, false,
       -1, 0, 811, 383, 811, 383},
      {"left and up", {511, 383, 511, 383, 0, 0}, 500, 300, false, 1, 1, 500, 300, 500, 300},
      {"no move: back to the centre, no turn", {600, 383, 600, 383, -1, 0}, 600, 383, true, 0, 0,
       511, 383, 511, 383},
      {"window inactive: recentred, no turn", {511, 383, 511, 383, 0, 0}, -1, -1, true, 0, 0, 511,
       383, 511, 383},
      {"pointer outside on one axis only", {700, 100, 700, 100, 0, 0}, 700, -1, true, 0, 0, 511,
       383, 511, 383},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.name);
    MouseLook m = c.before;
    EXPECT_EQ(UpdateMouseLook(m, c.x, c.y, CENTRE), c.recentre);
    EXPECT_EQ(m.turnX, c.turnX);
    EXPECT_EQ(m.turnY, c.turnY);
    EXPECT_EQ(m.pointerX, c.pointerX);
    EXPECT_EQ(m.pointerY, c.pointerY);
    EXPECT_EQ(m.lastX, c.lastX);
    EXPECT_EQ(m.lastY, c.lastY);
  }
}

TEST_F(CameraMotion, TurnKeyAndPointerInTheSameDirectionGiveOneImpulse) {
  Hold(KEY_RIGHT);
  // Set by hand, without UpdateMouseLook, which would overwrite the turns. Key and pointer
  // together add 0.5 to the pan velocity, not 1.0.
  mouse.turnX = -1;  // the pointer moved right as well
  mouse.turnY = -1;  // and down
  ApplyTurnInput(camera, mouse);
  EXPECT_FLOAT_EQ(camera.panVelocity, 0.5f);
  EXPECT_FLOAT_EQ(camera.rollVelocity, -0.1f);
  EXPECT_FLOAT_EQ(camera.tiltVelocity, 0.5f);
}

}  // namespace
}  // namespace cme
