#include <gtest/gtest.h>

#include <vector>

#include "platform/keys.h"

namespace cme {
namespace {

struct KeyCase {
  PhysicalKey physical;
  int scanCode;
};

// Every key the commands test, with the equivalents that share its code.
const KeyCase KEY_TABLE[] = {
    {KEY_ESCAPE, 1},    {KEY_1, 2},          {KEY_2, 3},
    {KEY_3, 4},         {KEY_4, 5},          {KEY_MINUS, 12},
    {KEY_KP_MINUS, 12}, {KEY_TAB, 15},       {KEY_Q, 16},
    {KEY_W, 17},        {KEY_E, 18},         {KEY_P, 25},
    {KEY_RETURN, 28},   {KEY_A, 30},         {KEY_S, 31},
    {KEY_D, 32},        {KEY_L, 38},         {KEY_C, 46},
    {KEY_F1, 59},       {KEY_F2, 60},        {KEY_F3, 61},
    {KEY_F4, 62},
    {KEY_UP, 72},       {KEY_KP_8, 72},      {KEY_LEFT, 75},
    {KEY_KP_4, 75},     {KEY_RIGHT, 77},     {KEY_KP_6, 77},
    {KEY_KP_PLUS, 78},  {KEY_DOWN, 80},      {KEY_KP_2, 80},
    {KEY_INSERT, 82},   {KEY_KP_0, 82},      {KEY_DELETE, 83},
    {KEY_KP_PERIOD, 83},
};

TEST(KeyTable, EveryCommandKeyAndItsEquivalentsHaveTheirScanCode) {
  for (const KeyCase& k : KEY_TABLE) {
    SCOPED_TRACE(testing::Message() << "key " << int(k.physical));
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
  for (PhysicalKey other : {KEY_Z, KEY_5, KEY_F5, KEY_KP_5, KEY_SPACE, KEY_LSHIFT}) {
    EXPECT_EQ(KeyScanCode(other), 0) << "key " << int(other);
  }
  KeyboardState keys;
  NoteKeyDown(keys, KEY_Z, false);
  for (int code = -1; code < 130; ++code) EXPECT_EQ(IsKeyHeldIn(keys, code), 0) << code;
}

// A window system that reports set-1 scan codes: every code the commands
// test, plain and (where the keyboard has one) with the 0xE0 prefix, comes
// back as that code from the key table.
TEST(ScanCodeKeys, CommandCodesComeBackThroughTheKeyTable) {
  const int plain[] = {1,  2,  3,  4,  5,  12, 15, 16, 17, 18, 25, 28, 30, 31, 32, 38,
                       46, 59, 60, 61, 62, 72, 75, 77, 78, 80, 82, 83, 74};
  for (const int code : plain) {
    EXPECT_EQ(KeyScanCode(PhysicalKeyOfScanCode(code, false)), code == 74 ? SC_MINUS : code)
        << "scan code " << code;
  }
  // Keypad Enter; the arrows, Insert and Delete beside the keypad.
  for (const int code : {28, 72, 75, 77, 80, 82, 83}) {
    EXPECT_EQ(KeyScanCode(PhysicalKeyOfScanCode(code, true)), code) << "E0 " << code;
  }
}

TEST(ScanCodeKeys, PrefixTellsApartKeysThatShareACode) {
  struct Case {
    int code;
    bool extended;
    PhysicalKey key;
  };
  const Case cases[] = {
      {0x1D, false, KEY_LCTRL},  {0x1D, true, KEY_RCTRL},      {0x2A, false, KEY_LSHIFT},
      {0x36, false, KEY_RSHIFT}, {0x2C, false, KEY_Z},         {0x15, false, KEY_Y},
      {0x0E, false, KEY_BACKSPACE}, {0x1C, false, KEY_RETURN}, {0x1C, true, KEY_KP_ENTER},
      {0x48, false, KEY_KP_8},   {0x48, true, KEY_UP},         {0x52, false, KEY_KP_0},
      {0x52, true, KEY_INSERT},  {0x53, false, KEY_KP_PERIOD}, {0x53, true, KEY_DELETE},
      {0x4E, false, KEY_KP_PLUS}, {0x4A, false, KEY_KP_MINUS}, {0x35, true, KEY_KP_DIVIDE},
      {0x38, false, KEY_LALT},   {0x38, true, KEY_RALT},       {0x58, false, KEY_F12},
      // Codes of no key: none is taken for a neighbour.
      {0x00, false, KEY_UNKNOWN}, {0x54, false, KEY_UNKNOWN}, {0x59, false, KEY_UNKNOWN},
      {0xFF, false, KEY_UNKNOWN}, {-1, false, KEY_UNKNOWN},   {0x11, true, KEY_UNKNOWN},
      {0x2A, true, KEY_UNKNOWN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhysicalKeyOfScanCode(c.code, c.extended), c.key)
        << (c.extended ? "E0 " : "") << c.code;
  }
}

class KeyState : public ::testing::Test {
 protected:
  KeyboardState keys;
};

TEST_F(KeyState, HeldWhileDownAndReleasedAfter) {
  NoteKeyDown(keys, KEY_W, false);
  BeginKeyFrame(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 17), -1);
  BeginKeyFrame(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 17), -1);
  NoteKeyUp(keys, KEY_W);
  EXPECT_EQ(IsKeyHeldIn(keys, 17), 0);
}

TEST_F(KeyState, TapShorterThanAFrameCountsInTheNextFrame) {
  NoteKeyDown(keys, KEY_P, false);
  NoteKeyUp(keys, KEY_P);
  EXPECT_EQ(IsKeyHeldIn(keys, 25), -1);  // the frame that follows the tap
  BeginKeyFrame(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 25), 0);   // and only that one
}

