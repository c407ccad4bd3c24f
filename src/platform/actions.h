#pragma once
// The editor's actions and the keys that trigger them: one table that the
// key state (keys.h) reads, that --help and the README's controls list,
// and that the user's bindings file changes. Adding an action is one row
// here (and a default key); the command that acts on it reads it through
// IsKeyHeld with its scan code, or through ActionPressed.
//
// Two kinds of action:
// - held: acts in every frame in which one of its keys is down, read with
//   IsKeyHeld (or KeyWentDown) by its scan code; its keys are physical
//   places on the keyboard (W A S D are a shape, whatever the layout
//   prints on them), and Ctrl and Shift do not change them;
// - pressed: a shortcut that counts once per key-down, with the Ctrl and
//   Shift keys as they were at that moment. A letter in a shortcut is the
//   letter the active layout prints on the key (Ctrl+Z is the key marked
//   Z on a German keyboard too); other keys are places.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cme {

enum class Action : int {
  // Camera (held).
  Forward, Back, MoveLeft, MoveRight, MoveUp, MoveDown,
  TurnUp, TurnDown, TurnLeft, TurnRight, FlyThrough,
  // Cubes and faces (held).
  AddCube, RemoveCube, TextureUp, TextureDown, RepeatYDown, RepeatYUp, RepeatXDown, RepeatXUp,
  CopyFace, PasteFace, SetStart, AlignToGrid,
  // Map commands (held) and the rest.
  NewMap, LoadMap, SaveMap, Overlay, OpenRecovery, DiscardRecovery, Undo, Redo, Quit,
  FullScreen,
  // Region operations.
  CornerAtPick, FirstCornerAtPick, CornerAtCamera, FirstCornerAtCamera, ClearSelection,
  FillRegion, ClearRegion, RegionWalls, PaintRegion, PaintRegionFacing, ReplaceTexture,
  CopyRegion, CutRegion, PasteRegion, TurnClipboard, MirrorClipboardX, MirrorClipboardZ,
};
constexpr int ACTION_COUNT = static_cast<int>(Action::MirrorClipboardZ) + 1;

enum class Trigger { Held, Pressed };

struct ActionRow {
  Action action;
  // The action's name in the bindings file.
  const char* name;
  // The scan code (set 1) that IsKeyHeld and KeyWentDown test it by; 0 for
  // a shortcut read at its key-down (ActionPressed).
  int scanCode;
  Trigger trigger;
  // What it does, as --help and the README say it.
  const char* help;
  // False while no command of the program acts on it yet: such a row keeps
  // its keys and its name, and is left out of --help and the README.
  bool acted;
};

// Every action, in the order of the Action enumeration (and of --help).
const std::array<ActionRow, ACTION_COUNT>& ActionTable();
const ActionRow& ActionRowOf(Action action);
// The action with this name (ASCII letters in any case), or nullptr.
const ActionRow* ActionNamed(std::string_view name);
// The held or pressed action tested by this scan code, or nullptr.
const ActionRow* ActionOfScanCode(std::int64_t scanCode);

// One key of an action: a PhysicalKey (keys.h) and, for shortcuts, the
// modifiers that must be down with it.
struct KeyChord {
  int key = 0;
  bool ctrl = false;
  bool shift = false;
  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

constexpr int MAX_KEYS_PER_ACTION = 8;

struct ActionKeys {
  std::array<KeyChord, MAX_KEYS_PER_ACTION> chords{};
  int count = 0;
};

// Which keys trigger each action, indexed by Action.
struct KeyBindings {
  std::array<ActionKeys, ACTION_COUNT> actions{};
  const ActionKeys& of(Action a) const { return actions[static_cast<std::size_t>(a)]; }
  ActionKeys& of(Action a) { return actions[static_cast<std::size_t>(a)]; }
};

// The keys every action has when no bindings file moves them.
const KeyBindings& DefaultKeyBindings();

// The bindings the program's key state reads; the defaults until the
// bindings file is applied at start-up.
KeyBindings& ActiveKeyBindings();

// The pressed action that a key going down triggers, with the modifiers
// down at that moment: `physicalKey` is the key's place, `symbolKey` the key
// whose letter the layout prints on it (the place itself for a key without
// a letter). Of the shortcuts whose modifiers are all down, the one with
// the most modifiers wins (Ctrl+Shift+Z over Ctrl+Z); false when none
// matches.
bool PressedActionOf(const KeyBindings& bindings, int physicalKey, int symbolKey, bool ctrl,
                     bool shift, Action& action);

// Key names as the bindings file, --help and the README write them: "W",
// "7", "F5", "Up", "Insert", "Keypad0", "KeypadPlus", "Equals", ...; and a
// chord as "Ctrl+Shift+Z". Names are read in any letter case.
std::string KeyName(int physicalKey);
bool KeyOfName(std::string_view name, int& physicalKey);
std::string ChordName(const KeyChord& chord);
bool ChordOfName(std::string_view text, KeyChord& chord);
// An action's keys as a list: "Insert, B, Keypad0".
std::string KeyListText(const ActionKeys& keys);

// The controls part of --help: one line per action that a command acts on,
// its keys and what it does.
std::string ControlsHelpText(const KeyBindings& bindings);

// Reads a bindings file's text (any bytes):
//   # a comment; blank lines are skipped
//   ACTION = KEY, KEY ...
// Each line names an action and gives it exactly the keys listed (none
// leaves it without a key); an action the file does not name keeps its
// default keys, less any that the file gives to another action. A line that
// cannot be used adds "FILE:LINE: what is wrong" to `errors` and changes
// nothing; the other lines still apply. `bindings` starts as the defaults.
void ParseKeyBindings(std::string_view text, const std::string& fileName, KeyBindings& bindings,
                      std::vector<std::string>& errors);

// Largest bindings file read; a longer one is refused as a whole.
constexpr std::size_t MAX_BINDINGS_FILE_BYTES = 64 * 1024;

}  // namespace cme
