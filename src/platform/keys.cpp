#include "platform/keys.h"

#include <SDL_scancode.h>

namespace cme {
namespace {

struct KeyBinding {
  int physicalKey;
  int scanCode;
};

// Physical keys and the scan code each one stands for. The arrows share
// their codes with keypad 8, 2, 4, 6; Insert with keypad 0, Delete with the
// keypad point, the keypad Enter with Enter, and both minus keys count alike.
constexpr KeyBinding BINDINGS[] = {
    {SDL_SCANCODE_ESCAPE, SC_ESCAPE},     {SDL_SCANCODE_1, SC_1},
    {SDL_SCANCODE_2, SC_2},               {SDL_SCANCODE_3, SC_3},
    {SDL_SCANCODE_4, SC_4},               {SDL_SCANCODE_MINUS, SC_MINUS},
    {SDL_SCANCODE_KP_MINUS, SC_MINUS},    {SDL_SCANCODE_TAB, SC_TAB},
    {SDL_SCANCODE_Q, SC_Q},               {SDL_SCANCODE_W, SC_W},
    {SDL_SCANCODE_E, SC_E},               {SDL_SCANCODE_P, SC_P},
    {SDL_SCANCODE_RETURN, SC_ENTER},      {SDL_SCANCODE_KP_ENTER, SC_ENTER},
    {SDL_SCANCODE_A, SC_A},               {SDL_SCANCODE_S, SC_S},
    {SDL_SCANCODE_D, SC_D},               {SDL_SCANCODE_L, SC_L},
    {SDL_SCANCODE_C, SC_C},               {SDL_SCANCODE_F1, SC_F1},
    {SDL_SCANCODE_F2, SC_F2},             {SDL_SCANCODE_F3, SC_F3},
    {SDL_SCANCODE_F4, SC_F4},
    {SDL_SCANCODE_UP, SC_UP},             {SDL_SCANCODE_KP_8, SC_UP},
    {SDL_SCANCODE_LEFT, SC_LEFT},         {SDL_SCANCODE_KP_4, SC_LEFT},
    {SDL_SCANCODE_RIGHT, SC_RIGHT},       {SDL_SCANCODE_KP_6, SC_RIGHT},
    {SDL_SCANCODE_KP_PLUS, SC_KEYPAD_PLUS}, {SDL_SCANCODE_DOWN, SC_DOWN},
    {SDL_SCANCODE_KP_2, SC_DOWN},         {SDL_SCANCODE_INSERT, SC_INSERT},
    {SDL_SCANCODE_KP_0, SC_INSERT},       {SDL_SCANCODE_DELETE, SC_DELETE},
    {SDL_SCANCODE_KP_PERIOD, SC_DELETE},
};

bool InRange(int physicalKey) { return physicalKey >= 0 && physicalKey < KEY_SLOTS; }

}  // namespace

int KeyScanCode(int physicalKey) {
  for (const KeyBinding& b : BINDINGS) {
    if (b.physicalKey == physicalKey) return b.scanCode;
  }
  return 0;
}

KeyboardState& Keyboard() {
  static KeyboardState state;
  return state;
}

namespace {

// A Z or Y going down in the window: the shortcut it makes with the Ctrl and
// Shift keys down at this moment, if any.
void NoteHistoryKey(KeyboardState& keys, int physicalKey) {
  if (physicalKey != SDL_SCANCODE_Z && physicalKey != SDL_SCANCODE_Y) return;
  const auto isDown = [&](SDL_Scancode key) {
    const auto k = static_cast<std::size_t>(key);
    return keys.down[k] && !keys.consumed[k];
  };
  if (!isDown(SDL_SCANCODE_LCTRL) && !isDown(SDL_SCANCODE_RCTRL)) return;
  const bool shift = isDown(SDL_SCANCODE_LSHIFT) || isDown(SDL_SCANCODE_RSHIFT);
  keys.historyKey =
      physicalKey == SDL_SCANCODE_Z && !shift ? HistoryKey::Undo : HistoryKey::Redo;
}

}  // namespace

void NoteKeyDown(KeyboardState& keys, int physicalKey, bool channelHasKeyboard) {
  if (!InRange(physicalKey)) return;
  const auto k = static_cast<std::size_t>(physicalKey);
  keys.down[k] = 1;
  if (channelHasKeyboard) {
    keys.consumed[k] = 1;
  } else {
    keys.pressedThisFrame[k] = 1;
    NoteHistoryKey(keys, physicalKey);
  }
}

void NoteKeyUp(KeyboardState& keys, int physicalKey) {
  if (!InRange(physicalKey)) return;
  const auto k = static_cast<std::size_t>(physicalKey);
  keys.down[k] = 0;
  keys.consumed[k] = 0;
}

void BeginKeyFrame(KeyboardState& keys) {
  keys.pressedThisFrame.fill(0);
  keys.historyKey = HistoryKey::None;
}

void ReleaseAllKeys(KeyboardState& keys) {
  keys.down.fill(0);
  keys.pressedThisFrame.fill(0);
  keys.consumed.fill(0);
  keys.historyKey = HistoryKey::None;
}

std::int64_t IsKeyHeldIn(const KeyboardState& keys, std::int64_t scanCode) {
  if (scanCode <= 0) return 0;
  for (const KeyBinding& b : BINDINGS) {
    if (b.scanCode != scanCode) continue;
    const auto k = static_cast<std::size_t>(b.physicalKey);
    if ((keys.down[k] || keys.pressedThisFrame[k]) && !keys.consumed[k]) return -1;
  }
  return 0;
}

std::int64_t IsKeyHeld(std::int64_t scanCode) { return IsKeyHeldIn(Keyboard(), scanCode); }

namespace {

bool PhysicalWentDown(const KeyboardState& keys, int physicalKey) {
  const auto k = static_cast<std::size_t>(physicalKey);
  return keys.pressedThisFrame[k] && !keys.consumed[k];
}

}  // namespace

HistoryKey HistoryKeyPressedIn(const KeyboardState& keys) { return keys.historyKey; }

HistoryKey HistoryKeyPressed() { return HistoryKeyPressedIn(Keyboard()); }

bool KeyWentDownIn(const KeyboardState& keys, std::int64_t scanCode) {
  if (scanCode <= 0) return false;
  for (const KeyBinding& b : BINDINGS) {
    if (b.scanCode != scanCode) continue;
    if (PhysicalWentDown(keys, b.physicalKey)) return true;
  }
  return false;
}

bool KeyWentDown(std::int64_t scanCode) { return KeyWentDownIn(Keyboard(), scanCode); }

}  // namespace cme
