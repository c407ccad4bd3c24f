/*
 * Keeps a record of which keys are down, newly pressed or taken by a prompt, and answers the
 * commands' questions from it. Key events set the flags through NoteKeyDown and NoteKeyUp, and a
 * key-down outside a prompt is also matched against the active bindings to mark an action. Queries
 * by scan code go through the action table to the bound physical keys, while queries by action
 * read the marks. BeginKeyFrame has to run before a frame's events are noted, since it wipes the
 * presses and marks they leave.
 */
#include "platform/keys.h"

#include <iterator>


namespace cme {
namespace {

bool InRange(int physicalKey) { return physicalKey >= 0 && physicalKey < KEY_SLOTS; }

// Whether a physical key bound to the action with this scan code is held
// (or was pressed since the frame began) and was not taken by a prompt.
template <typename KeyTest>
bool AnyKeyOf(std::int64_t scanCode, KeyTest test) {
  // The scan code names an action, and the keys tested are those bound to it now, so a rebound
  // command is found on its new key. A scan code with no row counts as not pressed.
  const ActionRow* row = ActionOfScanCode(scanCode);
  if (row == nullptr) return false;
  const ActionKeys& keys = ActiveKeyBindings().of(row->action);
  for (int n = 0; n < keys.count; ++n) {
    const int key = keys.chords[static_cast<std::size_t>(n)].key;
    if (InRange(key) && test(static_cast<std::size_t>(key))) return true;
  }
  return false;
}

}  // namespace

// Searches the other way from AnyKeyOf: the first row in table order with a chord on this key
// wins, and only the chord's key is compared. Rows with scan code 0 are skipped because 0 is the
// answer for no match.
int KeyScanCode(int physicalKey) {
  for (const ActionRow& row : ActionTable()) {
    if (row.scanCode == 0) continue;
    const ActionKeys& keys = ActiveKeyBindings().of(row.action);
    for (int n = 0; n < keys.count; ++n) {
      if (keys.chords[static_cast<std::size_t>(n)].key == physicalKey) return row.scanCode;
    }
  }
  return 0;
}

// Works by offset, which holds because KEY_A to KEY_Z are consecutive: 'c' and 'C' both give 4 + 2
// = 6, KEY_C.
PhysicalKey LetterKey(std::int64_t character) {
  if (character >= 'a' && character <= 'z') return static_cast<PhysicalKey>(KEY_A + (character - 'a'));
  if (character >= 'A' && character <= 'Z') return static_cast<PhysicalKey>(KEY_A + (character - 'A'));
  return KEY_UNKNOWN;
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

// The table is indexed by the scan code itself, so codes 0x00 to 0x58 need exactly 0x59 entries;
// one left out would shift the keys after it.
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

// The prefix decides the table: 0x48 is KEY_UP with it and KEY_KP_8 without.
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

// The region key each region action makes (the actions CornerAtPick ..
// MirrorClipboardZ, in the order of their enumeration).
constexpr RegionKey REGION_KEY_OF_ACTION[] = {
    RegionKey::CornerAtPick, RegionKey::FirstCornerAtPick, RegionKey::CornerAtCamera,
    RegionKey::FirstCornerAtCamera, RegionKey::Unselect, RegionKey::Fill, RegionKey::Clear,
    RegionKey::Walls, RegionKey::Paint, RegionKey::PaintFacing, RegionKey::Replace,
    RegionKey::Copy, RegionKey::Cut, RegionKey::Paste, RegionKey::Turn, RegionKey::MirrorX,
    RegionKey::MirrorZ,
};
// Ties the table's length to the span of region actions. The order is not checked, so moving an
// action in the enumeration means moving its entry here.
static_assert(std::size(REGION_KEY_OF_ACTION) ==
              static_cast<std::size_t>(Action::MirrorClipboardZ) -
                  static_cast<std::size_t>(Action::CornerAtPick) + 1);

// A key going down in the window: the shortcut it makes with the Ctrl and
// Shift keys down at this moment, if any. Region keys are also queued in
// the order pressed, so that a quick sequence within one slow frame keeps
// its order.
void NotePressedAction(KeyboardState& keys, int physicalKey, int symbolKey) {
  // A Ctrl or Shift that went down during a prompt does not count towards a shortcut until it is
  // pressed afresh.
  const auto isDown = [&](PhysicalKey key) {
    const auto k = static_cast<std::size_t>(key);
    return keys.down[k] && !keys.consumed[k];
  };
  const bool ctrl = isDown(KEY_LCTRL) || isDown(KEY_RCTRL);
  const bool shift = isDown(KEY_LSHIFT) || isDown(KEY_RSHIFT);
  Action action{};
  if (!PressedActionOf(ActiveKeyBindings(), physicalKey, symbolKey, ctrl, shift, action)) return;
  keys.pressedActions[static_cast<std::size_t>(action)] = 1;
  if (action >= Action::CornerAtPick && action <= Action::MirrorClipboardZ) {
    RegionKeys& pressed = keys.regionKeys;
    // With the queue full the key is dropped here, though its action is already marked above.
    if (pressed.count < pressed.keys.size()) {
      pressed.keys[pressed.count++] = REGION_KEY_OF_ACTION[static_cast<std::size_t>(action) -
                                                           static_cast<std::size_t>(Action::CornerAtPick)];
    }
  }
}

}  // namespace

// Records the key as down in either case, but a press during a prompt leaves neither a new-press
// flag nor an action. The consumed flag then stays until NoteKeyUp or ReleaseAllKeys clears it, so
// a key held past the prompt's end remains hidden from held-key queries.
void NoteKeyDown(KeyboardState& keys, int physicalKey, int symbolKey, bool channelHasKeyboard) {
  if (!InRange(physicalKey)) return;
  const auto k = static_cast<std::size_t>(physicalKey);
  keys.down[k] = 1;
  if (channelHasKeyboard) {
    keys.consumed[k] = 1;
  } else {
    keys.pressedThisFrame[k] = 1;
    NotePressedAction(keys, physicalKey, symbolKey);
  }
}

void NoteKeyDown(KeyboardState& keys, int physicalKey, bool channelHasKeyboard) {
  NoteKeyDown(keys, physicalKey, physicalKey, channelHasKeyboard);
}

// pressedThisFrame is left alone so that a tap that ends within the frame is still seen.
void NoteKeyUp(KeyboardState& keys, int physicalKey) {
  if (!InRange(physicalKey)) return;
  const auto k = static_cast<std::size_t>(physicalKey);
  keys.down[k] = 0;
  keys.consumed[k] = 0;
}

// down and consumed carry over, as they describe keys still held. Setting the count to 0 empties
// the queue; old entries stay in the array past the count.
void BeginKeyFrame(KeyboardState& keys) {
  keys.pressedThisFrame.fill(0);
  keys.pressedActions.fill(0);
  keys.regionKeys.count = 0;
}

// Also clears down and consumed, because a key released while another window has the keyboard may
// send no key-up here and would seem held.
void ReleaseAllKeys(KeyboardState& keys) {
  keys.down.fill(0);
  keys.pressedThisFrame.fill(0);
  keys.consumed.fill(0);
  keys.pressedActions.fill(0);
  keys.regionKeys.count = 0;
}

// A key tapped and released within one frame has down 0 and pressedThisFrame 1, and still gives
// -1.
std::int64_t IsKeyHeldIn(const KeyboardState& keys, std::int64_t scanCode) {
  return AnyKeyOf(scanCode, [&](std::size_t k) {
           return (keys.down[k] || keys.pressedThisFrame[k]) && !keys.consumed[k];
         })
             ? -1
             : 0;
}

std::int64_t IsKeyHeld(std::int64_t scanCode) { return IsKeyHeldIn(Keyboard(), scanCode); }

bool ActionPressedIn(const KeyboardState& keys, Action action) {
  return keys.pressedActions[static_cast<std::size_t>(action)] != 0;
}

bool ActionPressed(Action action) { return ActionPressedIn(Keyboard(), action); }

// Undo wins when both were pressed in one frame; the redo is not kept for the next.
HistoryKey HistoryKeyPressedIn(const KeyboardState& keys) {
  if (ActionPressedIn(keys, Action::Undo)) return HistoryKey::Undo;
  if (ActionPressedIn(keys, Action::Redo)) return HistoryKey::Redo;
  return HistoryKey::None;
}

HistoryKey HistoryKeyPressed() { return HistoryKeyPressedIn(Keyboard()); }

RecoveryKey RecoveryKeyPressedIn(const KeyboardState& keys) {
  if (ActionPressedIn(keys, Action::DiscardRecovery)) return RecoveryKey::Discard;
  if (ActionPressedIn(keys, Action::OpenRecovery)) return RecoveryKey::Open;
  return RecoveryKey::None;
}

RecoveryKey RecoveryKeyPressed() { return RecoveryKeyPressedIn(Keyboard()); }

// Returns a reference into the record, so the contents change with later key events and
// BeginKeyFrame. Only the first count entries are valid.
const RegionKeys& RegionKeysPressedIn(const KeyboardState& keys) { return keys.regionKeys; }

const RegionKeys& RegionKeysPressed() { return RegionKeysPressedIn(Keyboard()); }

bool KeyWentDownIn(const KeyboardState& keys, std::int64_t scanCode) {
  return AnyKeyOf(scanCode,
                  [&](std::size_t k) { return keys.pressedThisFrame[k] && !keys.consumed[k]; });
}

bool KeyWentDown(std::int64_t scanCode) { return KeyWentDownIn(Keyboard(), scanCode); }

}  // namespace cme