TEST_F(KeyState, EquivalentKeysCountAlikeAndIndependently) {
  NoteKeyDown(keys, KEY_LEFT, false);
  NoteKeyDown(keys, KEY_KP_4, false);
  BeginKeyFrame(keys);
  NoteKeyUp(keys, KEY_LEFT);
  EXPECT_EQ(IsKeyHeldIn(keys, 75), -1);  // keypad 4 is still down
  NoteKeyUp(keys, KEY_KP_4);
  EXPECT_EQ(IsKeyHeldIn(keys, 75), 0);
}

TEST_F(KeyState, KeyPressedForAPromptIsNotSeenUntilPressedAgain) {
  // The Enter that ends a typed line goes down while the prompt reads keys.
  NoteKeyDown(keys, KEY_RETURN, true);
  EXPECT_EQ(IsKeyHeldIn(keys, 28), 0);
  BeginKeyFrame(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 28), 0);  // still physically down: not seen
  NoteKeyUp(keys, KEY_RETURN);
  BeginKeyFrame(keys);
  NoteKeyDown(keys, KEY_RETURN, false);
  EXPECT_EQ(IsKeyHeldIn(keys, 28), -1);  // a fresh press counts
}

TEST_F(KeyState, KeyHeldBeforeAPromptStaysHeld) {
  NoteKeyDown(keys, KEY_W, false);
  BeginKeyFrame(keys);
  NoteKeyDown(keys, KEY_RETURN, true);  // typing meanwhile
  EXPECT_EQ(IsKeyHeldIn(keys, 17), -1);
}

TEST_F(KeyState, LosingTheKeyboardReleasesEverything) {
  NoteKeyDown(keys, KEY_W, false);
  NoteKeyDown(keys, KEY_RETURN, true);
  ReleaseAllKeys(keys);
  EXPECT_EQ(IsKeyHeldIn(keys, 17), 0);
  NoteKeyDown(keys, KEY_RETURN, false);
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
  PhysicalKey key = KEY_UNKNOWN;
  bool forPrompt = false;
};

TEST(HistoryKeys, CtrlZUndoesCtrlYAndCtrlShiftZRedoOncePerKeyDown) {
  using E = KeyEvent;
  const E ctrl{E::Down, KEY_LCTRL}, rctrl{E::Down, KEY_RCTRL};
  const E shift{E::Down, KEY_LSHIFT}, rshift{E::Down, KEY_RSHIFT};
  const E z{E::Down, KEY_Z}, y{E::Down, KEY_Y}, frame{E::NextFrame};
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
       {ctrl, z, {E::Up, KEY_Z}, {E::Up, KEY_LCTRL}}, HistoryKey::Undo},
      {"Z again with Ctrl held", {ctrl, z, frame, {E::Up, KEY_Z}, frame, z},
       HistoryKey::Undo},
      {"Z pressed for a prompt", {ctrl, {E::Down, KEY_Z, true}}, HistoryKey::None},
      // A quick Ctrl+Z whose events fall into two frames: Ctrl went down in
      // the one before, and is up again by the time the frame reads keys.
      {"Ctrl down a frame before, Z tapped and Ctrl let go in this one",
       {ctrl, frame, z, {E::Up, KEY_Z}, {E::Up, KEY_LCTRL}}, HistoryKey::Undo},
      {"Ctrl+Shift down a frame before, Z tapped and both let go",
       {ctrl, shift, frame, z, {E::Up, KEY_Z}, {E::Up, KEY_LSHIFT},
        {E::Up, KEY_LCTRL}},
       HistoryKey::Redo},
      {"Ctrl let go before Z went down", {ctrl, {E::Up, KEY_LCTRL}, z}, HistoryKey::None},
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
    if (frame.event == Down || frame.event == Tap) NoteKeyDown(keys, KEY_F4, false);
    if (frame.event == DownForPrompt) NoteKeyDown(keys, KEY_F4, true);
    if (frame.event == Up || frame.event == Tap) NoteKeyUp(keys, KEY_F4);
    EXPECT_EQ(KeyWentDownIn(keys, SC_F4), frame.wentDown);
    EXPECT_FALSE(KeyWentDownIn(keys, SC_F3));
  }
}

