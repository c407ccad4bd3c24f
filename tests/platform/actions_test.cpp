/*
 * Checks the action table, the key names, the pressed and held key state, the bindings parser and
 * the help text against one another. Table tests walk ActionTable() and look each row up again.
 * Key state tests feed events into a fresh KeyboardState and ask which actions or scan codes they
 * amount to. Parser tests go through Parse, which starts from default bindings and collects the
 * messages. The key state functions take no bindings argument and read the shared
 * ActiveKeyBindings(), so a test that changes those must use the ActiveBindings fixture, or later
 * tests in the same process would see the moved keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/actions.h"
#include "platform/keys.h"

namespace cme {
namespace {

// Puts the default bindings back after a test that changed the active ones.
class ActiveBindings : public ::testing::Test {
 protected:
  // GoogleTest runs TearDown even when a failed ASSERT has left the test body early, so the
  // restore does not depend on the test passing.
  void TearDown() override { ActiveKeyBindings() = DefaultKeyBindings(); }
};

// Reads just the first count slots of the chord array and drops Ctrl and Shift: Ctrl+Z and plain Z
// both come back as KEY_Z. Checks that care about modifiers compare chords or use ChordName
// instead.
std::vector<int> KeysOf(const KeyBindings& bindings, Action action) {
  std::vector<int> keys;
  const ActionKeys& k = bindings.of(action);
  for (int n = 0; n < k.count; ++n) keys.push_back(k.chords[static_cast<std::size_t>(n)].key);
  return keys;
}

// The three containers live across all rows, so a name, code or chord is compared with those of
// every earlier row and not just within its own.
TEST(ActionTable, NamesScanCodesAndDefaultChordsAreEachOnesOwn) {
  std::set<std::string> names;
  std::set<int> codes;
  std::vector<KeyChord> chords;
  for (const ActionRow& row : ActionTable()) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(names.insert(row.name).second) << "name used twice";
    // Code 0 means that the row has no scan code. Several rows may share it, so it is kept out of
    // the uniqueness check and of the lookup by code.
    if (row.scanCode != 0) {
      EXPECT_TRUE(codes.insert(row.scanCode).second) << "code used twice";
    }
    // Addresses are compared, not contents: the lookups must hand back the table's own row, not an
    // equal copy.
    EXPECT_EQ(ActionNamed(row.name), &row);
    EXPECT_EQ(&ActionRowOf(row.action), &row);
    if (row.scanCode != 0) {
      EXPECT_EQ(ActionOfScanCode(row.scanCode), &row);
    }
    // A held action is read by its scan code; a shortcut has none (F4,
    // switched once per press, is read by its code's key-down).
    if (row.trigger == Trigger::Held) {
      EXPECT_NE(row.scanCode, 0);
    }
    const ActionKeys& keys = DefaultKeyBindings().of(row.action);
    // At least one chord is a rule for the defaults alone; a bindings file may leave an action
    // other than quit without keys.
    EXPECT_GE(keys.count, 1);
    for (int n = 0; n < keys.count; ++n) {
      const KeyChord& chord = keys.chords[static_cast<std::size_t>(n)];
      EXPECT_FALSE(KeyName(chord.key).empty()) << chord.key;
      // The parser holds files to the same rule and refuses a line such as "left = Ctrl+A", so the
      // defaults must not break it either.
      if (row.trigger == Trigger::Held) {
        EXPECT_FALSE(chord.ctrl || chord.shift);
      }
      // chord is added after this loop, so it is compared with the earlier chords of its own row
      // as well but not with itself.
      for (const KeyChord& other : chords) EXPECT_FALSE(other == chord) << ChordName(chord);
      chords.push_back(chord);
    }
  }
  EXPECT_EQ(ActionNamed("Add-Cube"), &ActionRowOf(Action::AddCube)) << "any letter case";
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero byte inside the last name, which is 10 characters long. As a
  // plain C string it would end after "add-cube" and be found.
  for (const std::string_view bad : {""sv, "add"sv, "add-cube "sv, "addcube"sv, "add-cube\0x"sv}) {
    EXPECT_EQ(ActionNamed(bad), nullptr) << bad;
  }
}

// Every key the commands tested by scan code before keeps its code (the
// described keys and their equivalents), and the main-block alternatives
// join them.
TEST(ActionTable, DescribedKeysKeepTheirCodesAndAlternativesJoinThem) {
  const struct {
    Action action;
    int scanCode;
    std::vector<int> keys;
  } cases[] = {
      {Action::Quit, 1, {KEY_ESCAPE}},
      {Action::RepeatYDown, 2, {KEY_1}},
      {Action::RepeatYUp, 3, {KEY_2}},
      {Action::RepeatXDown, 4, {KEY_3}},
      {Action::RepeatXUp, 5, {KEY_4}},
      {Action::TextureDown, 12, {KEY_MINUS, KEY_KP_MINUS, KEY_PAGEDOWN}},
      {Action::CopyFace, 15, {KEY_TAB}},
      {Action::FlyThrough, 16, {KEY_Q}},
      {Action::Forward, 17, {KEY_W}},
      {Action::MoveUp, 18, {KEY_E}},
      {Action::SetStart, 25, {KEY_P}},
      {Action::PasteFace, 28, {KEY_RETURN, KEY_KP_ENTER}},
      {Action::MoveLeft, 30, {KEY_A}},
      {Action::Back, 31, {KEY_S}},
      {Action::MoveRight, 32, {KEY_D}},
      {Action::AlignToGrid, 38, {KEY_L}},
      {Action::MoveDown, 46, {KEY_C}},
      {Action::NewMap, 59, {KEY_F1}},
      {Action::LoadMap, 60, {KEY_F2}},
      {Action::SaveMap, 61, {KEY_F3}},
      {Action::Overlay, 62, {KEY_F4}},
      {Action::TurnUp, 72, {KEY_UP, KEY_KP_8}},
      {Action::TurnLeft, 75, {KEY_LEFT, KEY_KP_4}},
      {Action::TurnRight, 77, {KEY_RIGHT, KEY_KP_6}},
      {Action::TextureUp, 78, {KEY_KP_PLUS, KEY_EQUALS, KEY_PAGEUP}},
      {Action::TurnDown, 80, {KEY_DOWN, KEY_KP_2}},
      {Action::AddCube, 82, {KEY_INSERT, KEY_KP_0, KEY_B}},
      {Action::RemoveCube, 83, {KEY_DELETE, KEY_KP_PERIOD, KEY_BACKSPACE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ActionRowOf(c.action).name);
    EXPECT_EQ(ActionRowOf(c.action).scanCode, c.scanCode);
    EXPECT_EQ(KeysOf(DefaultKeyBindings(), c.action), c.keys);
    for (const int key : c.keys) {
      // KeyScanCode answers from the active bindings, so this part holds only while they equal the
      // defaults.
      EXPECT_EQ(KeyScanCode(key), c.scanCode) << KeyName(key);
      // A new state for each key shows that the key alone makes the code held, without help from
      // an equivalent pressed before it. IsKeyHeldIn gives -1 for held and 0 for not held.
      KeyboardState keys;
      NoteKeyDown(keys, key, false);
      EXPECT_EQ(IsKeyHeldIn(keys, c.scanCode), -1) << KeyName(key);
    }
  }
}

// A keyboard without a keypad and without Insert, Delete, Home, End and
// the page keys (a laptop's) still reaches every action.
TEST(ActionTable, EveryActionHasAKeyOfALaptopKeyboard) {
  // The ranges lean on the numeric order of the KEY_ constants. Escape is the one default key of
  // quit and Tab that of CopyFace, so both must fall inside one of these ranges for the test to
  // pass.
  const auto onLaptop = [](int key) {
    return (key >= KEY_A && key <= KEY_SLASH) || (key >= KEY_F1 && key <= KEY_F12) ||
           (key >= KEY_RIGHT && key <= KEY_UP);
  };
  for (const ActionRow& row : ActionTable()) {
    bool reached = false;
    // One reachable key is enough for an action. Modifiers are dropped by KeysOf, so a shortcut is
    // judged by its main key.
    for (const int key : KeysOf(DefaultKeyBindings(), row.action)) reached |= onLaptop(key);
    EXPECT_TRUE(reached) << row.name;
  }
}

TEST(KeyNames, EveryNameReadsBackAndAnyCaseIsRead) {
  int named = 0;
  for (int key = 0; key < KEY_SLOTS; ++key) {
    const std::string name = KeyName(key);
    if (name.empty()) continue;
    ++named;
    // -1 is no key slot, so a KeyOfName that reports success without setting the result fails the
    // comparison below.
    int back = -1;
    EXPECT_TRUE(KeyOfName(name, back)) << name;
    EXPECT_EQ(back, key) << name;
  }
  // Without this lower bound of 88 names the loop would also pass if KeyName returned nothing for
  // every key.
  EXPECT_GE(named, 26 + 10 + 12 + 40);
  // Modifiers may come in any order and letter case, but not twice and not without a key after
  // them. Function key numbers run from 1 to 12 without a leading zero, so F0, F01 and F13 are
  // refused.
  const struct {
    const char* text;
    bool ok;
    KeyChord chord;
  } cases[] = {
      {"w", true, {KEY_W, false, false}},
      {"ctrl+z", true, {KEY_Z, true, false}},
      {"Shift+CTRL+z", true, {KEY_Z, true, true}},
      {"Ctrl+Shift+F5", true, {KEY_F5, true, true}},
      {"f12", true, {KEY_F12, false, false}},
      {"keypadplus", true, {KEY_KP_PLUS, false, false}},
      {"0", true, {KEY_0, false, false}},
      {"F13", false, {}},
      {"F0", false, {}},
      {"F01", false, {}},
      {"Ctrl+", false, {}},
      {"Ctrl+Ctrl+Z", false, {}},
      {"Alt+Z", false, {}},
      {"+", false, {}},
      {"", false, {}},
      {"Insert2", false, {}},
      {"\xC3\xA4", false, {}},
  };
  for (const auto& c : cases) {
    // None of the good cases yields plain Q, so a chord that was not written shows there, and a
    // refused name must leave exactly this value behind.
    KeyChord chord{KEY_Q, false, false};
    EXPECT_EQ(ChordOfName(c.text, chord), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(chord, c.chord) << c.text;
    }
    if (!c.ok) {
      EXPECT_EQ(chord, (KeyChord{KEY_Q, false, false})) << "left alone: " << c.text;
    }
  }
}

// A key event as the window layers report it: the key's place and the key
// whose letter the layout prints on it.
struct LayoutKey {
  // Down uses both place and symbol, Up uses the place alone, and NextFrame uses neither, which is
  // why both default to KEY_UNKNOWN.
  enum Kind { Down, Up, NextFrame } kind;
  int place = KEY_UNKNOWN;
  int symbol = KEY_UNKNOWN;
};

TEST(LayoutShortcuts, LettersOfShortcutsFollowTheLayoutMovementStaysInPlace) {
  using E = LayoutKey;
  const E ctrl{E::Down, KEY_LCTRL, KEY_LCTRL}, shift{E::Down, KEY_LSHIFT, KEY_LSHIFT};
  // German: Z and Y swap places. French: A and Q, Z and W swap.
  const E deZ{E::Down, KEY_Y, KEY_Z}, deY{E::Down, KEY_Z, KEY_Y};
  // The key at the place of W prints Z here. With Ctrl it must undo by its letter and at the same
  // time count as SC_W held by its place, which the French cases below expect together.
  const E frZ{E::Down, KEY_W, KEY_Z}, frW{E::Down, KEY_Z, KEY_W};
  // A layout without Latin letters: the place stands for the letter.
  const E ruZ{E::Down, KEY_Z, KEY_Z};
  // A chord with Shift goes to its own action if there is one: Ctrl+Shift+G sets the first corner.
  // Otherwise the extra modifier is ignored, so Ctrl+Shift+U clears the selection as Ctrl+U does,
  // and Ctrl+F5 acts as F5.
  const struct Case {
    const char* what;
    std::vector<LayoutKey> events;
    Action pressed;  // Action::Quit for none
    int heldCode;    // a scan code that must be held, or 0
  } cases[] = {
      {"German Ctrl+Z undoes", {ctrl, deZ}, Action::Undo, 0},
      {"German Ctrl+Y redoes", {ctrl, deY}, Action::Redo, 0},
      {"German Ctrl+Shift+Z redoes", {ctrl, shift, deZ}, Action::Redo, 0},
      {"German Z alone does nothing", {deZ}, Action::Quit, 0},
      {"French Ctrl+Z undoes", {ctrl, frZ}, Action::Undo, SC_W},
      {"French Ctrl+W is no shortcut", {ctrl, frW}, Action::Quit, 0},
      {"French Z-labelled key moves forward", {frZ}, Action::Quit, SC_W},
      {"Russian Ctrl on Z's place undoes", {ctrl, ruZ}, Action::Undo, 0},
      {"Ctrl+Shift+Y redoes", {ctrl, shift, deY}, Action::Redo, 0},
      {"region key by letter", {ctrl, {E::Down, KEY_H, KEY_G}}, Action::CornerAtPick, 0},
      {"with Shift the first corner", {ctrl, shift, {E::Down, KEY_G, KEY_G}},
       Action::FirstCornerAtPick, 0},
      {"Shift without a shortcut of its own", {ctrl, shift, {E::Down, KEY_U, KEY_U}},
       Action::ClearSelection, 0},
      {"F5 is a place", {{E::Down, KEY_F5, KEY_F5}}, Action::OpenRecovery, 0},
      {"Shift+F5", {shift, {E::Down, KEY_F5, KEY_F5}}, Action::DiscardRecovery, 0},
      {"Ctrl+F5 still opens", {ctrl, {E::Down, KEY_F5, KEY_F5}}, Action::OpenRecovery, 0},
      {"Ctrl let go first", {ctrl, {E::Up, KEY_LCTRL, KEY_LCTRL}, deZ}, Action::Quit, 0},
      {"held into the next frame", {ctrl, deZ, {E::NextFrame}}, Action::Quit, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyboardState keys;
    for (const LayoutKey& e : c.events) {
      if (e.kind == E::Down) NoteKeyDown(keys, e.place, e.symbol, false);
      if (e.kind == E::Up) NoteKeyUp(keys, e.place);
      // A press counts for the frame in which it happened. After this call Ctrl+Z is still down
      // but must no longer report Undo, or a held shortcut would repeat every frame.
      if (e.kind == E::NextFrame) BeginKeyFrame(keys);
    }
    // Every action is asked, not just the expected one, so a key that sets off a second action
    // fails too. Quit stands for no action, so no case can expect a real Quit press.
    for (const ActionRow& row : ActionTable()) {
      EXPECT_EQ(ActionPressedIn(keys, row.action),
                row.action == c.pressed && c.pressed != Action::Quit)
          << row.name;
    }
    // All codes from 1 to 129 other than heldCode must read as not held; with heldCode 0 that
    // means every one of them.
    for (int code = 1; code < 130; ++code) {
      EXPECT_EQ(IsKeyHeldIn(keys, code), code == c.heldCode ? -1 : 0) << code;
    }
  }
}

TEST(LayoutShortcuts, LetterKeyOfCharacters) {
  EXPECT_EQ(LetterKey('a'), KEY_A);
  EXPECT_EQ(LetterKey('Z'), KEY_Z);
  EXPECT_EQ(LetterKey('z'), KEY_Z);
  // '@' and '[' lie directly beside A to Z, '`' and '{' beside a to z, which catches a bound that
  // is off by one. -97 is 'a' negated and catches a lost sign. The list type is spelled out
  // because the elements mix char and int, from which it could not be deduced.
  for (const std::int64_t other : std::initializer_list<std::int64_t>{
           0, '0', '@', '[', '`', '{', 0xE4, 0x44F, 0x40000039, -97}) {
    EXPECT_EQ(LetterKey(other), KEY_UNKNOWN) << other;
  }
}

// Runs the parser as start-up does, on the defaults.
struct Parsed {
  // The parser changes the bindings in place and leaves unnamed actions alone, so this member must
  // start out holding the defaults.
  KeyBindings bindings;
  std::vector<std::string> errors;
};

// The word "bindings" passed here is the file name that each message starts with, as in
// "bindings:2: ...".
Parsed Parse(std::string_view text) {
  Parsed p;
  ParseKeyBindings(text, "bindings", p.bindings, p.errors);
  return p;
}

TEST(BindingsFile, GoodLinesMoveKeysAndTheRestKeepTheirDefaults) {
  {
    SCOPED_TRACE("nothing but comments and blanks");
    const Parsed p = Parse("# my keys\n\n   \t\r\n  # indented comment\n");
    EXPECT_TRUE(p.errors.empty());
    for (const ActionRow& row : ActionTable()) {
      EXPECT_EQ(KeysOf(p.bindings, row.action), KeysOf(DefaultKeyBindings(), row.action));
    }
  }
  {
    SCOPED_TRACE("Insert moved to I, Delete given Insert's old key");
    const Parsed p = Parse("add-cube = I\r\nremove-cube = Insert, Delete\n");
    // The message is evaluated only when the check fails, and then the list is not empty, so
    // front() is valid.
    EXPECT_TRUE(p.errors.empty()) << p.errors.front();
    EXPECT_EQ(KeysOf(p.bindings, Action::AddCube), (std::vector<int>{KEY_I}));
    EXPECT_EQ(KeysOf(p.bindings, Action::RemoveCube), (std::vector<int>{KEY_INSERT, KEY_DELETE}));
    EXPECT_EQ(KeysOf(p.bindings, Action::Forward), (std::vector<int>{KEY_W}));
  }
  {
    SCOPED_TRACE("a key taken from an action the file does not name; any case, blanks");
    // The text starts with a UTF-8 byte order mark, separates keys by blanks as well as a comma,
    // and has no final newline. Up and Keypad8 are defaults of look-up; forward takes them, and
    // look-up then takes PageUp from texture-up.
    const Parsed p = Parse("\xEF\xBB\xBF  FORWARD=up   keypad8,W\nlook-up = PageUp");
    EXPECT_TRUE(p.errors.empty()) << p.errors.front();
    EXPECT_EQ(KeysOf(p.bindings, Action::Forward), (std::vector<int>{KEY_UP, KEY_KP_8, KEY_W}));
    EXPECT_EQ(KeysOf(p.bindings, Action::TurnUp), (std::vector<int>{KEY_PAGEUP}));
    EXPECT_EQ(KeysOf(p.bindings, Action::TextureUp), (std::vector<int>{KEY_KP_PLUS, KEY_EQUALS}))
        << "PageUp went to look-up";
  }
  {
    SCOPED_TRACE("shortcuts swapped, one left without keys");
    const Parsed p = Parse("undo = Ctrl+U, Ctrl+Z\nredo = Ctrl+Shift+U\noverlay =\n");
    EXPECT_TRUE(p.errors.empty()) << p.errors.front();
    EXPECT_EQ(ChordName(p.bindings.of(Action::Undo).chords[0]), "Ctrl+U");
    EXPECT_EQ(p.bindings.of(Action::Redo).count, 1);
    EXPECT_EQ(p.bindings.of(Action::ClearSelection).count, 0) << "Ctrl+U went to undo";
    EXPECT_EQ(p.bindings.of(Action::Overlay).count, 0);
    Action a{};
    // The two flags are Ctrl and Shift. Undo has Ctrl+U and redo Ctrl+Shift+U, so with Shift down
    // the exact chord must win over the one without it.
    EXPECT_TRUE(PressedActionOf(p.bindings, KEY_U, KEY_U, true, false, a));
    EXPECT_EQ(a, Action::Undo);
    EXPECT_TRUE(PressedActionOf(p.bindings, KEY_U, KEY_U, true, true, a));
    EXPECT_EQ(a, Action::Redo);
  }
}

TEST(BindingsFile, EachBadLineNamesItsNumberAndTheOthersStillApply) {
  // Lines count from 1. A refused line is dropped whole, and the lines after it are still read.
  const std::string text =
      "forward = Up\n"                    // 1 good
      "this line has no equals sign\n"    // 2
      "fly = Q\n"                         // 3 no such action
      "back = Dwon\n"                     // 4 no such key
      "left = Ctrl+A\n"                   // 5 held action with a modifier
      "right = 1, 2, 3, 4, 5, 6, 7, 8, 9\n"  // 6 too many keys
      "forward = W\n"                     // 7 action given twice
      "up = Up\n"                         // 8 key given to two actions
      "quit =\n"                          // 9 quit without a key
      "= W\n"                             // 10 no action
      "down = \x01\xff\x1b[2J\n"          // 11 control bytes: quoted
      "right = X\n";                      // 12 good
  const Parsed p = Parse(text);
  const std::vector<std::string> expected = {
      "bindings:2: expected ACTION = KEYS, found \"this line has no equals sign\"",
      "bindings:3: no action is called \"fly\"",
      "bindings:4: no key is called \"Dwon\"",
      "bindings:5: left acts while its key is held: \"Ctrl+A\" cannot have Ctrl or Shift",
      "bindings:6: more than 8 keys for right",
      "bindings:7: forward was given its keys on line 1",
      "bindings:8: Up was given to forward on line 1",
      "bindings:9: quit needs a key",
      "bindings:10: no action is called \"\"",
      "bindings:11: no key is called \"\\x01\\xff\\x1b[2J\"",
  };
  EXPECT_EQ(p.errors, expected);
  EXPECT_EQ(KeysOf(p.bindings, Action::Forward), (std::vector<int>{KEY_UP}));
  EXPECT_EQ(KeysOf(p.bindings, Action::MoveRight), (std::vector<int>{KEY_X}));
  // Forward took Up from the default keys of this action, which leaves the keypad key.
  EXPECT_EQ(KeysOf(p.bindings, Action::TurnUp), (std::vector<int>{KEY_KP_8}));
  for (const Action a : {Action::Back, Action::MoveLeft, Action::MoveUp, Action::MoveDown,
                         Action::Quit, Action::AddCube}) {
    EXPECT_EQ(KeysOf(p.bindings, a), KeysOf(DefaultKeyBindings(), a)) << ActionRowOf(a).name;
  }
}

TEST(BindingsFile, QuitKeepsAKeyAndOversizedFilesAreRefused) {
  {
    const Parsed p = Parse("\n\noverlay = Escape\n");
    ASSERT_EQ(p.errors.size(), 1u);
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with that text.
    EXPECT_EQ(p.errors[0].rfind("bindings:3: ", 0), 0u) << p.errors[0];
    EXPECT_EQ(KeysOf(p.bindings, Action::Quit), (std::vector<int>{KEY_ESCAPE}));
    EXPECT_EQ(KeysOf(p.bindings, Action::Overlay), (std::vector<int>{KEY_F4}));
  }
  {
    // Quit has moved to F12 by the time overlay asks for Escape, so nothing is left without a key.
    const Parsed p = Parse("quit = F12\noverlay = Escape\n");
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(KeysOf(p.bindings, Action::Quit), (std::vector<int>{KEY_F12}));
  }
  {
    std::string big(MAX_BINDINGS_FILE_BYTES + 1, '#');
    // The text is now 14 bytes over the limit, with one good line followed by a long comment. A
    // parser that read just the beginning would move forward to Up, so finding W below shows that
    // nothing was applied.
    big.insert(0, "forward = Up\n");
    const Parsed p = Parse(big);
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_NE(p.errors[0].find("not read"), std::string::npos);
    EXPECT_EQ(KeysOf(p.bindings, Action::Forward), (std::vector<int>{KEY_W}));
  }
}

// Any bytes: no fault, every message one line of printable text naming the
// file, and quit always keeps a key.
TEST(BindingsFile, AnyBytesGiveReadableMessages) {
  // The seed is fixed and the C++ standard defines the sequence of mt19937, so a failing round
  // comes back on every run.
  std::mt19937 random(23);
  // The zero byte is built with a count, because the literal "\0" would convert to an empty
  // string.
  const std::string pieces[] = {"=", "\n", ",", " ", "+", "Ctrl", "Shift", "quit", "W",
                                "forward", "Escape", "#", "\r", std::string(1, '\0'),
                                "\xff", "undo", "Ctrl+Z", "keypad0"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int n = 0; n < length; ++n) {
      // About a third of the steps add a random byte and the rest a piece of real syntax, so that
      // many lines get past the first checks of the parser.
      if (random() % 3 == 0) {
        text.push_back(static_cast<char>(random() % 256));
      } else {
        text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      }
    }
    const Parsed p = Parse(text);
    for (const std::string& error : p.errors) {
      ASSERT_EQ(error.rfind("bindings:", 0), 0u) << error;
      // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
      // it is unsigned they fail the second.
      for (const char c : error) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << error;
    }
    ASSERT_GE(p.bindings.of(Action::Quit).count, 1);
  }
}

TEST_F(ActiveBindings, MovedKeysAreWhatTheKeyStateReads) {
  std::vector<std::string> errors;
  ParseKeyBindings("add-cube = I\ntexture-up = RightBracket\nundo = Ctrl+U\n", "bindings",
                   ActiveKeyBindings(), errors);
  ASSERT_TRUE(errors.empty());
  KeyboardState keys;
  NoteKeyDown(keys, KEY_INSERT, false);
  // A scan code names the action here, not the physical key: SC_INSERT asks whether add-cube is
  // held, whichever key it is bound to. Insert is down but no longer bound, so the answer is 0.
  EXPECT_EQ(IsKeyHeldIn(keys, SC_INSERT), 0) << "Insert no longer adds";
  NoteKeyDown(keys, KEY_I, false);
  EXPECT_EQ(IsKeyHeldIn(keys, SC_INSERT), -1);
  NoteKeyDown(keys, KEY_RIGHTBRACKET, false);
  EXPECT_EQ(IsKeyHeldIn(keys, SC_KEYPAD_PLUS), -1);
  // texture-up was given RightBracket alone, so its former keys lose the code and Keypad plus now
  // maps to 0.
  EXPECT_EQ(KeyScanCode(KEY_KP_PLUS), 0);
  EXPECT_EQ(KeyScanCode(KEY_RIGHTBRACKET), SC_KEYPAD_PLUS);
  // A second state keeps the keys still held above out of the shortcut check. Ctrl stays down
  // throughout: with Z it must do nothing now, and with U it must undo.
  KeyboardState shortcut;
  NoteKeyDown(shortcut, KEY_LCTRL, false);
  NoteKeyDown(shortcut, KEY_Z, false);
  EXPECT_EQ(HistoryKeyPressedIn(shortcut), HistoryKey::None);
  NoteKeyDown(shortcut, KEY_U, false);
  EXPECT_EQ(HistoryKeyPressedIn(shortcut), HistoryKey::Undo);
}

TEST(ControlsHelp, OneLinePerActedActionWithItsKeys) {
  const std::string help = ControlsHelpText(DefaultKeyBindings());
  std::size_t lines = 0;
  for (const ActionRow& row : ActionTable()) {
    const std::string keys = KeyListText(DefaultKeyBindings().of(row.action));
    // The two blanks before and the one after make the whole key list match, not a part of a
    // longer one.
    const std::size_t at = help.find("  " + keys + " ");
    if (!row.acted) {
      EXPECT_EQ(help.find(row.help), std::string::npos) << row.name;
      continue;
    }
    ++lines;
    ASSERT_NE(at, std::string::npos) << row.name << "\n" << help;
    const std::size_t end = help.find('\n', at);
    // Takes as many characters before the line's end as the help text is long, so the text must
    // close the line, however wide the key column is.
    EXPECT_EQ(help.substr(end - std::string(row.help).size(), std::string(row.help).size()),
              row.help);
  }
  // As many newlines as acted actions means that there is no heading, blank line or repeated
  // entry.
  EXPECT_EQ(static_cast<std::size_t>(std::count(help.begin(), help.end(), '\n')), lines);
  EXPECT_NE(help.find("  Insert, Keypad0, B"), std::string::npos) << help;
  EXPECT_NE(help.find("  Ctrl+Y, Ctrl+Shift+Z"), std::string::npos) << help;
}

}  // namespace
}  // namespace cme
