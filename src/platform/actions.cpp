/*
 * Holds the table of editor actions and the default keys, and turns key presses, key names and the
 * text of a bindings file into one another. The action's number is its index in the table, which a
 * compile-time check guards. Defaults are built once from a list of pairs; the active bindings
 * start as a copy of them and can be changed. ParseKeyBindings starts from the defaults, collects
 * the usable lines, settles conflicts and only then applies them, so a bad line costs its own
 * effect and not the rest. Names are compared without regard to ASCII case, and the names written
 * out can be read back.
 */
#include "platform/actions.h"

#include <algorithm>

#include "platform/keys.h"

namespace cme {
namespace {

using enum Action;
// Held actions are passed over by PressedActionOf, and ParseKeyBindings refuses Ctrl or Shift in
// their keys.
constexpr Trigger HELD = Trigger::Held;
constexpr Trigger PRESSED = Trigger::Pressed;

// The rows in the order of the enumeration (checked below).
constexpr std::array<ActionRow, ACTION_COUNT> ACTIONS{{
    {Forward, "forward", SC_W, HELD, "move forward", true},
    {Back, "back", SC_S, HELD, "move back", true},
    {MoveLeft, "left", SC_A, HELD, "move left", true},
    {MoveRight, "right", SC_D, HELD, "move right", true},
    {MoveUp, "up", SC_E, HELD, "move up", true},
    {MoveDown, "down", SC_C, HELD, "move down", true},
    {TurnUp, "look-up", SC_UP, HELD, "turn up (moving the mouse turns too)", true},
    {TurnDown, "look-down", SC_DOWN, HELD, "turn down", true},
    {TurnLeft, "turn-left", SC_LEFT, HELD, "turn left (banks the view)", true},
    {TurnRight, "turn-right", SC_RIGHT, HELD, "turn right (banks the view)", true},
    {FlyThrough, "fly-through", SC_Q, HELD, "fly through walls while held", true},
    {AddCube, "add-cube", SC_INSERT, HELD, "add a cube before the cube in front", true},
    {RemoveCube, "remove-cube", SC_DELETE, HELD, "remove the cube in front", true},
    {TextureUp, "texture-up", SC_KEYPAD_PLUS, HELD, "texture of the face in front up", true},
    {TextureDown, "texture-down", SC_MINUS, HELD, "texture of the face in front down", true},
    {RepeatYDown, "repeat-y-down", SC_1, HELD, "vertical texture repetition down", true},
    {RepeatYUp, "repeat-y-up", SC_2, HELD, "vertical texture repetition up", true},
    {RepeatXDown, "repeat-x-down", SC_3, HELD, "horizontal texture repetition down", true},
    {RepeatXUp, "repeat-x-up", SC_4, HELD, "horizontal texture repetition up", true},
    {CopyFace, "copy-face", SC_TAB, HELD, "copy the face settings", true},
    {PasteFace, "paste-face", SC_ENTER, HELD, "paste the face settings", true},
    {SetStart, "set-start", SC_P, HELD, "make the camera's pose the map's start position", true},
    {AlignToGrid, "snap-to-grid", SC_L, HELD, "snap the camera to the grid", true},
    {NewMap, "new-map", SC_F1, HELD, "new map: asks for the three upper bounds", true},
    {LoadMap, "load-map", SC_F2, HELD, "load a map", true},
    {SaveMap, "save-map", SC_F3, HELD, "save the map", true},
    {Overlay, "overlay", SC_F4, PRESSED, "hide / show the information overlay", true},
    {OpenRecovery, "open-recovery", 0, PRESSED, "open the recovery file the overlay tells of",
     true},
    {DiscardRecovery, "discard-recovery", 0, PRESSED,
     "discard the recovery file the overlay tells of", true},
    {Undo, "undo", 0, PRESSED, "undo one step", true},
    {Redo, "redo", 0, PRESSED, "redo one step", true},
    {Quit, "quit", SC_ESCAPE, HELD, "quit, keeping unsaved changes in a recovery file", true},
    {FullScreen, "full-screen", 0, PRESSED, "full screen on / off", true},
    {CornerAtPick, "corner-at-pick", 0, PRESSED, "selection corner at the cube in front", true},
    {FirstCornerAtPick, "first-corner-at-pick", 0, PRESSED,
     "first selection corner at the cube in front", true},
    {CornerAtCamera, "corner-at-camera", 0, PRESSED,
     "selection corner at the camera's cell", true},
    {FirstCornerAtCamera, "first-corner-at-camera", 0, PRESSED,
     "first selection corner at the camera's cell", true},
    {ClearSelection, "clear-selection", 0, PRESSED, "clear the selection", true},
    {FillRegion, "fill", 0, PRESSED, "fill the selection with cubes", true},
    {ClearRegion, "clear", 0, PRESSED, "empty the selection", true},
    {RegionWalls, "walls", 0, PRESSED, "make the selection's outer shell solid", true},
    {PaintRegion, "paint", 0, PRESSED, "paint every face in the selection", true},
    {PaintRegionFacing, "paint-facing", 0, PRESSED,
     "paint the faces facing as the face in front", true},
    {ReplaceTexture, "replace", 0, PRESSED,
     "replace the texture in front, in the selection", true},
    {CopyRegion, "copy-region", 0, PRESSED, "copy the selection", true},
    {CutRegion, "cut-region", 0, PRESSED, "cut the selection", true},
    {PasteRegion, "paste-region", 0, PRESSED, "paste the copied cells", true},
    {TurnClipboard, "turn-region", 0, PRESSED, "turn the copied cells a quarter turn", true},
    {MirrorClipboardX, "mirror-x", 0, PRESSED, "mirror the copied cells along x", true},
    {MirrorClipboardZ, "mirror-z", 0, PRESSED, "mirror the copied cells along z", true},
}};

// Compares each row's action with its index. Being constexpr, it runs in the assertion below and
// costs nothing when the program starts.
constexpr bool RowsInOrder() {
  for (int n = 0; n < ACTION_COUNT; ++n) {
    if (static_cast<int>(ACTIONS[static_cast<std::size_t>(n)].action) != n) return false;
  }
  return true;
}
// ActionRowOf indexes the table without a search, so a row out of place would give one action the
// name, help and trigger of another.
static_assert(RowsInOrder(), "one row per action, in the enumeration's order");

// One key for one action. An action with several keys has several rows, and their order becomes
// the order in its key list.
struct DefaultKey {
  Action action;
  KeyChord chord;
};

// The two flags are Ctrl, then Shift; the default of DiscardRecovery, written out as {KEY_F5,
// false, true}, is therefore Shift+F5.
constexpr KeyChord Plain(PhysicalKey key) { return KeyChord{key, false, false}; }
constexpr KeyChord Ctrl(PhysicalKey key) { return KeyChord{key, true, false}; }
constexpr KeyChord CtrlShift(PhysicalKey key) { return KeyChord{key, true, true}; }

// Each action's keys, the described key first. Beside the keypad's keys
// and the navigation block's Insert and Delete, which a laptop may lack,
// stand keys of the main block: B adds a cube, Backspace removes one,
// Equals (the key of "+" on a US keyboard) and PageUp raise the texture,
// PageDown lowers it.
constexpr DefaultKey DEFAULT_KEYS[] = {
    {Forward, Plain(KEY_W)},
    {Back, Plain(KEY_S)},
    {MoveLeft, Plain(KEY_A)},
    {MoveRight, Plain(KEY_D)},
    {MoveUp, Plain(KEY_E)},
    {MoveDown, Plain(KEY_C)},
    {TurnUp, Plain(KEY_UP)},
    {TurnUp, Plain(KEY_KP_8)},
    {TurnDown, Plain(KEY_DOWN)},
    {TurnDown, Plain(KEY_KP_2)},
    {TurnLeft, Plain(KEY_LEFT)},
    {TurnLeft, Plain(KEY_KP_4)},
    {TurnRight, Plain(KEY_RIGHT)},
    {TurnRight, Plain(KEY_KP_6)},
    {FlyThrough, Plain(KEY_Q)},
    {AddCube, Plain(KEY_INSERT)},
    {AddCube, Plain(KEY_KP_0)},
    {AddCube, Plain(KEY_B)},
    {RemoveCube, Plain(KEY_DELETE)},
    {RemoveCube, Plain(KEY_KP_PERIOD)},
    {RemoveCube, Plain(KEY_BACKSPACE)},
    {TextureUp, Plain(KEY_KP_PLUS)},
    {TextureUp, Plain(KEY_EQUALS)},
    {TextureUp, Plain(KEY_PAGEUP)},
    {TextureDown, Plain(KEY_MINUS)},
    {TextureDown, Plain(KEY_KP_MINUS)},
    {TextureDown, Plain(KEY_PAGEDOWN)},
    {RepeatYDown, Plain(KEY_1)},
    {RepeatYUp, Plain(KEY_2)},
    {RepeatXDown, Plain(KEY_3)},
    {RepeatXUp, Plain(KEY_4)},
    {CopyFace, Plain(KEY_TAB)},
    {PasteFace, Plain(KEY_RETURN)},
    {PasteFace, Plain(KEY_KP_ENTER)},
    {SetStart, Plain(KEY_P)},
    {AlignToGrid, Plain(KEY_L)},
    {NewMap, Plain(KEY_F1)},
    {LoadMap, Plain(KEY_F2)},
    {SaveMap, Plain(KEY_F3)},
    {Overlay, Plain(KEY_F4)},
    {OpenRecovery, Plain(KEY_F5)},
    {DiscardRecovery, KeyChord{KEY_F5, false, true}},
    {Undo, Ctrl(KEY_Z)},
    {Redo, Ctrl(KEY_Y)},
    {Redo, CtrlShift(KEY_Z)},
    {Quit, Plain(KEY_ESCAPE)},
    {FullScreen, Plain(KEY_F11)},
    {CornerAtPick, Ctrl(KEY_G)},
    {FirstCornerAtPick, CtrlShift(KEY_G)},
    {CornerAtCamera, Ctrl(KEY_H)},
    {FirstCornerAtCamera, CtrlShift(KEY_H)},
    {ClearSelection, Ctrl(KEY_U)},
    {FillRegion, Ctrl(KEY_F)},
    {ClearRegion, Ctrl(KEY_R)},
    {RegionWalls, Ctrl(KEY_O)},
    {PaintRegion, Ctrl(KEY_I)},
    {PaintRegionFacing, CtrlShift(KEY_I)},
    {ReplaceTexture, Ctrl(KEY_J)},
    {CopyRegion, Ctrl(KEY_K)},
    {CutRegion, Ctrl(KEY_X)},
    {PasteRegion, Ctrl(KEY_V)},
    {TurnClipboard, Ctrl(KEY_T)},
    {MirrorClipboardX, Ctrl(KEY_M)},
    {MirrorClipboardZ, CtrlShift(KEY_M)},
};

// Appends each chord to its action's list. The count is used as the next free slot and is not
// tested, so DEFAULT_KEYS must keep every action within MAX_KEYS_PER_ACTION; AddCube, for
// instance, fills slots 0, 1 and 2.
KeyBindings MakeDefaults() {
  KeyBindings b;
  for (const DefaultKey& d : DEFAULT_KEYS) {
    ActionKeys& keys = b.of(d.action);
    keys.chords[static_cast<std::size_t>(keys.count++)] = d.chord;
  }
  return b;
}

// KeyName and KeyOfName both search these pairs, so one entry serves writing and reading. A name
// must not contain a plus sign, a blank or a comma, because those split chords and key lists;
// hence words such as Minus and KeypadPlus.
struct NamedKey {
  PhysicalKey key;
  const char* name;
};

// Names of the keys a binding may use. Letters and digits are their own
// names, the function keys F1 to F12.
constexpr NamedKey KEY_NAMES[] = {
    {KEY_RETURN, "Enter"},       {KEY_ESCAPE, "Escape"},         {KEY_BACKSPACE, "Backspace"},
    {KEY_TAB, "Tab"},            {KEY_SPACE, "Space"},           {KEY_MINUS, "Minus"},
    {KEY_EQUALS, "Equals"},      {KEY_LEFTBRACKET, "LeftBracket"},
    {KEY_RIGHTBRACKET, "RightBracket"},                          {KEY_BACKSLASH, "Backslash"},
    {KEY_SEMICOLON, "Semicolon"}, {KEY_APOSTROPHE, "Apostrophe"}, {KEY_GRAVE, "Grave"},
    {KEY_COMMA, "Comma"},        {KEY_PERIOD, "Period"},         {KEY_SLASH, "Slash"},
    {KEY_INSERT, "Insert"},      {KEY_DELETE, "Delete"},         {KEY_HOME, "Home"},
    {KEY_END, "End"},            {KEY_PAGEUP, "PageUp"},         {KEY_PAGEDOWN, "PageDown"},
    {KEY_UP, "Up"},              {KEY_DOWN, "Down"},             {KEY_LEFT, "Left"},
    {KEY_RIGHT, "Right"},        {KEY_KP_DIVIDE, "KeypadDivide"},
    {KEY_KP_MULTIPLY, "KeypadMultiply"},                         {KEY_KP_MINUS, "KeypadMinus"},
    {KEY_KP_PLUS, "KeypadPlus"}, {KEY_KP_ENTER, "KeypadEnter"},  {KEY_KP_PERIOD, "KeypadPeriod"},
    {KEY_KP_0, "Keypad0"},       {KEY_KP_1, "Keypad1"},          {KEY_KP_2, "Keypad2"},
    {KEY_KP_3, "Keypad3"},       {KEY_KP_4, "Keypad4"},          {KEY_KP_5, "Keypad5"},
    {KEY_KP_6, "Keypad6"},       {KEY_KP_7, "Keypad7"},          {KEY_KP_8, "Keypad8"},
    {KEY_KP_9, "Keypad9"},
};

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The lengths are compared first, which keeps b[n] within range in the loop.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t n = 0; n < a.size(); ++n) {
    if (Lower(a[n]) != Lower(b[n])) return false;
  }
  return true;
}