// F5 and Shift+F5 (either Shift): once per key-down of F5, with Shift as it
// was then; a press a prompt took does not count, and no command key sees
// either.
TEST(RecoveryKeys, F5OpensShiftF5DiscardsOncePerPress) {
  struct Step {
    int key;
    bool down;
    bool nextFrame;
  };
  const struct Case {
    const char* what;
    std::vector<Step> steps;
    RecoveryKey seen;
  } cases[] = {
      {"F5", {{KEY_F5, true, false}}, RecoveryKey::Open},
      {"left Shift+F5", {{KEY_LSHIFT, true, false}, {KEY_F5, true, false}}, RecoveryKey::Discard},
      {"right Shift+F5", {{KEY_RSHIFT, true, false}, {KEY_F5, true, false}}, RecoveryKey::Discard},
      {"held into the next frame", {{KEY_F5, true, false}, {0, false, true}}, RecoveryKey::None},
      {"Shift after F5", {{KEY_F5, true, false}, {KEY_LSHIFT, true, false}}, RecoveryKey::Open},
      {"Shift alone", {{KEY_LSHIFT, true, false}}, RecoveryKey::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyboardState keys;
    for (const Step& step : c.steps) {
      if (step.nextFrame) BeginKeyFrame(keys);
      if (step.down) NoteKeyDown(keys, step.key, false);
    }
    EXPECT_EQ(RecoveryKeyPressedIn(keys), c.seen);
    for (int code = 1; code < 130; ++code) ASSERT_EQ(IsKeyHeldIn(keys, code), 0) << code;
  }
  KeyboardState prompt;
  NoteKeyDown(prompt, KEY_F5, true);
  EXPECT_EQ(RecoveryKeyPressedIn(prompt), RecoveryKey::None) << "a prompt took it";
}

// The region keys: each letter with either Ctrl (and, where it has a Shift
// form, either Shift) once per key-down, with the modifiers as they were
// then; no command key sees any of them, and neither do the history keys.
TEST(RegionKeys, CtrlLettersOncePerKeyDownWithShiftAsItWas) {
  using E = KeyEvent;
  const E ctrl{E::Down, KEY_LCTRL}, rctrl{E::Down, KEY_RCTRL};
  const E shift{E::Down, KEY_LSHIFT}, rshift{E::Down, KEY_RSHIFT}, frame{E::NextFrame};
  const auto down = [](PhysicalKey key) { return E{E::Down, key}; };
  const auto up = [](PhysicalKey key) { return E{E::Up, key}; };
  using R = std::vector<RegionKey>;
  const struct Case {
    const char* what;
    std::vector<KeyEvent> events;
    R seen;
  } cases[] = {
      {"Ctrl+G", {ctrl, down(KEY_G)}, {RegionKey::CornerAtPick}},
      {"Ctrl+Shift+G", {ctrl, shift, down(KEY_G)}, {RegionKey::FirstCornerAtPick}},
      {"right Ctrl+H", {rctrl, down(KEY_H)}, {RegionKey::CornerAtCamera}},
      {"right Ctrl+right Shift+H", {rctrl, rshift, down(KEY_H)}, {RegionKey::FirstCornerAtCamera}},
      {"Ctrl+U", {ctrl, down(KEY_U)}, {RegionKey::Unselect}},
      {"Ctrl+F", {ctrl, down(KEY_F)}, {RegionKey::Fill}},
      {"Ctrl+R", {ctrl, down(KEY_R)}, {RegionKey::Clear}},
      {"Ctrl+O", {ctrl, down(KEY_O)}, {RegionKey::Walls}},
      {"Ctrl+I", {ctrl, down(KEY_I)}, {RegionKey::Paint}},
      {"Ctrl+Shift+I", {ctrl, shift, down(KEY_I)}, {RegionKey::PaintFacing}},
      {"Ctrl+J", {rctrl, down(KEY_J)}, {RegionKey::Replace}},
      {"Ctrl+K", {ctrl, down(KEY_K)}, {RegionKey::Copy}},
      {"Ctrl+X", {ctrl, down(KEY_X)}, {RegionKey::Cut}},
      {"Ctrl+V", {ctrl, down(KEY_V)}, {RegionKey::Paste}},
      {"Ctrl+T", {ctrl, down(KEY_T)}, {RegionKey::Turn}},
      {"Ctrl+M", {ctrl, down(KEY_M)}, {RegionKey::MirrorX}},
      {"Ctrl+right Shift+M", {ctrl, rshift, down(KEY_M)}, {RegionKey::MirrorZ}},
      {"G alone", {down(KEY_G)}, {}},
      {"Shift+F", {shift, down(KEY_F)}, {}},
      {"Ctrl+Shift+F: a shortcut counts with more modifiers down", {ctrl, shift, down(KEY_F)},
       {RegionKey::Fill}},
      {"Ctrl+Shift+V: the same", {rctrl, rshift, down(KEY_V)}, {RegionKey::Paste}},
      {"Ctrl+Z is undo", {ctrl, down(KEY_Z)}, {}},
      {"Ctrl alone", {ctrl}, {}},
      {"Ctrl+F held into the next frame", {ctrl, down(KEY_F), frame}, {}},
      {"Ctrl+F tapped within a frame", {ctrl, down(KEY_F), up(KEY_F), up(KEY_LCTRL)},
       {RegionKey::Fill}},
      {"F again with Ctrl held", {ctrl, down(KEY_F), frame, up(KEY_F), frame, down(KEY_F)},
       {RegionKey::Fill}},
      {"Ctrl down a frame before, G tapped and Ctrl let go in this one",
       {ctrl, frame, down(KEY_G), up(KEY_G), up(KEY_LCTRL)}, {RegionKey::CornerAtPick}},
      {"Shift let go before G went down", {ctrl, shift, up(KEY_LSHIFT), down(KEY_G)},
       {RegionKey::CornerAtPick}},
      {"Shift after G", {ctrl, down(KEY_G), shift}, {RegionKey::CornerAtPick}},
      {"Ctrl let go before F went down", {ctrl, up(KEY_LCTRL), down(KEY_F)}, {}},
      {"F pressed for a prompt", {ctrl, {E::Down, KEY_F, true}}, {}},
      {"Ctrl pressed for a prompt", {{E::Down, KEY_LCTRL, true}, down(KEY_F)}, {}},
      {"two in one frame: both, in order", {ctrl, down(KEY_G), down(KEY_F)},
       {RegionKey::CornerAtPick, RegionKey::Fill}},
      {"more than fit in one frame: the first ones",
       {ctrl, down(KEY_K), up(KEY_K), down(KEY_T), up(KEY_T), down(KEY_T), up(KEY_T),
        down(KEY_T), up(KEY_T), down(KEY_V), up(KEY_V), down(KEY_M), down(KEY_U), down(KEY_R),
        down(KEY_F), down(KEY_O)},
       {RegionKey::Copy, RegionKey::Turn, RegionKey::Turn, RegionKey::Turn, RegionKey::Paste,
        RegionKey::MirrorX, RegionKey::Unselect, RegionKey::Clear}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyboardState keys;
    for (const KeyEvent& e : c.events) {
      if (e.kind == E::Down) NoteKeyDown(keys, e.key, e.forPrompt);
      if (e.kind == E::Up) NoteKeyUp(keys, e.key);
      if (e.kind == E::NextFrame) BeginKeyFrame(keys);
    }
    const RegionKeys& pressed = RegionKeysPressedIn(keys);
    EXPECT_EQ(R(pressed.keys.begin(), pressed.keys.begin() + static_cast<std::ptrdiff_t>(pressed.count)),
              c.seen);
    if (!c.seen.empty()) {
      EXPECT_EQ(HistoryKeyPressedIn(keys), HistoryKey::None);
    }
    // The command keys see none of these keys.
    for (int code = 1; code < 130; ++code) ASSERT_EQ(IsKeyHeldIn(keys, code), 0) << code;
    for (int code = 1; code < 130; ++code) ASSERT_FALSE(KeyWentDownIn(keys, code)) << code;
  }
  // Ctrl+C is no region key: C stays the down key, with Ctrl or without.
  KeyboardState withC;
  NoteKeyDown(withC, KEY_LCTRL, false);
  NoteKeyDown(withC, KEY_C, false);
  EXPECT_EQ(RegionKeysPressedIn(withC).count, 0u);
  EXPECT_EQ(IsKeyHeldIn(withC, SC_C), -1);
  // Lost keyboard focus forgets a press not yet read.
  KeyboardState keys;
  NoteKeyDown(keys, KEY_LCTRL, false);
  NoteKeyDown(keys, KEY_K, false);
  ReleaseAllKeys(keys);
  EXPECT_EQ(RegionKeysPressedIn(keys).count, 0u);
}

}  // namespace
}  // namespace cme
