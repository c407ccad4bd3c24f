#include <SDL_keyboard.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "platform/keys.h"

namespace cme {
namespace {

struct KeyCase {
  SDL_Scancode physical;
  int scanCode;
};

// Every key the commands test, with the equivalents that share its code.
const KeyCase KEY_TABLE[] = {
    {SDL_SCANCODE_ESCAPE, 1},    {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},         {SDL_SCANCODE_4, 5},          {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_KP_MINUS, 12}, {SDL_SCANCODE_TAB, 15},       {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},        {SDL_SCANCODE_E, 18},         {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_RETURN, 28},   {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},        {SDL_SCANCODE_L, 38},         {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F2, 60},        {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_UP, 72},       {SDL_SCANCODE_KP_8, 72},      {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_KP_4, 75},     {SDL_SCANCODE_RIGHT, 77},     {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},  {SDL_SCANCODE_DOWN, 80},      {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_INSERT, 82},   {SDL_SCANCODE_KP_0, 82},      {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_KP_PERIOD, 83},
};

TEST(KeyTable, EveryCommandKeyAndItsEquivalentsHaveTheirScanCode) {
  for (const KeyCase& k : KEY_TABLE) {
    SCOPED_TRACE(SDL_GetScancodeName(k.physical));
    EXPECT_EQ(KeyScanCode(k.physical), k.scanCode);
    KeyboardState keys;
    NoteKeyDown(keys, k.physical, false);
    EXPECT_EQ(IsKeyHeldIn(keys, k.scanCode), -1);
    NoteKeyUp(keys, k.physical);
    BeginKeyFrame(keys);
    EXPECT_EQ(IsKeyHeldIn(keys, k.scanCode), 0);
  }
}

TEST(KeyTable, KeysNoCommandTestsHaveNoCode) {
  for (SDL_Scancode other : {SDL_SCANCODE_Z, SDL_SCANCODE_5, SDL_SCANCODE_F5,
                             SDL_SCANCODE_KP_5, SDL_SCANCODE_SPACE, SDL_SCANCODE_LSHIFT}) {
    EXPECT_EQ(KeyScanCode(other), 0) << SDL_GetScancodeName(other);
  }
  KeyboardState keys;
  NoteKeyDown(keys, SDL_SCANCODE_Z, false);
  for (int code = -1; code < 130; ++code) EXPECT_EQ(IsKeyHeldIn(keys, code), 0) << code;
}

class KeyState : public ::testing::Test {
 protected:
  KeyboardState keys;
};

TEST_F(KeyState, HeldWhileDownAndReleasedAfter) {
  NoteKeyDown(keys, SDL_SCANCODE_W, false);
  BeginKeyFrame(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 17), -1);
  BeginKeyFrame(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 17), -1);
  NoteKeyUp(keys, SDL_SCANCODE_W);
  EXPECT_EQ(IsKeyHeldIn(keys, 17), 0);
}

TEST_F(KeyState, TapShorterThanAFrameCountsInTheNextFrame) {
  NoteKeyDown(keys, SDL_SCANCODE_P, false);
  NoteKeyUp(keys, SDL_SCANCODE_P);
  EXPECT_EQ(IsKeyHeldIn(keys, 25), -1);  // the frame that follows the tap
  BeginKeyFrame(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 25), 0);   // and only that one
}

TEST_F(KeyState, EquivalentKeysCountAlikeAndIndependently) {
  NoteKeyDown(keys, SDL_SCANCODE_LEFT, false);
  NoteKeyDown(keys, SDL_SCANCODE_KP_4, false);
  BeginKeyFrame(keys);
  NoteKeyUp(keys, SDL_SCANCODE_LEFT);
  EXPECT_EQ(IsKeyHeldIn(keys, 75), -1);  // keypad 4 is still down
  NoteKeyUp(keys, SDL_SCANCODE_KP_4);
  EXPECT_EQ(IsKeyHeldIn(keys, 75), 0);
}

TEST_F(KeyState, KeyPressedForAPromptIsNotSeenUntilPressedAgain) {
  // The Enter that ends a typed line goes down while the prompt reads keys.
  NoteKeyDown(keys, SDL_SCANCODE_RETURN, true);
  EXPECT_EQ(IsKeyHeldIn(keys, 28), 0);
  BeginKeyFrame(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 28), 0);  // still physically down: not seen
  NoteKeyUp(keys, SDL_SCANCODE_RETURN);
  BeginKeyFrame(keys);
  NoteKeyDown(keys, SDL_SCANCODE_RETURN, false);
  EXPECT_EQ(IsKeyHeldIn(keys, 28), -1);  // a fresh press counts
}

TEST_F(KeyState, KeyHeldBeforeAPromptStaysHeld) {
  NoteKeyDown(keys, SDL_SCANCODE_W, false);
  BeginKeyFrame(keys);
  NoteKeyDown(keys, SDL_SCANCODE_RETURN, true);  // typing meanwhile
  EXPECT_EQ(IsKeyHeldIn(keys, 17), -1);
}

TEST_F(KeyState, LosingTheKeyboardReleasesEverything) {
  NoteKeyDown(keys, SDL_SCANCODE_W, false);
  NoteKeyDown(keys, SDL_SCANCODE_RETURN, true);
  ReleaseAllKeys(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 17), 0);
  NoteKeyDown(keys, SDL_SCANCODE_RETURN, false);
  EXPECT_EQ(IsKeyHeldIn(keys, 28), -1);
}

TEST_F(KeyState, PhysicalKeysOutsideTheRecordAreIgnored) {
  NoteKeyDown(keys, -5, false);
  NoteKeyDown(keys, KEY_SLOTS, false);
  NoteKeyUp(keys, KEY_SLOTS + 100);
  KeyboardState untouched;
  EXPECT_EQ(keys.down, untouched.down);
  EXPECT_EQ(keys.pressedThisFrame, untouched.pressedThisFrame);
}

TEST_F(KeyState, WentDownOncePerPressNotWhileHeldNorForAPrompt) {
  // Frame by frame: what happened to F4 before the frame, and whether the
  // frame sees a fresh press.
  enum Event { None, Down, Up, Tap, DownForPrompt };
  const struct {
    Event event;
    bool wentDown;
  } frames[] = {
      {None, false}, {Down, true},          {None, false}, {None, false},  // held on
      {Up, false},   {Tap, true},           {None, false},                 // a short tap
      {DownForPrompt, false}, {None, false}, {Up, false},                  // a prompt's key
      {Down, true},
  };
  int n = 0;
  for (const auto& frame : frames) {
    SCOPED_TRACE(n++);
    BeginKeyFrame(keys);
    if (frame.event == Down || frame.event == Tap) NoteKeyDown(keys, SDL_SCANCODE_F4, false);
    if (frame.event == DownForPrompt) NoteKeyDown(keys, SDL_SCANCODE_F4, true);
    if (frame.event == Up || frame.event == Tap) NoteKeyUp(keys, SDL_SCANCODE_F4);
    EXPECT_EQ(KeyWentDownIn(keys, SC_F4), frame.wentDown);
    EXPECT_FALSE(KeyWentDownIn(keys, SC_F3));
  }
}

}  // namespace
}  // namespace cme