// A carriage return counts as blank because lines are split at the newline alone; files with CRLF
// endings would otherwise end each line in a stray character.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Returns a view into the same characters, so it lives no longer than they do. A string of blanks
// gives an empty view.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A piece of the file quoted in a message: printable ASCII as it is, any
// other byte as \xNN, and cut short after 40 bytes, so that a message never
// carries control characters or broken text to the terminal.
std::string Quoted(std::string_view s) {
  static const char HEX[] = "0123456789abcdef";
  std::string out = "\"";
  std::size_t n = 0;
  // The limit counts bytes read, not characters written: 40 unprintable bytes become 160
  // characters. The counter outlives the loop to tell whether anything was cut off.
  for (; n < s.size() && n < 40; ++n) {
    // Unsigned, since a byte above 127 in a signed char would be negative and make a negative
    // index into HEX.
    const auto c = static_cast<unsigned char>(s[n]);
    // The quote and the backslash are escaped as well, so that neither can be mistaken for the
    // closing quote or the start of an escape.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      // High half first: byte 0x1B is written as \x1b.
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    }
  }
  if (n < s.size()) out += "...";
  return out + "\"";
}

// One usable line of a bindings file.
struct BindingLine {
  Action action;
  // May be empty: a line such as "undo =" is accepted and leaves the action without a key.
  ActionKeys keys;
  // Counted from 1, for messages. Lines are stored in file order, so these numbers rise through
  // the list.
  std::size_t line;
};

}  // namespace

