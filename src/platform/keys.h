#pragma once
// Key state by PC scan code (set 1, without the extended prefix).
//
// The window layer records which physical keys are down in a plain record,
// refreshed from window events; IsKeyHeld reads it. Tests set the record
// directly. Physical keys are identified by the window system's own key
// numbers (USB-style scancodes, 0..KEY_SLOTS-1); KeyScanCode maps them to
// the scan codes the commands test.
#include <array>
#include <cstdint>

namespace cme {

// Scan codes tested by the commands.
enum ScanCode : int {
  SC_ESCAPE = 1, SC_1 = 2, SC_2 = 3, SC_3 = 4, SC_4 = 5, SC_MINUS = 12,
  SC_TAB = 15, SC_Q = 16, SC_W = 17, SC_E = 18, SC_P = 25, SC_ENTER = 28,
  SC_A = 30, SC_S = 31, SC_D = 32, SC_L = 38, SC_C = 46, SC_F1 = 59,
  SC_F2 = 60, SC_F3 = 61, SC_F4 = 62, SC_UP = 72, SC_LEFT = 75, SC_RIGHT = 77,
  SC_KEYPAD_PLUS = 78, SC_DOWN = 80, SC_INSERT = 82, SC_DELETE = 83,
};

constexpr int KEY_SLOTS = 512;

// Scan code (set 1) of a physical key, or 0 for a key no command tests.
int KeyScanCode(int physicalKey);

// The undo and redo shortcuts, read from the physical keys (they have no
// scan code of their own, so Z and Y alone stay without effect): Ctrl+Z
// undoes, Ctrl+Y and Ctrl+Shift+Z redo, with either Ctrl and either Shift
// key. A shortcut counts once per key-down of its Z or Y, in the frame after
// it went down, with Ctrl and Shift as they were at that moment (a quick
// Ctrl+Z whose Ctrl went down a frame earlier and came up with the Z still
// counts): holding it does not repeat.
enum class HistoryKey { None, Undo, Redo };

struct KeyboardState {
  // Key is physically down.
  std::array<std::uint8_t, KEY_SLOTS> down{};
  // Key went down since the last frame began: a press shorter than one frame
  // still counts as held in the next frame.
  std::array<std::uint8_t, KEY_SLOTS> pressedThisFrame{};
  // Key went down while a prompt or a key wait had the keyboard: commands do
  // not see it until it has been released and pressed again.
  std::array<std::uint8_t, KEY_SLOTS> consumed{};
  // The undo or redo shortcut whose Z or Y went down since the last frame
  // began.
  HistoryKey historyKey = HistoryKey::None;
};

// The one keyboard record of the program.
KeyboardState& Keyboard();

// Event handlers, called by the window layer for each key event.
// `channelHasKeyboard` is true while a prompt or a key wait is reading keys.
void NoteKeyDown(KeyboardState& keys, int physicalKey, bool channelHasKeyboard);
void NoteKeyUp(KeyboardState& keys, int physicalKey);
// Start of a new frame's event gathering: forget presses already seen.
void BeginKeyFrame(KeyboardState& keys);
// Everything released and forgotten (the window lost the keyboard).
void ReleaseAllKeys(KeyboardState& keys);

// −1 while the key with this scan code is held down in the window, else 0.
std::int64_t IsKeyHeld(std::int64_t scanCode);
std::int64_t IsKeyHeldIn(const KeyboardState& keys, std::int64_t scanCode);

HistoryKey HistoryKeyPressed();
HistoryKey HistoryKeyPressedIn(const KeyboardState& keys);

// True in the one frame after a key with this scan code went down (held on,
// it stays false): for keys that switch something once per press. A press
// that a prompt or a key wait took does not count.
bool KeyWentDown(std::int64_t scanCode);
bool KeyWentDownIn(const KeyboardState& keys, std::int64_t scanCode);

}  // namespace cme
