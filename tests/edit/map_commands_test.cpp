/*
 * Drives the map file commands on F1 (new), F2 (load) and F3 (save), and the start-up load of the
 * default map, from typed input to the resulting map, screen and files. A test queues the lines to
 * be typed, holds keys for one frame, then reads the prompts, key waits, cells and files that
 * result. The fixture keeps the map under test and lends it to a document only while a command
 * runs. The fake state adds up over frames until it is reset, so counts cover everything since the
 * last reset.
 */
#include "edit/map_commands.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "status/status_panel.h"
#include "support/allocation_watch.h"
#include "support/pty_screen.h"
#include "support/unprivileged.h"
#include "world/map_file.h"
#include "world/world_fixture.h"

namespace cme {
namespace {

using fake::TypedLine;
using testing::Bytes;
using testing::FileBytes;
using testing::FileExists;
using testing::NoisyGrid;
using testing::SameCells;
using testing::WriteText;

TEST(AppendMapExtension, AddsCbmOnlyToNamesWithoutAnyDot) {
  // A dot anywhere in the typed text suppresses the extension, even the dots of a leading "..\\"
  // or a bare one at the end. A slash makes no difference: "maps/level" has no dot and gets
  // ".cbm".
  const std::pair<std::string, std::string> cases[] = {
      {"level", "level.cbm"}, {"castle", "castle.cbm"}, {"level.map", "level.map"},
      {"my.level", "my.level"}, {"..\\level", "..\\level"}, {"castle.old", "castle.old"},
      {"maps/level", "maps/level.cbm"}, {"a.b.c", "a.b.c"}, {"name.", "name."},
  };
  for (const auto& [typed, used] : cases) EXPECT_EQ(appendMapExtension(typed), used) << typed;
}

// The commands over a 3 × 4 × 2 noisy map with its own start, camera and
// last typed name.
class MapCommands : public testing::CurrentMapTest {
 protected:
  void SetUp() override {
    CurrentMapTest::SetUp();
    // A known earlier value, so that a test can tell a prompt that overwrote the shared name from
    // one that left it alone.
    typedName = "earlier";
  }
  // The commands over a document that holds the fixture's map: the map
  // goes in before a command and comes back out after it (swapped, so that
  // nothing is allocated), with the status
  // panel's own steps handed down as the editor hands them.
  static void MapInfo(const CubeMap& grid, const StartPosition& where) {
    writeMapInfo(grid.maxX, grid.maxY, grid.maxZ, where);
  }
  MapCommandTarget Doc() {
    return MapCommandTarget{document, camera, typedName, MapPanel{MapInfo, writeLoadError}};
  }
  // The command must return a value, since its result is held while the map and start position are
  // swapped back. That is why callers with nothing to report return 0.
  template <typename Command>
  auto Run(Command command) {
    std::swap(document.map, map);
    std::swap(document.start, start);
    auto result = command(Doc());
    std::swap(document.map, map);
    std::swap(document.start, start);
    return result;
  }
  // Holds the map under test only inside Run. Before and after, the tests look at the fixture's
  // map and start instead.
  MapDocument document;
  // Appends to the queue that the prompts take their answers from, in order. A line whose second
  // value is true stands for a cancelled prompt.
  void Type(std::initializer_list<TypedLine> lines) {
    for (const TypedLine& line : lines) fake::State().typedLines.push_back(line);
  }
  // One run of the map commands with exactly these keys held.
  void Frame(std::initializer_list<PhysicalKey> keys) {
    // The keyboard state is shared, so keys are released both before and after the run: first to
    // hold exactly the given ones, then to leave none held for the next frame.
    ReleaseAllKeys(Keyboard());
    for (PhysicalKey key : keys) NoteKeyDown(Keyboard(), key, false);
    Run([](const MapCommandTarget& target) {
      runMapFileCommands(target);
      return 0;
    });
    ReleaseAllKeys(Keyboard());
  }
  const std::vector<std::string>& Written() { return fake::State().written; }
  // Saves a copy of the current map under this name, for a later load.
  void SaveAs(const std::string& name, const CubeMap& grid, const StartPosition& where) {
    std::string error;
    // A failing ASSERT leaves only this helper. The failure is recorded, but the calling test
    // carries on.
    ASSERT_TRUE(SaveCubeMap(name, grid, where, error)) << error;
  }