const std::array<ActionRow, ACTION_COUNT>& ActionTable() { return ACTIONS; }

// Needs a value of the enumeration that has a row; the number is used as an index without a check.
const ActionRow& ActionRowOf(Action action) {
  return ACTIONS[static_cast<std::size_t>(action)];
}

// The pointer leads into the constant table, so it stays valid for the whole run. An unknown name
// gives null.
const ActionRow* ActionNamed(std::string_view name) {
  for (const ActionRow& row : ACTIONS) {
    if (SameName(name, row.name)) return &row;
  }
  return nullptr;
}

const ActionRow* ActionOfScanCode(std::int64_t scanCode) {
  // Rows without a scan code hold 0, so a search for 0 would wrongly find OpenRecovery, the first
  // of them.
  if (scanCode <= 0) return nullptr;
  for (const ActionRow& row : ACTIONS) {
    if (row.scanCode == scanCode) return &row;
  }
  return nullptr;
}

// Built on the first call and shared from then on; callers get a constant reference.
const KeyBindings& DefaultKeyBindings() {
  static const KeyBindings defaults = MakeDefaults();
  return defaults;
}

// A separate copy of the defaults that callers may change in place. Every caller shares the same
// object, so a change shows everywhere at once.
KeyBindings& ActiveKeyBindings() {
  static KeyBindings active = DefaultKeyBindings();
  return active;
}

