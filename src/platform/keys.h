#pragma once
// Key state by PC scan code (set 1, without the extended prefix).
//
// The window layer records which physical keys are down in a plain record,
// refreshed from window events; IsKeyHeld reads it. Tests set the record
// directly. Physical keys are identified by USB key numbers (PhysicalKey,
// 0..KEY_SLOTS-1), into which each window layer translates its own events;
// which physical keys stand for a scan code, and which shortcuts a key-down
// makes, comes from the action table's active bindings (actions.h).
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/actions.h"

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

// Physical keys, numbered as USB keyboards number them (HID usage page 7):
// the numbering every window layer translates its own key events into.
enum PhysicalKey : int {
  KEY_UNKNOWN = 0,
  KEY_A = 4, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I, KEY_J, KEY_K, KEY_L,
  KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X,
  KEY_Y, KEY_Z,
  KEY_1 = 30, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0,
  KEY_RETURN = 40, KEY_ESCAPE, KEY_BACKSPACE, KEY_TAB, KEY_SPACE, KEY_MINUS, KEY_EQUALS,
  KEY_LEFTBRACKET, KEY_RIGHTBRACKET, KEY_BACKSLASH,
  KEY_SEMICOLON = 51, KEY_APOSTROPHE, KEY_GRAVE, KEY_COMMA, KEY_PERIOD, KEY_SLASH,
  KEY_CAPSLOCK,
  KEY_F1 = 58, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10,
  KEY_F11, KEY_F12,
  KEY_SCROLLLOCK = 71,
  KEY_INSERT = 73, KEY_HOME, KEY_PAGEUP, KEY_DELETE, KEY_END, KEY_PAGEDOWN, KEY_RIGHT,
  KEY_LEFT, KEY_DOWN, KEY_UP, KEY_NUMLOCKCLEAR,
  KEY_KP_DIVIDE = 84, KEY_KP_MULTIPLY, KEY_KP_MINUS, KEY_KP_PLUS, KEY_KP_ENTER, KEY_KP_1,
  KEY_KP_2, KEY_KP_3, KEY_KP_4, KEY_KP_5, KEY_KP_6, KEY_KP_7, KEY_KP_8, KEY_KP_9, KEY_KP_0,
  KEY_KP_PERIOD,
  KEY_LCTRL = 224, KEY_LSHIFT, KEY_LALT, KEY_LGUI, KEY_RCTRL, KEY_RSHIFT, KEY_RALT, KEY_RGUI,
};

// The physical key of a PC keyboard's scan code (set 1) as the window
// system reports it: the code's low byte, and whether it came with the 0xE0
// prefix (the extended keys: the arrows, Insert, Delete, Home, End and the
// page keys beside the keypad, the right Ctrl and Alt, the keypad's Enter
// and slash). KEY_UNKNOWN for a code that stands for no key above.
PhysicalKey PhysicalKeyOfScanCode(int scanCode, bool extended);

// Scan code (set 1) that a physical key stands for in the active bindings,
// or 0 for a key no command tests by scan code.
int KeyScanCode(int physicalKey);

// The letter key (KEY_A..KEY_Z) of a Latin letter in either case, else
// KEY_UNKNOWN: how the window layers turn the letter the layout prints on a
// key into the key a shortcut names.
PhysicalKey LetterKey(std::int64_t character);

// The undo and redo shortcuts (by default Ctrl+Z undoes, Ctrl+Y and
// Ctrl+Shift+Z redo, with either Ctrl and either Shift key; Z and Y alone
// do nothing). A shortcut counts once per key-down, in the frame after it
// went down, with Ctrl and Shift as they were at that moment (a quick
// Ctrl+Z whose Ctrl went down a frame earlier and came up with the Z still
// counts): holding it does not repeat.
enum class HistoryKey { None, Undo, Redo };

// The recovery keys, read like the history keys: F5 opens the recovery
// file the editor tells of, Shift+F5 (either Shift) discards it.
enum class RecoveryKey { None, Open, Discard };

// The region keys (selections and the operations on them): the action
// table's region shortcuts (Ctrl+G .. Ctrl+Shift+M by default), once per
// key-down, queued in the order pressed.
enum class RegionKey {
  None,
  CornerAtPick,
  FirstCornerAtPick,
  CornerAtCamera,
  FirstCornerAtCamera,
  Unselect,
  Fill,
  Clear,
  Walls,
  Paint,
  PaintFacing,
  Replace,
  Copy,
  Cut,
  Paste,
  Turn,
  MirrorX,
  MirrorZ,
};

constexpr std::size_t REGION_KEYS_PER_FRAME = 8;

struct RegionKeys {
  std::array<RegionKey, REGION_KEYS_PER_FRAME> keys{};
  std::size_t count = 0;
};

struct KeyboardState {
  // Key is physically down.
  std::array<std::uint8_t, KEY_SLOTS> down{};
  // Key went down since the last frame began: a press shorter than one frame
  // still counts as held in the next frame.
  std::array<std::uint8_t, KEY_SLOTS> pressedThisFrame{};
  // Key went down while a prompt or a key wait had the keyboard: commands do
  // not see it until it has been released and pressed again.
  std::array<std::uint8_t, KEY_SLOTS> consumed{};
  // Pressed actions (shortcuts) whose key went down since the last frame
  // began, indexed by Action.
  std::array<std::uint8_t, ACTION_COUNT> pressedActions{};
  // The region keys whose shortcuts went down since the last frame began,
  // in the order pressed (a slow frame loses none of a quick sequence;
  // beyond REGION_KEYS_PER_FRAME in one frame the last ones are dropped).
  RegionKeys regionKeys;
};

// The one keyboard record of the program.
KeyboardState& Keyboard();

// Event handlers, called by the window layer for each key event.
// `channelHasKeyboard` is true while a prompt or a key wait is reading keys.
// `symbolKey` is the letter key of the letter the active layout prints on
// the key (LetterKey), or the physical key itself for a key without a
// Latin letter; the shortcuts' letters are matched against it. Without it
// the key's place stands for its letter.
void NoteKeyDown(KeyboardState& keys, int physicalKey, int symbolKey, bool channelHasKeyboard);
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

RecoveryKey RecoveryKeyPressed();
RecoveryKey RecoveryKeyPressedIn(const KeyboardState& keys);

// True in the one frame after a key-down made this action's shortcut.
bool ActionPressed(Action action);
bool ActionPressedIn(const KeyboardState& keys, Action action);

// The region keys pressed since the last frame began, in order.
const RegionKeys& RegionKeysPressed();
const RegionKeys& RegionKeysPressedIn(const KeyboardState& keys);

// True in the one frame after a key with this scan code went down (held on,
// it stays false): for keys that switch something once per press. A press
// that a prompt or a key wait took does not count.
bool KeyWentDown(std::int64_t scanCode);
bool KeyWentDownIn(const KeyboardState& keys, std::int64_t scanCode);

}  // namespace cme
