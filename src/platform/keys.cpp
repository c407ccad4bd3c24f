#include "platform/keys.h"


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
    {KEY_ESCAPE, SC_ESCAPE},     {KEY_1, SC_1},
    {KEY_2, SC_2},               {KEY_3, SC_3},
    {KEY_4, SC_4},               {KEY_MINUS, SC_MINUS},
    {KEY_KP_MINUS, SC_MINUS},    {KEY_TAB, SC_TAB},
    {KEY_Q, SC_Q},               {KEY_W, SC_W},
    {KEY_E, SC_E},               {KEY_P, SC_P},
    {KEY_RETURN, SC_ENTER},      {KEY_KP_ENTER, SC_ENTER},
    {KEY_A, SC_A},               {KEY_S, SC_S},
    {KEY_D, SC_D},               {KEY_L, SC_L},
    {KEY_C, SC_C},               {KEY_F1, SC_F1},
    {KEY_F2, SC_F2},             {KEY_F3, SC_F3},
    {KEY_F4, SC_F4},
    {KEY_UP, SC_UP},             {KEY_KP_8, SC_UP},
    {KEY_LEFT, SC_LEFT},         {KEY_KP_4, SC_LEFT},
    {KEY_RIGHT, SC_RIGHT},       {KEY_KP_6, SC_RIGHT},
    {KEY_KP_PLUS, SC_KEYPAD_PLUS}, {KEY_DOWN, SC_DOWN},
    {KEY_KP_2, SC_DOWN},         {KEY_INSERT, SC_INSERT},
    {KEY_KP_0, SC_INSERT},       {KEY_DELETE, SC_DELETE},
    {KEY_KP_PERIOD, SC_DELETE},
};

bool InRange(int physicalKey) { return physicalKey >= 0 && physicalKey < KEY_SLOTS; }

}  // namespace

int KeyScanCode(int physicalKey) {
  for (const KeyBinding& b : BINDINGS) {
    if (b.physicalKey == physicalKey) return b.scanCode;
  }
  return 0;
}

namespace {

// Scan codes (set 1) of the main block and the keypad, in code order from
// 0x01; 0 where no key of the list above sits. The extended codes below
// reuse some of these numbers for the keys of the navigation block.
constexpr PhysicalKey SET1_KEYS[] = {
    KEY_UNKNOWN,     KEY_ESCAPE,     KEY_1,         KEY_2,         KEY_3,
    KEY_4,           KEY_5,          KEY_6,         KEY_7,         KEY_8,
    KEY_9,           KEY_0,          KEY_MINUS,     KEY_EQUALS,    KEY_BACKSPACE,
    KEY_TAB,         KEY_Q,          KEY_W,         KEY_E,         KEY_R,
    KEY_T,           KEY_Y,          KEY_U,         KEY_I,         KEY_O,
    KEY_P,           KEY_LEFTBRACKET, KEY_RIGHTBRACKET, KEY_RETURN, KEY_LCTRL,
    KEY_A,           KEY_S,          KEY_D,         KEY_F,         KEY_G,
    KEY_H,           KEY_J,          KEY_K,         KEY_L,         KEY_SEMICOLON,
    KEY_APOSTROPHE,  KEY_GRAVE,      KEY_LSHIFT,    KEY_BACKSLASH, KEY_Z,
    KEY_X,           KEY_C,          KEY_V,         KEY_B,         KEY_N,
    KEY_M,           KEY_COMMA,      KEY_PERIOD,    KEY_SLASH,     KEY_RSHIFT,
    KEY_KP_MULTIPLY, KEY_LALT,       KEY_SPACE,     KEY_CAPSLOCK,  KEY_F1,
    KEY_F2,          KEY_F3,         KEY_F4,        KEY_F5,        KEY_F6,
    KEY_F7,          KEY_F8,         KEY_F9,        KEY_F10,       KEY_NUMLOCKCLEAR,
    KEY_SCROLLLOCK,  KEY_KP_7,       KEY_KP_8,      KEY_KP_9,      KEY_KP_MINUS,
    KEY_KP_4,        KEY_KP_5,       KEY_KP_6,      KEY_KP_PLUS,   KEY_KP_1,
    KEY_KP_2,        KEY_KP_3,       KEY_KP_0,      KEY_KP_PERIOD, KEY_UNKNOWN,
    KEY_UNKNOWN,     KEY_UNKNOWN,    KEY_F11,       KEY_F12,  // 0x55..0x58
};

static_assert(sizeof SET1_KEYS / sizeof SET1_KEYS[0] == 0x59);
static_assert(SET1_KEYS[0x1C] == KEY_RETURN && SET1_KEYS[0x2C] == KEY_Z &&
              SET1_KEYS[0x3B] == KEY_F1 && SET1_KEYS[0x53] == KEY_KP_PERIOD &&
              SET1_KEYS[0x57] == KEY_F11);

struct ExtendedKey {
  int scanCode;
  PhysicalKey key;
};

// The keys sent with the 0xE0 prefix.
constexpr ExtendedKey SET1_EXTENDED_KEYS[] = {
    {0x1C, KEY_KP_ENTER}, {0x1D, KEY_RCTRL},  {0x35, KEY_KP_DIVIDE}, {0x38, KEY_RALT},
    {0x47, KEY_HOME},     {0x48, KEY_UP},     {0x49, KEY_PAGEUP},    {0x4B, KEY_LEFT},
    {0x4D, KEY_RIGHT},    {0x4F, KEY_END},    {0x50, KEY_DOWN},      {0x51, KEY_PAGEDOWN},
    {0x52, KEY_INSERT},   {0x53, KEY_DELETE}, {0x5B, KEY_LGUI},      {0x5C, KEY_RGUI},
};

}  // namespace