// Finds the Pressed action whose chord matches with the most modifiers. With Ctrl+Shift+Z, Undo's
// Ctrl+Z matches with one modifier, then Redo's Ctrl+Shift+Z with two, and Redo wins. Without a
// match it returns false and leaves `action` untouched.
bool PressedActionOf(const KeyBindings& bindings, int physicalKey, int symbolKey, bool ctrl,
                     bool shift, Action& action) {
  int best = -1;
  for (const ActionRow& row : ACTIONS) {
    if (row.trigger != Trigger::Pressed) continue;
    const ActionKeys& keys = bindings.of(row.action);
    for (int n = 0; n < keys.count; ++n) {
      const KeyChord& c = keys.chords[static_cast<std::size_t>(n)];
      // Only missing modifiers rule a chord out; extra ones are allowed. Ctrl+Shift+Y still means
      // redo, as no chord in the defaults asks for more on that key.
      if ((c.ctrl && !ctrl) || (c.shift && !shift)) continue;
      // Letters follow the keyboard layout, so Ctrl+Z is the key that types Z even where the
      // layout moves it; other keys go by their position.
      const bool letter = c.key >= KEY_A && c.key <= KEY_Z;
      if (c.key != (letter ? symbolKey : physicalKey)) continue;
      const int modifiers = int{c.ctrl} + int{c.shift};
      // On equal modifiers the earlier match stays, so the table's order decides. Starting from -1
      // lets a chord without modifiers match at all.
      if (modifiers > best) {
        best = modifiers;
        action = row.action;
      }
    }
  }
  return best >= 0;
}

