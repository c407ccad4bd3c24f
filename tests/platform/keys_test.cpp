#include <SDL_keyboard.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <vector>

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

// A key event of the undo and redo cases: the key goes down or up, in the
// window (false) or while a prompt reads keys (true); or a new frame begins.
struct KeyEvent {
  enum Kind { Down, Up, NextFrame } kind;
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  bool forPrompt = false;
};

TEST(HistoryKeys, CtrlZUndoesCtrlYAndCtrlShiftZRedoOncePerKeyDown) {
  using E = KeyEvent;
  const E ctrl{E::Down, SDL_SCANCODE_LCTRL}, rctrl{E::Down, SDL_SCANCODE_RCTRL};
  const E shift{E::Down, SDL_SCANCODE_LSHIFT}, rshift{E::Down, SDL_SCANCODE_RSHIFT};
  const E z{E::Down, SDL_SCANCODE_Z}, y{E::Down, SDL_SCANCODE_Y}, frame{E::NextFrame};
  const struct Case {
    const char* what;
    std::vector<KeyEvent> events;
    HistoryKey seen;
  } cases[] = {
      {"Ctrl+Z", {ctrl, z}, HistoryKey::Undo},
      {"right Ctrl+Z", {rctrl, z}, HistoryKey::Undo},
      {"Ctrl+Y", {ctrl, y}, HistoryKey::Redo},
      {"right Ctrl+Y", {rctrl, y}, HistoryKey::Redo},
      {"Ctrl+Shift+Z", {ctrl, shift, z}, HistoryKey::Redo},
      {"right Ctrl+right Shift+Z", {rctrl, rshift, z}, HistoryKey::Redo},
      {"Z alone", {z}, HistoryKey::None},
      {"Y alone", {y}, HistoryKey::None},
      {"Shift+Z", {shift, z}, HistoryKey::None},
      {"Ctrl alone", {ctrl}, HistoryKey::None},
      {"Ctrl+Z held into the next frame", {ctrl, z, frame}, HistoryKey::None},
      {"Ctrl+Z tapped within a frame",
       {ctrl, z, {E::Up, SDL_SCANCODE_Z}, {E::Up, SDL_SCANCODE_LCTRL}}, HistoryKey::Undo},
      {"Z again with Ctrl held", {ctrl, z, frame, {E::Up, SDL_SCANCODE_Z}, frame, z},
       HistoryKey::Undo},
      {"Z pressed for a prompt", {ctrl, {E::Down, SDL_SCANCODE_Z, true}}, HistoryKey::None},
      // A quick Ctrl+Z whose events fall into two frames: Ctrl went down in
      // the one before, and is up again by the time the frame reads keys.
      {"Ctrl down a frame before, Z tapped and Ctrl let go in this one",
       {ctrl, frame, z, {E::Up, SDL_SCANCODE_Z}, {E::Up, SDL_SCANCODE_LCTRL}}, HistoryKey::Undo},
      {"Ctrl+Shift down a frame before, Z tapped and both let go",
       {ctrl, shift, frame, z, {E::Up, SDL_SCANCODE_Z}, {E::Up, SDL_SCANCODE_LSHIFT},
        {E::Up, SDL_SCANCODE_LCTRL}},
       HistoryKey::Redo},
      {"Ctrl let go before Z went down", {ctrl, {E::Up, SDL_SCANCODE_LCTRL}, z}, HistoryKey::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyboardState keys;
    for (const KeyEvent& e : c.events) {
      if (e.kind == E::Down) NoteKeyDown(keys, e.key, e.forPrompt);
      if (e.kind == E::Up) NoteKeyUp(keys, e.key);
      if (e.kind == E::NextFrame) BeginKeyFrame(keys);
    }
    EXPECT_EQ(HistoryKeyPressedIn(keys), c.seen);
    // The command keys see none of these keys.
    for (int code = 1; code < 130; ++code) ASSERT_EQ(IsKeyHeldIn(keys, code), 0) << code;
  }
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