  std::string typedName;
};

TEST_F(MapCommands, NoKeyHeldRunsNoCommand) {
  const CubeMap before = map;
  // Keys are held here, but none of F1, F2 and F3.
  Frame({KEY_F4, KEY_W});
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(fake::State().clears, 0);
  ExpectUnchanged(before);
}

TEST_F(MapCommands, NewMapWithEmptyEntriesIsTheDefaultSize) {
  Type({{""}, {""}, {""}});
  Frame({KEY_F1});
  // Prompt and typed answer end up in one entry, so an empty answer leaves the bare prompt with
  // its trailing space.
  EXPECT_EQ(Written(), (std::vector<std::string>{"Enter map X dimension (15): ? ",
                                                  "Enter map Y dimension (15): ? ",
                                                  "Enter map Z dimension (15): ? "}));
  EXPECT_EQ(fake::State().clears, 0) << "the channel is not cleared before F1";
  EXPECT_EQ(map.maxX, 15);
  EXPECT_EQ(map.maxY, 15);
  EXPECT_EQ(map.maxZ, 15);
  // The start is the centre of the middle cell, with cells 100 units wide: 15 / 2 is 7 in whole
  // numbers, and 7 * 100 + 50 = 750. The emptiness of cell (7, 7, 7) is checked below.
  EXPECT_EQ(start.originX, 750);
  EXPECT_EQ(start.originY, 750);
  EXPECT_EQ(start.originZ, 750);
  EXPECT_EQ(camera.z, 750.0f);
  EXPECT_EQ(CellAt(map, 7, 7, 7).solid, 0);
  EXPECT_EQ(CellAt(map, 0, 0, 0).solid, 1);
  EXPECT_EQ(typedName, "earlier") << "F1 does not touch the typed name";
}

TEST_F(MapCommands, NewMapRoundsFractionsToEvenAndKeepsTheAngles) {
  // A leading blank is skipped, and 2.5 lies halfway between 2 and 3, so it tells rounding to even
  // (2) from rounding up (3).
  Type({{"20"}, {" 9"}, {"2.5"}});
  const test::Screen screen = test::ScreenAfter([&] { Frame({KEY_F1}); });
  EXPECT_EQ(map.maxX, 20);
  EXPECT_EQ(map.maxY, 9);
  EXPECT_EQ(map.maxZ, 2);
  EXPECT_EQ(CellAt(map, 10, 4, 1).solid, 0);
  // With a z bound of 2 the layers are 0, 1 and 2. Layer 0 is the edge and stays solid; only layer
  // 1 is inside.
  EXPECT_EQ(CellAt(map, 10, 4, 0).solid, 1);
  // Middle cells again: 20 / 2 = 10 gives 1050, 9 / 2 = 4 gives 450, and 2 / 2 = 1 gives 150.
  EXPECT_EQ(start.originX, 1050);
  EXPECT_EQ(start.originY, 450);
  EXPECT_EQ(start.originZ, 150);
  // The fixture's own angles. A new map moves the start position but leaves the angles of both the
  // start and the camera as they were.
  EXPECT_EQ(start.pan, 44);
  EXPECT_EQ(start.tilt, 55);
  EXPECT_EQ(start.roll, 66);
  EXPECT_EQ(camera.pan, 4);
  EXPECT_EQ(camera.roll, 6);
  EXPECT_EQ(test::RowText(screen, 6), "") << "F1 writes nothing into the panel";
}

TEST_F(MapCommands, NewMapCancelledAtAnyPromptKeepsTheMap) {
  for (int cancelled = 0; cancelled < 3; ++cancelled) {
    SCOPED_TRACE(cancelled);
    // Drops the answers left over from the previous round, which would otherwise be taken by this
    // round's prompts and spoil the count below.
    fake::Reset();
    const CubeMap before = map;
    for (int n = 0; n < 3; ++n) {
      fake::State().typedLines.push_back(TypedLine{"4", n == cancelled});
    }
    Frame({KEY_F1});
    ExpectUnchanged(before);
    // Three answers are always queued, and each prompt shown takes one. Cancelling prompt 0 leaves
    // 2, prompt 1 leaves 1 and prompt 2 leaves 0.
    EXPECT_EQ(fake::State().typedLines.size(), static_cast<std::size_t>(2 - cancelled))
        << "no prompt after the cancelled one";
  }
}

TEST_F(MapCommands, NewMapRefusesBoundsNoGridCanHave) {
  // Different reasons for refusal: negative bounds; a grid of 32768 cells each way, 2^45 in all; a
  // single bound that is too large although the grid would have only 40001 cells; and a number far
  // beyond the integer range.
  const char* const entries[][3] = {
      {"-1", "", ""}, {"", "", "-3"}, {"32767", "32767", "32767"}, {"40000", "0", "0"},
      {"1e30", "1", "1"},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(::testing::Message() << e[0] << "|" << e[1] << "|" << e[2]);
    fake::Reset();
    const CubeMap before = map;
    Type({{e[0]}, {e[1]}, {e[2]}});
    Frame({KEY_F1});
    ExpectUnchanged(before);
    // Three prompts and one message: the bounds are judged only after all three answers, so a bad
    // first entry does not cut the questions short.
    ASSERT_EQ(Written().size(), 4u);
    EXPECT_EQ(Written()[3].rfind("Cannot make a map with bounds ", 0), 0u) << Written()[3];
    EXPECT_EQ(fake::State().keyWaits, 1);
  }
}

TEST_F(MapCommands, LoadAddsTheExtensionOnlyToANameWithoutADot) {
  // The two files share a base name but differ in size and cells, so the comparison shows which
  // one was opened.
  const CubeMap castle = NoisyGrid(4, 1, 2, 21);
  const CubeMap old = NoisyGrid(1, 1, 1, 22);
  SaveAs("castle.cbm", castle, StartPosition{100, 200, 300, 10, 20, 30});
  SaveAs("castle.old", old, StartPosition{});

  Type({{"castle"}});
  Frame({KEY_F2});
  EXPECT_EQ(Written(), std::vector<std::string>{"Enter cube map file to load: castle"});
  EXPECT_EQ(fake::State().clears, 1);
  EXPECT_EQ(typedName, "castle");
  EXPECT_TRUE(SameCells(map, castle));
  EXPECT_EQ(start.originZ, 300);
  EXPECT_EQ(camera.pan, 10.0f);

  // Leading blanks are dropped and the name ends at the comma. The remaining "castle.old" has a
  // dot and is used as it is.
  Type({{"  castle.old, ignored"}});
  Frame({KEY_F2});
  EXPECT_EQ(typedName, "castle.old");
  EXPECT_TRUE(SameCells(map, old));
  EXPECT_EQ(fake::State().keyWaits, 0);
}

TEST_F(MapCommands, AFailedLoadSaysWhyAndEditingGoesOnWithTheSameMap) {
  WriteText("notes.txt", "This is a text file.\n");
  WriteText("empty.cbm", "");
  ASSERT_EQ(::mkdir("folder.cbm", 0755), 0);
  // Opening a pipe for reading normally blocks until someone writes to it. A loader that opened it
  // before checking its type would hang here rather than fail.
  ASSERT_EQ(::mkfifo("pipe.cbm", 0644), 0);
  struct Case {
    const char* typed;
    const char* message;
    int panelRow;
    const char* panelText;
    // Whether the name exists once the load has failed. The empty file is there beforehand and
    // gone afterwards, and it is reported like a missing one; the other files must survive.
    bool fileAfter;
  };
  const Case cases[] = {
      {"nowhere", "File not found ", 15, "Error leyendo mapa", false},
      {"empty", "File not found ", 15, "Error leyendo mapa", false},
      {"folder", "Could not load folder.cbm: it is a folder", 15, "Error leyendo mapa", true},
      {"pipe", "Could not load pipe.cbm: not a regular file", 15, "Error leyendo mapa", true},
      {"notes.txt", "Not a valid cube map file ", 16, "Mapa incorrecto", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    fake::Reset();
    const CubeMap before = map;
    Type({{c.typed}});
    bool ended = false;
    const test::Screen screen = test::ScreenAfter([&] {
      // Caught inside the lambda, so that an end of the program shows up as a failed expectation
      // below and not as an exception leaving ScreenAfter.
      try {
        Frame({KEY_F2});
      } catch (const fake::ProgramEnded&) {
        ended = true;
      }
    });
    EXPECT_FALSE(ended) << "a failed load does not end the program";
    EXPECT_EQ(test::RowText(screen, c.panelRow), c.panelText);
    ASSERT_EQ(Written().size(), 2u);
    EXPECT_EQ(Written()[1], c.message);
    EXPECT_EQ(fake::State().keyWaits, 2) << "the loader's key, then the command's";
    EXPECT_EQ(FileExists(appendMapExtension(c.typed)), c.fileAfter);
    ExpectUnchanged(before);
  }
}

// A file the user may not read says so, and only a missing file is "not
// found"; the user is an ordinary one, since root may read any file.
TEST_F(MapCommands, ALoadTellsAFileThatCannotBeReadFromAMissingOne) {
  // The readable file is the control: it shows that the ordinary user can load from this folder at
  // all, so the refusal of the other one comes from its mode.
  SaveAs("readable.cbm", NoisyGrid(2, 2, 2, 5), StartPosition{});
  SaveAs("secret.cbm", NoisyGrid(2, 2, 2, 5), StartPosition{});
  ASSERT_EQ(::chmod("readable.cbm", 0644), 0);
  ASSERT_EQ(::chmod("secret.cbm", 0), 0);
  const struct {
    const char* typed;
    const char* message;  // empty: loaded, nothing said
  } cases[] = {
      {"readable", ""},
      {"secret", "Could not load secret.cbm: permission denied"},
      {"missing", "File not found "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fake::Reset();
    // The outcome travels back as a number: 0 is as expected, 1 means the load that should be
    // quiet was not, 2 means a wrong message or number of key waits.
    const int outcome = test::ResultUnprivileged([&] {
      Type({{c.typed}});
      Frame({KEY_F2});
      const std::vector<std::string>& said = Written();
      if (*c.message == '\0') return said.size() == 1 && fake::State().keyWaits == 0 ? 0 : 1;
      return said.size() == 2 && said[1] == c.message && fake::State().keyWaits == 2 ? 0 : 2;
    });
    // Checked apart from the outcome, so that a failure to become an ordinary user is not mistaken
    // for a wrong answer from the command.
    ASSERT_NE(outcome, test::CANNOT_DROP_RIGHTS);
    EXPECT_EQ(outcome, 0);
  }
}

TEST_F(MapCommands, AnEmptyOrCancelledNameDoesNothing) {
  const CubeMap before = map;
  Type({{""}});
  Frame({KEY_F2});
  EXPECT_EQ(typedName, "") << "the prompt overwrites the shared name";
  // Blanks alone count as an empty name for saving too.
  Type({{"   "}});
  Frame({KEY_F3});
  // The empty answers above have overwritten the name, so it is set again before the cancelled
  // prompts are tried.
  typedName = "earlier";
  Type({{"castle", true}});
  Frame({KEY_F2});
  Type({{"castle", true}});
  Frame({KEY_F3});
  EXPECT_EQ(typedName, "earlier") << "a cancelled prompt keeps the shared name";
  EXPECT_EQ(fake::State().keyWaits, 0);
  EXPECT_TRUE(FolderEntries().empty());
  ExpectUnchanged(before);
}

TEST_F(MapCommands, SaveReplacesALongerFileAndLoadsBackTheSameMap) {
  // Much longer than the map to be saved. A save that wrote over the start without shortening the
  // file would leave a tail of these bytes, and the comparison of the whole file would catch it.
  testing::WriteBytes("level.cbm", Bytes(300000, 0x42));
  Type({{"level"}});
  Frame({KEY_F3});
  EXPECT_EQ(Written(), std::vector<std::string>{"Enter file name: level"});
  EXPECT_EQ(fake::State().clears, 1);
  EXPECT_EQ(typedName, "level");
  Bytes expected;
  ASSERT_TRUE(EncodeCubeMap(map, start, expected));
  EXPECT_EQ(FileBytes("level.cbm"), expected);

  const CubeMap saved = map;
  const StartPosition savedStart = start;
  // Map and start are replaced by others, so that the checks below can pass only if the load
  // brings the saved ones back.
  map = NoisyGrid(0, 0, 0, 3);
  start = StartPosition{};
  Type({{"level"}});
  Frame({KEY_F2});
  EXPECT_TRUE(SameCells(map, saved));
  EXPECT_EQ(start.originX, savedStart.originX);
  EXPECT_EQ(start.originY, savedStart.originY);
  EXPECT_EQ(start.originZ, savedStart.originZ);
  EXPECT_EQ(start.pan, savedStart.pan);
  EXPECT_EQ(start.tilt, savedStart.tilt);
  EXPECT_EQ(start.roll, savedStart.roll);
}

TEST_F(MapCommands, AFailedSaveIsReportedAndTheOldFileStaysWhole) {
  const Bytes old(2000, 0x33);
  testing::WriteBytes("keep.cbm", old);

  Type({{"missing-folder/level"}});
  Frame({KEY_F3});
  ASSERT_EQ(Written().size(), 2u);
  EXPECT_EQ(Written()[1], "Could not save missing-folder/level.cbm: No such file or directory");
  EXPECT_EQ(fake::State().keyWaits, 1);

  // A file size limit stops the write halfway, as a full disk would; it
  // binds root as well.
  fake::Reset();
  map = NoisyGrid(15, 15, 15, 4);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write crosses the limit. Ignored, the write
  // fails with an error instead, which the command can report.
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // special rights.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Type({{"keep"}});
  Frame({KEY_F3});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and signal are put back before the results are checked, because a failing ASSERT leaves
  // the test at once and would carry both into later tests.
  std::signal(SIGXFSZ, previousSignal);
  ASSERT_EQ(Written().size(), 2u);
  EXPECT_EQ(Written()[1], "Could not save keep.cbm: File too large");
  EXPECT_EQ(fake::State().keyWaits, 1);
  EXPECT_EQ(FileBytes("keep.cbm"), old);
  // No half-written file is left beside the old one under another name either.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"keep.cbm"});
}

// Memory that runs out (ulimit -v) refuses a grid or a file image like a
// bad entry: the command says so and the editor goes on with its map.
TEST_F(MapCommands, WhatTheMemoryCannotHoldIsRefusedAndTheMapKept) {
  // 64 x 64 x 64 cells: 6.5 MB of grid, and as much of file. A file of
  // only its header needs the grid; the whole file needs its bytes first.
  testing::WriteBytes("big.cbm", testing::Header(63, 63, 63));
  Bytes whole = testing::Header(63, 63, 63);
  whole.resize(MapFileSize(63, 63, 63), 1);
  testing::WriteBytes("whole.cbm", whole);
  const Bytes old(2000, 0x33);
  testing::WriteBytes("keep.cbm", old);
  struct Case {
    const char* what;
    PhysicalKey key;
    std::initializer_list<TypedLine> typed;
    const char* message;
  };
  const Case cases[] = {
      {"F1", KEY_F1, {{"255"}, {"255"}, {"255"}},
       "Cannot make a map with bounds 255, 255, 255: not enough memory "},
      {"F2, grid", KEY_F2, {{"big"}}, "Not a valid cube map file "},
      {"F2, file", KEY_F2, {{"whole"}}, "Not a valid cube map file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    const CubeMap before = map;
    Type(c.typed);
    // The threshold of 1 MiB lies well below the 6.5 MB grid and file image, while small
    // allocations such as prompts and names still succeed. The refusal covers only the frame, so
    // the copy and the comparison around it are unaffected.
    test::RefuseAllocationsFrom(1 << 20);
    Frame({c.key});
    test::StopRefusingAllocations();
    ASSERT_FALSE(Written().empty());
    EXPECT_EQ(Written().back(), c.message);
    EXPECT_GE(fake::State().keyWaits, 1);
    ExpectUnchanged(before);
  }
  EXPECT_TRUE(FileExists("big.cbm"));

  // The default map at start-up: the program is told to end.
  fake::Reset();
  // The file with only a header serves again, now under the default map's name: its grid is what
  // cannot be allocated.
  ASSERT_EQ(std::rename("big.cbm", "Mudhaven.cbm"), 0);
  test::RefuseAllocationsFrom(1 << 20);
  const bool loaded =
      Run([](const MapCommandTarget& target) { return LoadDefaultMap("Mudhaven.cbm", target); });
  test::StopRefusingAllocations();
  EXPECT_FALSE(loaded);
  EXPECT_EQ(Written(), std::vector<std::string>{"I cannot load Mudhaven.cbm "});

  // F3 of a large map whose file image cannot be made: the old file stays.
  fake::Reset();
  // Made before refusing starts, since this grid is itself above the threshold. The swaps in Run
  // then move it without allocating.
  map = NoisyGrid(63, 63, 63, 5);
  Type({{"keep"}});
  test::RefuseAllocationsFrom(1 << 20);
  Frame({KEY_F3});
  test::StopRefusingAllocations();
  ASSERT_EQ(Written().size(), 2u);
  EXPECT_EQ(Written()[1], "Could not save keep.cbm: Cannot allocate memory");
  EXPECT_EQ(FileBytes("keep.cbm"), old);
}

TEST_F(MapCommands, ASaveWhoseStartPositionTheFileCannotHoldSaysSoAndWritesNothing) {
  start.originZ = -43700;  // after a long flight with Q held, then P
  Type({{"level"}});
  Frame({KEY_F3});
  ASSERT_EQ(Written().size(), 2u);
  EXPECT_EQ(Written()[1],
            "Could not save level.cbm: start position 11,22,-43700 cannot be stored; "
            "press P nearer the origin");
  EXPECT_EQ(fake::State().keyWaits, 1);
  EXPECT_FALSE(FileExists("level.cbm"));
  EXPECT_EQ(start.originZ, -43700) << "the start position itself stays as set";

  // Start angles out of range are named as such.
  fake::Reset();
  // The position is put back in range, so that only the roll angle is left to object to.
  start.originZ = 33;
  start.roll = 40000;
  Type({{"level"}});
  Frame({KEY_F3});
  ASSERT_EQ(Written().size(), 2u);
  EXPECT_EQ(Written()[1],
            "Could not save level.cbm: start angles 44,55,40000 cannot be stored; press P again");
  EXPECT_FALSE(FileExists("level.cbm"));
}

TEST_F(MapCommands, AllHeldCommandsRunInTheOrderNewLoadSave) {
  const CubeMap small = NoisyGrid(1, 0, 0, 8);
  SaveAs("small.cbm", small, StartPosition{});
  // Answers are taken in queue order, so this list fits only if the new map asks first, then the
  // load, then the save. The keys below are pressed in the reverse order to show that pressing
  // order does not matter.
  Type({{"3"}, {"3"}, {"3"}, {"small"}, {"copy"}});
  Frame({KEY_F3, KEY_F2, KEY_F1});
  ASSERT_EQ(Written().size(), 5u);
  EXPECT_EQ(Written()[0], "Enter map X dimension (15): ? 3");
  EXPECT_EQ(Written()[3], "Enter cube map file to load: small");
  EXPECT_EQ(Written()[4], "Enter file name: copy");
  EXPECT_TRUE(SameCells(map, small)) << "the load came after the new map";
  EXPECT_EQ(FileBytes("copy.cbm"), FileBytes("small.cbm")) << "the save came last";
}

TEST_F(MapCommands, DefaultMapLoadsOrTellsStartUpToEnd) {
  const CubeMap demo = NoisyGrid(3, 2, 1, 30);
  SaveAs("Mudhaven.cbm", demo, StartPosition{150, 150, 350, 90, 0, 0});
  EXPECT_TRUE(
      Run([](const MapCommandTarget& target) { return LoadDefaultMap("Mudhaven.cbm", target); }));
  EXPECT_TRUE(SameCells(map, demo));
  EXPECT_EQ(camera.pan, 90.0f);
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(fake::State().keyWaits, 0);

  ASSERT_EQ(std::remove("Mudhaven.cbm"), 0);
  // Starts as true, so that the false expected below can come only from the call.
  bool loaded = true;
  const test::Screen screen = test::ScreenAfter([&] {
    loaded =
        Run([](const MapCommandTarget& target) { return LoadDefaultMap("Mudhaven.cbm", target); });
  });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(test::RowText(screen, 15), "Error leyendo mapa");
  EXPECT_EQ(Written(), std::vector<std::string>{"I cannot load Mudhaven.cbm "});
  EXPECT_EQ(fake::State().keyWaits, 2);
  EXPECT_FALSE(FileExists("Mudhaven.cbm"));

  // A default map that exists but cannot be read says why.
  ASSERT_EQ(::mkdir("Mudhaven.cbm", 0755), 0);
  fake::Reset();
  const test::Screen folder = test::ScreenAfter([&] {
    loaded =
        Run([](const MapCommandTarget& target) { return LoadDefaultMap("Mudhaven.cbm", target); });
  });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(test::RowText(folder, 15), "Error leyendo mapa");
  EXPECT_EQ(Written(), std::vector<std::string>{"I cannot load Mudhaven.cbm: it is a folder"});
  EXPECT_EQ(fake::State().keyWaits, 2);
  // The folder has to go before a file of the same name can be saved.
  ASSERT_EQ(::rmdir("Mudhaven.cbm"), 0);
  SaveAs("Mudhaven.cbm", demo, StartPosition{});
  ASSERT_EQ(::chmod("Mudhaven.cbm", 0), 0);
  fake::Reset();
  const int outcome = test::ResultUnprivileged([&] {
    const bool ok =
        Run([](const MapCommandTarget& target) { return LoadDefaultMap("Mudhaven.cbm", target); });
    return !ok && Written() == std::vector<std::string>{
                                   "I cannot load Mudhaven.cbm: permission denied"} ? 0 : 1;
  });
  ASSERT_NE(outcome, test::CANNOT_DROP_RIGHTS);
  EXPECT_EQ(outcome, 0);
}

// What the hooks saw, in order; "before" notes whether the map was still the
// one the frame began with.
struct HookLog {
  const CubeMap* map = nullptr;
  CubeMap original;
  bool keepMap = false;  // what "before" answers: true keeps the current map
  std::vector<std::string> seen;
};

// Stands in for the question asked before a map is replaced. Returning false makes the command
// keep the current map, which is how keepMap takes effect.
bool NoteBefore(HookLog& log) {
  log.seen.push_back(SameCells(*log.map, log.original) ? "before, map unchanged" : "before");
  return !log.keepMap;
}

// A new map has no file name, so its entry is "made new " with the trailing space.
void NoteAfter(HookLog& log, MapEvent event, const std::string& name) {
  const char* what = event == MapEvent::MadeNew ? "made new" : event == MapEvent::Loaded ? "loaded" : "saved";
  log.seen.push_back(std::string(what) + " " + name);
}

TEST_F(MapCommands, HooksRunBeforeAMapIsReplacedAndAfterEachCommandThatWorked) {
  SaveAs("castle.cbm", NoisyGrid(4, 1, 2, 21), StartPosition{});
  WriteText("notes.txt", "This is a text file.\n");
  using V = std::vector<std::string>;
  // The cancelled, refused and failed cases expect an empty log: the hook before a replacement
  // runs only once a new map is ready to go in, not when the key is pressed. With all three keys,
  // the second "before" lacks "map unchanged" because F1 has already replaced the map. In the last
  // case both commands ask, both are turned down, and no "after" follows.
  const struct Case {
    const char* what;
    std::vector<PhysicalKey> keys;
    std::vector<TypedLine> typed;
    V seen;
    bool keepMap = false;
  } cases[] = {
      {"new map", {KEY_F1}, {{""}, {""}, {""}}, V{"before, map unchanged", "made new "}},
      {"new map cancelled", {KEY_F1}, {{""}, {"", true}}, V{}},
      {"new map refused", {KEY_F1}, {{"-1"}, {""}, {""}}, V{}},
      {"load", {KEY_F2}, {{"castle"}}, V{"before, map unchanged", "loaded castle.cbm"}},
      {"load of a missing file", {KEY_F2}, {{"nowhere"}}, V{}},
      {"load of a text file", {KEY_F2}, {{"notes.txt"}}, V{}},
      {"save", {KEY_F3}, {{"level"}}, V{"saved level.cbm"}},
      {"failed save", {KEY_F3}, {{"missing-folder/level"}}, V{}},
      {"all three", {KEY_F1, KEY_F2, KEY_F3},
       {{"2"}, {"2"}, {"2"}, {"castle.cbm"}, {"copy.map"}},
       V{"before, map unchanged", "made new ", "before", "loaded castle.cbm", "saved copy.map"}},
      {"new map and load, the map kept by the hook", {KEY_F1, KEY_F2},
       {{""}, {""}, {""}, {"castle"}}, V{"before, map unchanged", "before, map unchanged"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    for (const TypedLine& line : c.typed) fake::State().typedLines.push_back(line);
    HookLog log;
    log.map = &document.map;  // where the map is while the commands run
    log.original = map;
    log.keepMap = c.keepMap;
    ReleaseAllKeys(Keyboard());
    for (PhysicalKey key : c.keys) NoteKeyDown(Keyboard(), key, false);
    // The target is taken by value, so the hooks are set on a copy that lasts for this run only.
    Run([&log](MapCommandTarget target) {
      target.hooks.beforeReplace = [&log] { return NoteBefore(log); };
      target.hooks.after = [&log](MapEvent event, const std::string& name) {
        NoteAfter(log, event, name);
      };
      runMapFileCommands(target);
      return 0;
    });
    ReleaseAllKeys(Keyboard());
    EXPECT_EQ(log.seen, c.seen);
    if (c.keepMap) {
      EXPECT_TRUE(SameCells(map, log.original));
    }
  }
}

}  // namespace
}  // namespace cme