// Gives the name that KeyOfName reads back, or an empty string for a key without one. The
// arithmetic needs the codes of A to Z, 1 to 9 and F1 to F12 to run without gaps; 0 is tested by
// itself.
std::string KeyName(int physicalKey) {
  if (physicalKey >= KEY_A && physicalKey <= KEY_Z) {
    return std::string(1, static_cast<char>('A' + (physicalKey - KEY_A)));
  }
  if (physicalKey >= KEY_1 && physicalKey <= KEY_9) {
    return std::string(1, static_cast<char>('1' + (physicalKey - KEY_1)));
  }
  if (physicalKey == KEY_0) return "0";
  if (physicalKey >= KEY_F1 && physicalKey <= KEY_F12) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a
    // literal + std::string&& at -O2.
    std::string name = "F";
    name += std::to_string(physicalKey - KEY_F1 + 1);
    return name;
  }
  for (const NamedKey& k : KEY_NAMES) {
    if (k.key == physicalKey) return k.name;
  }
  return std::string();
}

// The reverse of KeyName, ignoring case. `physicalKey` is written only on success.
bool KeyOfName(std::string_view name, int& physicalKey) {
  if (name.size() == 1) {
    const char c = Lower(name[0]);
    if (c >= 'a' && c <= 'z') {
      physicalKey = KEY_A + (c - 'a');
      return true;
    }
    if (c >= '1' && c <= '9') {
      physicalKey = KEY_1 + (c - '1');
      return true;
    }
    if (c == '0') {
      physicalKey = KEY_0;
      return true;
    }
  }
  // No entry of KEY_NAMES is this short and begins with F, so a bad number can be refused at once
  // without searching there. At most two digits are read, so the number cannot overflow.
  if ((name.size() == 2 || name.size() == 3) && Lower(name[0]) == 'f') {
    int number = 0;
    for (const char c : name.substr(1)) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + (c - '0');
    }
    // Refuses F0, F13 and spellings with a leading zero such as F01. "f12" gives 1 * 10 + 2 = 12
    // and so KEY_F1 + 11.
    if (name[1] == '0' || number < 1 || number > 12) return false;
    physicalKey = KEY_F1 + number - 1;
    return true;
  }
  for (const NamedKey& k : KEY_NAMES) {
    if (SameName(name, k.name)) {
      physicalKey = k.key;
      return true;
    }
  }
  return false;
}