PhysicalKey PhysicalKeyOfScanCode(int scanCode, bool extended) {
  if (extended) {
    for (const ExtendedKey& e : SET1_EXTENDED_KEYS) {
      if (e.scanCode == scanCode) return e.key;
    }
    return KEY_UNKNOWN;
  }
  constexpr int count = static_cast<int>(sizeof SET1_KEYS / sizeof SET1_KEYS[0]);
  if (scanCode < 0 || scanCode >= count) return KEY_UNKNOWN;
  return SET1_KEYS[scanCode];
}

KeyboardState& Keyboard() {
  static KeyboardState state;
  return state;
}

namespace {

// A Z or Y going down in the window: the shortcut it makes with the Ctrl and
// Shift keys down at this moment, if any.
void NoteHistoryKey(KeyboardState& keys, int physicalKey) {
  const auto isDown = [&](PhysicalKey key) {
    const auto k = static_cast<std::size_t>(key);
    return keys.down[k] && !keys.consumed[k];
  };
  if (physicalKey == KEY_F5) {
    const bool shift = isDown(KEY_LSHIFT) || isDown(KEY_RSHIFT);
    keys.recoveryKey = shift ? RecoveryKey::Discard : RecoveryKey::Open;
    return;
  }
  if (physicalKey != KEY_Z && physicalKey != KEY_Y) return;
  if (!isDown(KEY_LCTRL) && !isDown(KEY_RCTRL)) return;
  const bool shift = isDown(KEY_LSHIFT) || isDown(KEY_RSHIFT);
  keys.historyKey =
      physicalKey == KEY_Z && !shift ? HistoryKey::Undo : HistoryKey::Redo;
}

// --- Region keys ------------------------------------------------------------
// The region keys in one place: which letter with Ctrl (and Shift) is which.

struct RegionBinding {
  PhysicalKey letter;
  RegionKey plain;  // with Ctrl
  RegionKey shift;  // with Ctrl and Shift; None when the letter has no such form
};

constexpr RegionBinding REGION_BINDINGS[] = {
    {KEY_G, RegionKey::CornerAtPick, RegionKey::FirstCornerAtPick},
    {KEY_H, RegionKey::CornerAtCamera, RegionKey::FirstCornerAtCamera},
    {KEY_U, RegionKey::Unselect, RegionKey::None},
    {KEY_F, RegionKey::Fill, RegionKey::None},
    {KEY_R, RegionKey::Clear, RegionKey::None},
    {KEY_O, RegionKey::Walls, RegionKey::None},
    {KEY_I, RegionKey::Paint, RegionKey::PaintFacing},
    {KEY_J, RegionKey::Replace, RegionKey::None},
    {KEY_K, RegionKey::Copy, RegionKey::None},
    {KEY_X, RegionKey::Cut, RegionKey::None},
    {KEY_V, RegionKey::Paste, RegionKey::None},
    {KEY_T, RegionKey::Turn, RegionKey::None},
    {KEY_M, RegionKey::MirrorX, RegionKey::MirrorZ},
};

// A letter going down in the window: the region key it makes with the Ctrl
// and Shift keys down at this moment, if any.
void NoteRegionKey(KeyboardState& keys, int physicalKey) {
  const auto isDown = [&](PhysicalKey key) {
    const auto k = static_cast<std::size_t>(key);
    return keys.down[k] && !keys.consumed[k];
  };
  if (!isDown(KEY_LCTRL) && !isDown(KEY_RCTRL)) return;
  const bool shift = isDown(KEY_LSHIFT) || isDown(KEY_RSHIFT);
  for (const RegionBinding& b : REGION_BINDINGS) {
    if (b.letter != physicalKey) continue;
    const RegionKey key = shift ? b.shift : b.plain;
    RegionKeys& pressed = keys.regionKeys;
    if (key != RegionKey::None && pressed.count < pressed.keys.size()) {
      pressed.keys[pressed.count++] = key;
    }
    return;
  }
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
    NoteRegionKey(keys, physicalKey);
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
  keys.recoveryKey = RecoveryKey::None;
  keys.regionKeys.count = 0;
}

void ReleaseAllKeys(KeyboardState& keys) {
  keys.down.fill(0);
  keys.pressedThisFrame.fill(0);
  keys.consumed.fill(0);
  keys.historyKey = HistoryKey::None;
  keys.recoveryKey = RecoveryKey::None;
  keys.regionKeys.count = 0;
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

RecoveryKey RecoveryKeyPressedIn(const KeyboardState& keys) { return keys.recoveryKey; }

RecoveryKey RecoveryKeyPressed() { return RecoveryKeyPressedIn(Keyboard()); }

const RegionKeys& RegionKeysPressedIn(const KeyboardState& keys) { return keys.regionKeys; }

const RegionKeys& RegionKeysPressed() { return RegionKeysPressedIn(Keyboard()); }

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