// Writes Ctrl before Shift; ChordOfName takes them in either order.
std::string ChordName(const KeyChord& chord) {
  return std::string(chord.ctrl ? "Ctrl+" : "") + (chord.shift ? "Shift+" : "") +
         KeyName(chord.key);
}

// Takes modifiers off the front up to the last plus sign; what is left must be a key name. The
// chord is built in a local copy, so `chord` keeps its value on failure.
bool ChordOfName(std::string_view text, KeyChord& chord) {
  KeyChord c;
  for (;;) {
    const std::size_t plus = text.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = text.substr(0, plus);
    // Each modifier may come once. In "Ctrl+Ctrl+A" the second one fails both tests and the chord
    // is refused.
    if (SameName(modifier, "Ctrl") && !c.ctrl) {
      c.ctrl = true;
    } else if (SameName(modifier, "Shift") && !c.shift) {
      c.shift = true;
    } else {
      return false;
    }
    text.remove_prefix(plus + 1);
  }
  // "Ctrl+" leaves an empty name here, which matches no key.
  if (!KeyOfName(text, c.key)) return false;
  chord = c;
  return true;
}

// The comma and blank are separators ParseKeyBindings skips, so the result can stand after the
// equals sign in a bindings file. No keys give an empty string.
std::string KeyListText(const ActionKeys& keys) {
  std::string text;
  for (int n = 0; n < keys.count; ++n) {
    if (n > 0) text += ", ";
    text += ChordName(keys.chords[static_cast<std::size_t>(n)]);
  }
  return text;
}

std::string ControlsHelpText(const KeyBindings& bindings) {
  constexpr std::size_t KEY_COLUMN = 30;
  std::string text;
  for (const ActionRow& row : ACTIONS) {
    if (!row.acted) continue;
    std::string keys = KeyListText(bindings.of(row.action));
    // An action can lose its last key to another one in a bindings file; the help then says so
    // instead of showing a gap.
    if (keys.empty()) keys = "(none)";
    text += "  " + keys;
    // Help texts start in one column, after the indent of 2 and a key column of 30. A list of 28
    // characters gets 2 blanks; from 29 on the fixed 2 blanks are used, which also keeps the
    // unsigned subtraction from wrapping for lists over 30.
    text += keys.size() + 1 < KEY_COLUMN ? std::string(KEY_COLUMN - keys.size(), ' ') : "  ";
    text += row.help;
    text += '\n';
  }
  return text;
}

// Leaves `bindings` usable whatever the text holds, and adds messages to `errors` without clearing
// it. Lines are first checked one by one, then against quit's last key, and are applied only at
// the end, because the defaults must still be intact while quit is examined.
void ParseKeyBindings(std::string_view text, const std::string& fileName, KeyBindings& bindings,
                      std::vector<std::string>& errors) {
  bindings = DefaultKeyBindings();
  const auto fail = [&](std::size_t line, const std::string& what) {
    errors.push_back(fileName + ":" + std::to_string(line) + ": " + what);
  };
  // An oversized text is refused whole, not cut off, so the defaults set above stand.
  if (text.size() > MAX_BINDINGS_FILE_BYTES) {
    errors.push_back(fileName + ": larger than " + std::to_string(MAX_BINDINGS_FILE_BYTES) +
                     " bytes, not read");
    return;
  }
  // A byte-order mark some editors put at the start.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<BindingLine> lines;
  std::size_t number = 0;
  while (!text.empty()) {
    // Counted before blank lines and comments are skipped, so the numbers in messages match those
    // of an editor.
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may have no newline. Adding 1 to npos would wrap to 0, remove nothing and
    // repeat the same line for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      fail(number, "expected ACTION = KEYS, found " + Quoted(line));
      continue;
    }
    const std::string_view name = Trimmed(line.substr(0, equals));
    const ActionRow* row = ActionNamed(name);
    if (row == nullptr) {
      fail(number, "no action is called " + Quoted(name));
      continue;
    }
    BindingLine parsed{row->action, ActionKeys{}, number};
    // Holds the first problem found on the line; once it is set the later checks are passed over,
    // so a line gives one message at most.
    std::string problem;
    std::string_view rest = line.substr(equals + 1);
    while (problem.empty()) {
      while (!rest.empty() && (IsBlank(rest.front()) || rest.front() == ',')) rest.remove_prefix(1);
      if (rest.empty()) break;
      std::size_t length = 0;
      while (length < rest.size() && !IsBlank(rest[length]) && rest[length] != ',') ++length;
      // Words end at a blank or a comma, so a chord is written without blanks: "Ctrl + Z" is read
      // as three words, and the first is already refused as a key.
      const std::string_view word = rest.substr(0, length);
      rest.remove_prefix(length);
      KeyChord chord;
      if (!ChordOfName(word, chord)) {
        problem = "no key is called " + Quoted(word);
      } else if (row->trigger == Trigger::Held && (chord.ctrl || chord.shift)) {
        problem = std::string(row->name) + " acts while its key is held: " + Quoted(word) +
                  " cannot have Ctrl or Shift";
      } else if (parsed.keys.count == MAX_KEYS_PER_ACTION) {
        // The limit is tested before repeats are, so once the list is full even a chord already in
        // it is refused.
        problem = "more than " + std::to_string(MAX_KEYS_PER_ACTION) + " keys for " + row->name;
      } else {
        const auto begin = parsed.keys.chords.begin();
        // A repeated chord is dropped without a message. Only the first `count` slots are
        // searched, as the rest hold no bound key.
        if (std::find(begin, begin + parsed.keys.count, chord) == begin + parsed.keys.count) {
          parsed.keys.chords[static_cast<std::size_t>(parsed.keys.count++)] = chord;
        }
      }
    }
    // Only accepted lines are in this list, so a refused line claims neither its action nor its
    // keys, and a later line may still take them.
    for (const BindingLine& earlier : lines) {
      if (!problem.empty()) break;
      if (earlier.action == parsed.action) {
        problem = std::string(row->name) + " was given its keys on line " +
                  std::to_string(earlier.line);
        break;
      }
      for (int n = 0; n < parsed.keys.count && problem.empty(); ++n) {
        const KeyChord& chord = parsed.keys.chords[static_cast<std::size_t>(n)];
        const auto begin = earlier.keys.chords.begin();
        if (std::find(begin, begin + earlier.keys.count, chord) != begin + earlier.keys.count) {
          problem = ChordName(chord) + " was given to " + ActionRowOf(earlier.action).name +
                    " on line " + std::to_string(earlier.line);
        }
      }
    }
    // Other actions may be left without a key, but quit may not.
    if (problem.empty() && parsed.action == Action::Quit && parsed.keys.count == 0) {
      problem = "quit needs a key";
    }
    if (!problem.empty()) {
      // The whole line is dropped, including its good keys, so its action is treated as if the
      // file had not named it.
      fail(number, problem);
      continue;
    }
    lines.push_back(parsed);
  }
  const auto takes = [](const BindingLine& l, const KeyChord& chord) {
    const auto begin = l.keys.chords.begin();
    return std::find(begin, begin + l.keys.count, chord) != begin + l.keys.count;
  };
  // Quit always keeps a key: a line that would take its last one is refused.
  const bool quitNamed = std::any_of(lines.begin(), lines.end(),
                                     [](const BindingLine& l) { return l.action == Action::Quit; });
  // If quit has a line, that line holds at least one key, and the check against earlier lines lets
  // no other line share it. Only quit's default keys can be taken away.
  if (!quitNamed) {
    const ActionKeys& quit = bindings.of(Action::Quit);
    // Each round either ends the loop or removes one line, so it comes to an end. With "new-map =
    // Escape", Escape is taken and nothing is left, so that line goes; the next round finds Escape
    // free and stops.
    for (;;) {
      int left = 0;
      const BindingLine* taker = nullptr;
      for (int n = 0; n < quit.count; ++n) {
        const KeyChord& chord = quit.chords[static_cast<std::size_t>(n)];
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [&](const BindingLine& l) { return takes(l, chord); });
        if (at == lines.end()) {
          ++left;
        } else if (taker == nullptr || at->line > taker->line) {
          // Of the lines taking quit's keys the last in the file is given up, so earlier ones keep
          // their effect.
          taker = &*at;
        }
      }
      if (left > 0 || taker == nullptr) break;
      // The message is made before the erase, because `taker` points into the vector and no longer
      // names this line afterwards.
      fail(taker->line, "it takes the last key of quit; give quit another key on a line of its own");
      lines.erase(lines.begin() + (taker - lines.data()));
    }
  }
  // The actions named get exactly their keys; the others lose any key that
  // the file gave to one of them.
  for (const BindingLine& line : lines) bindings.of(line.action) = line.keys;
  for (const ActionRow& row : ACTIONS) {
    const bool named = std::any_of(lines.begin(), lines.end(),
                                   [&](const BindingLine& l) { return l.action == row.action; });
    // A named action already has its keys. Going on would find each of them in its own line and
    // strip them all.
    if (named) continue;
    ActionKeys& keys = bindings.of(row.action);
    // The remaining chords are gathered without gaps, since readers look only at the first `count`
    // slots. With "fly-through = Up", TurnUp loses Up and keeps Keypad8, now in slot 0.
    ActionKeys kept;
    for (int n = 0; n < keys.count; ++n) {
      const KeyChord& chord = keys.chords[static_cast<std::size_t>(n)];
      const bool taken = std::any_of(lines.begin(), lines.end(),
                                     [&](const BindingLine& l) { return takes(l, chord); });
      if (!taken) kept.chords[static_cast<std::size_t>(kept.count++)] = chord;
    }
    // Replaced only after the loop, which is still reading the old list through the reference.
    keys = kept;
  }
}

}  // namespace cme
