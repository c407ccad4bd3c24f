/*
 * Checks the cube map file format from both sides: the bytes that SaveCubeMap writes, and the map,
 * start position and camera that a load leaves behind. A whole file is a 22-byte header (a 4-byte
 * magic, three bounds and six start values of two bytes each, low byte first) followed by 25 bytes
 * per cell. Tests of the reader mostly build their bytes by hand, pass them through the fixture's
 * Load and compare the fields, and some save the result again to compare bytes. Failure tests keep
 * a copy of the current map or of the old file beforehand and require it unchanged afterwards.
 */
#include "world/map_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "edit/map_commands.h"
#include "status/status_panel.h"
#include "support/allocation_watch.h"
#include "support/pty_screen.h"
#include "support/unprivileged.h"
#include "world_fixture.h"

namespace cme {
namespace {

using testing::Bytes;
using testing::FileBytes;
using testing::FileExists;
using testing::Header;
using testing::NoisyGrid;
using testing::SameCells;
using testing::WriteBytes;
using testing::WriteText;

// Loads go through LoadMapAsCurrent, not the bare file reader, so a test can see the map, the
// start position, the camera, the panel rows and the error's key wait as one result. The map,
// start and camera are those of the base fixture and carry over from one Load to the next within a
// test.
class MapFile : public testing::CurrentMapTest {
 protected:
  // The editor's load of a map file as the current map, with the status
  // panel's steps handed down as the editor hands them.
  static void MapInfo(const CubeMap& grid, const StartPosition& where) {
    // The panel takes the three bounds one by one, while the load hands over a whole grid; this
    // adapter joins the two.
    writeMapInfo(grid.maxX, grid.maxY, grid.maxZ, where);
  }
  // The document starts as a copy of the current map and start, and whatever the load left in it
  // is taken back even when the load failed. A refused load that had already altered the document
  // would therefore show up in ExpectUnchanged.
  MapLoadResult Load(const std::string& name) {
    MapDocument document;
    document.map = map;
    document.start = start;
    std::string typed;
    const MapLoadResult result = LoadMapAsCurrent(
        name, MapCommandTarget{document, camera, typed, MapPanel{MapInfo, writeLoadError}});
    map = std::move(document.map);
    start = document.start;
    return result;
  }
};

// The size must be set before NewMap fills the cells. The start position comes back through the
// parameter, since a save needs both.
CubeMap FreshDefaultMap(StartPosition& start) {
  CubeMap map;
  ResizeCubeMap(map, 15, 15, 15);
  NewMap(map, start);
  return map;
}

TEST_F(MapFile, FreshDefaultMapHasTheKnownHeaderAndLength) {
  StartPosition made;
  const CubeMap fresh = FreshDefaultMap(made);
  std::string error;
  ASSERT_TRUE(SaveCubeMap("fresh.cbm", fresh, made, error)) << error;
  const Bytes bytes = FileBytes("fresh.cbm");
  ASSERT_EQ(bytes.size(), 102422u);
  // After the four magic bytes come three bounds of 15 (0F 00). The start of 750, 750, 750 is
  // stored as 650 (8A 02), 650 and -550 (DA FD), because x and y are stored less 100 and z less
  // 1300. Pan 0 is stored as 180 (B4 00); tilt and roll are stored as they are.
  const Bytes header = {0x43, 0x42, 0x4D, 0x31, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00, 0x8A,
                        0x02, 0x8A, 0x02, 0xDA, 0xFD, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 22), header);
  // A solid texture-0 cell with unit repetitions, and the empty centre cell
  // (7, 7, 7), which is record 8·256 + 8·16 + 8 in file order.
  const Bytes solid = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
  EXPECT_EQ(Bytes(bytes.begin() + 22, bytes.begin() + 47), solid);
  // Records run downward from index 15, so index 7 lies 15 - 7 = 8 steps along each axis. That
  // makes record 2048 + 128 + 8 = 2184, at byte 22 + 25 × 2184 = 54,622.
  const std::size_t centre = 22 + 25 * (8 * 256 + 8 * 16 + 8);
  EXPECT_EQ(bytes[centre], 0);
  // An empty cell still carries its face records: only the solid byte differs from its
  // neighbours', so a writer that zeroed the faces of empty cells would fail here.
  EXPECT_EQ(Bytes(bytes.begin() + centre + 1, bytes.begin() + centre + 25),
            Bytes(solid.begin() + 1, solid.end()));

  Load("fresh.cbm");
  EXPECT_TRUE(SameCells(map, fresh));
  EXPECT_EQ(start.originX, 750);
  EXPECT_EQ(start.originY, 750);
  EXPECT_EQ(start.originZ, 750);
  EXPECT_EQ(start.pan, 0);
  EXPECT_EQ(start.tilt, 0);
  EXPECT_EQ(start.roll, 0);
}

TEST_F(MapFile, RecordsRunWithEveryIndexDownwardAndTheFirstFastest) {
  // Each cell carries its own record number of the memory block in the
  // texture of face slot 1, which is the second face record of a cell record.
  CubeMap grid;
  ASSERT_TRUE(ResizeCubeMap(grid, 15, 15, 15));
  // The highest number is 4095, which fits the 16-bit texture, so no two cells carry the same
  // mark.
  for (std::size_t n = 0; n < grid.cells.size(); ++n) {
    grid.cells[n].faces[0].texture = static_cast<std::uint16_t>(n);
  }
  std::string error;
  ASSERT_TRUE(SaveCubeMap("order.cbm", grid, StartPosition{}, error)) << error;
  const Bytes bytes = FileBytes("order.cbm");
  ASSERT_EQ(bytes.size(), 102422u);
  struct Case {
    std::size_t record;
    std::int64_t i, j, k;
  };
  // With 16 cells to a row and 256 to a layer, record 1 is one step down in i, record 16 one step
  // down in j and record 256 one step down in k. Records 0 and 4095 pin the two ends.
  const Case cases[] = {
      {0, 15, 15, 15}, {1, 14, 15, 15}, {16, 15, 14, 15}, {256, 15, 15, 14}, {4095, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Slot 1 begins 5 bytes into a record, after the solid byte and the four bytes of slot 2. For
    // record 1 that is byte 22 + 25 + 5 = 52.
    const std::size_t at = 22 + 25 * c.record + 5;
    const unsigned stored = bytes[at] | (bytes[at + 1] << 8);
    EXPECT_EQ(stored, CellRecord(grid, c.i, c.j, c.k)) << "record " << c.record;
  }
}

TEST_F(MapFile, FaceRecordsOfEachAxisAreSwapped) {
  // The record of the worked example: 01, then 05 00 02 03, then zeros.
  Bytes file = Header(0, 0, 0);
  const Bytes record = {1, 5, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), record.begin(), record.end());
  WriteBytes("one.cbm", file);
  ASSERT_EQ(Load("one.cbm"), LoadOk);
  ASSERT_EQ(map.cells.size(), 1u);
  const CubeCell& cell = map.cells[0];
  EXPECT_EQ(cell.solid, 1);
  EXPECT_EQ(int{cell.faces[1].texture}, 5) << "slot 2, the +z side";
  EXPECT_EQ(cell.faces[1].repeatX, 2);
  EXPECT_EQ(cell.faces[1].repeatY, 3);
  EXPECT_EQ(int{cell.faces[0].texture}, 0) << "slot 1";
  EXPECT_EQ(cell.faces[0].repeatX, 0);
  EXPECT_EQ(cell.faces[0].repeatY, 0);

  // Face records in file order carrying 2, 1, 4, 3, 6, 5 give slot s its
  // own number s, with texture high bytes and repetitions as stored.
  file = Header(0, 0, 0);
  // The solid byte is deliberately neither 0 nor 1, to show that the loader does not reduce it to
  // a flag.
  file.push_back(9);
  for (const int slot : {2, 1, 4, 3, 6, 5}) {
    // Both texture bytes hold the slot number, so slot 3 reads as 3 + 3 × 256 = 771 = 3 × 257. The
    // repetitions are 30 and 31, so swapping those two fields would show as well.
    const Bytes face = {static_cast<std::uint8_t>(slot), static_cast<std::uint8_t>(slot),
                        static_cast<std::uint8_t>(10 * slot), static_cast<std::uint8_t>(10 * slot + 1)};
    file.insert(file.end(), face.begin(), face.end());
  }
  WriteBytes("swap.cbm", file);
  ASSERT_EQ(Load("swap.cbm"), LoadOk);
  EXPECT_EQ(map.cells[0].solid, 9) << "kept as read";
  for (int slot = 1; slot <= 6; ++slot) {
    const FaceParams& face = map.cells[0].faces[slot - 1];
    EXPECT_EQ(int{face.texture}, slot * 257) << "slot " << slot;
    EXPECT_EQ(face.repeatX, 10 * slot) << "slot " << slot;
    EXPECT_EQ(face.repeatY, 10 * slot + 1) << "slot " << slot;
  }
  std::string error;
  ASSERT_TRUE(SaveCubeMap("again.cbm", map, start, error)) << error;
  // Comparing the whole file proves that the writer undoes the reader's swap. Two matching
  // mistakes would cancel out here, which is why the fields were checked first.
  EXPECT_EQ(FileBytes("again.cbm"), file) << "out-of-range values round-trip unchanged";
}

TEST_F(MapFile, StartValuesAreShiftedOnTheWayInAndOut) {
  struct Case {
    std::int16_t stored[6];
    StartPosition start;
  };
  // Loading adds 100 to x and y and 1300 to z, and takes 180 from pan. The last case stores the
  // limits of the 16-bit field: 32767 + 100 = 32867 and -32768 + 1300 = -31468 no longer fit 16
  // bits, so the shift has to be done in a wider type.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, {100, 100, 1300, -180, 0, 0}},
      {{650, 650, -550, 180, 0, 0}, {750, 750, 750, 0, 0, 0}},
      {{-32768, 32767, -32768, 32767, -5, 359}, {-32668, 32867, -31468, 32587, -5, 359}},
  };
  for (const Case& c : cases) {
    const auto* s = c.stored;
    WriteBytes("start.cbm", Header(0, 0, 0, {s[0], s[1], s[2], s[3], s[4], s[5]}));
    ASSERT_EQ(Load("start.cbm"), LoadOk);
    EXPECT_EQ(start.originX, c.start.originX);
    EXPECT_EQ(start.originY, c.start.originY);
    EXPECT_EQ(start.originZ, c.start.originZ);
    EXPECT_EQ(start.pan, c.start.pan);
    EXPECT_EQ(start.tilt, c.start.tilt);
    EXPECT_EQ(start.roll, c.start.roll);
    EXPECT_EQ(camera.x, static_cast<float>(c.start.originX));
    EXPECT_EQ(camera.y, static_cast<float>(c.start.originY));
    EXPECT_EQ(camera.z, static_cast<float>(c.start.originZ));
    EXPECT_EQ(camera.pan, static_cast<float>(c.start.pan));
    EXPECT_EQ(camera.tilt, static_cast<float>(c.start.tilt));
    EXPECT_EQ(camera.roll, static_cast<float>(c.start.roll));
    // A load places the camera at the start position but leaves its motion alone, so the values it
    // had before the load must still be there.
    EXPECT_EQ(camera.vx, 7) << "velocities carry over a load";
    EXPECT_EQ(camera.panVelocity, 8);
    std::string error;
    ASSERT_TRUE(SaveCubeMap("back.cbm", map, start, error)) << error;
    const Bytes back = FileBytes("back.cbm"), read = FileBytes("start.cbm");
    ASSERT_GE(back.size(), 22u);
    // Only the header is compared. The input has no cell records, while the saved file has one for
    // the single cell of bounds 0, 0, 0.
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 22), Bytes(read.begin(), read.begin() + 22));
  }
}

TEST_F(MapFile, AFileOfOnlyTheMagicIsOneEmptyCell) {
  // Everything after the magic is missing and reads as 0, so the bounds give one cell and the
  // stored start values of 0 are shifted as usual: x becomes 100, z 1300 and pan -180.
  WriteText("magic.cbm", "CBM1");
  ASSERT_EQ(Load("magic.cbm"), LoadOk);
  EXPECT_EQ(map.maxX, 0);
  EXPECT_EQ(map.maxY, 0);
  EXPECT_EQ(map.maxZ, 0);
  ASSERT_EQ(map.cells.size(), 1u);
  const Bytes cell(reinterpret_cast<const std::uint8_t*>(&map.cells[0]),
                   reinterpret_cast<const std::uint8_t*>(&map.cells[0]) + 25);
  EXPECT_EQ(cell, Bytes(25, 0));
  EXPECT_EQ(start.originX, 100);
  EXPECT_EQ(start.originY, 100);
  EXPECT_EQ(start.originZ, 1300);
  EXPECT_EQ(start.pan, -180);
  EXPECT_EQ(start.tilt, 0);
  EXPECT_EQ(start.roll, 0);
  // A short file is not an error, so no message waits for a key.
  EXPECT_EQ(fake::State().keyWaits, 0);
}

TEST_F(MapFile, MissingBytesReadAsZeroAndExtraBytesAreIgnored) {
  // Two cells (bounds 1, 0, 0), every byte of the records 0xAB.
  Bytes full = Header(1, 0, 0, {1, 2, 3, 4, 5, 6});
  full.resize(22 + 50, 0xAB);
  struct Case {
    std::size_t length;
    bool solid;      // of the second record, cell (0, 0, 0)
    bool texture2;   // slot 2, the first face record: two bytes
    bool repeatX2;
    bool repeatY2;
    bool texture5;   // the last face record, slot 5
    bool repeatY5;   // the record's last byte
  };
  // The second record begins at byte 47, so 22 + 28 leaves it three bytes: the solid byte and a
  // whole slot 2 texture. Slot 5 begins 21 bytes into a record, so 22 + 47 keeps only half of its
  // texture, which gives 0, and 22 + 48 completes it.
  const Case cases[] = {
      {22 + 25, false, false, false, false, false, false},
      {22 + 26, true, false, false, false, false, false},
      {22 + 27, true, false, false, false, false, false},  // one byte of a 16-bit field gives 0
      {22 + 28, true, true, false, false, false, false},
      {22 + 29, true, true, true, false, false, false},
      {22 + 30, true, true, true, true, false, false},
      {22 + 47, true, true, true, true, false, false},
      {22 + 48, true, true, true, true, true, false},
      {22 + 49, true, true, true, true, true, false},
      {22 + 50, true, true, true, true, true, true},
      {22 + 50 + 7, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes bytes = full;
    // Shortens the file, or in the last case lengthens it with 0xCD, a value that would be noticed
    // if it reached a cell.
    bytes.resize(c.length, 0xCD);
    WriteBytes("cut.cbm", bytes);
    ASSERT_EQ(Load("cut.cbm"), LoadOk);
    ASSERT_EQ(map.cells.size(), 2u);
    const CubeCell& first = CellAt(map, 1, 0, 0);  // record 0
    EXPECT_EQ(first.solid, 0xAB);
    EXPECT_EQ(int{first.faces[4].texture}, 0xABAB);
    const CubeCell& second = CellAt(map, 0, 0, 0);
    EXPECT_EQ(second.solid, c.solid ? 0xAB : 0);
    EXPECT_EQ(int{second.faces[1].texture}, c.texture2 ? 0xABAB : 0);
    EXPECT_EQ(second.faces[1].repeatX, c.repeatX2 ? 0xAB : 0);
    EXPECT_EQ(second.faces[1].repeatY, c.repeatY2 ? 0xAB : 0);
    EXPECT_EQ(int{second.faces[4].texture}, c.texture5 ? 0xABAB : 0);
    EXPECT_EQ(second.faces[4].repeatY, c.repeatY5 ? 0xAB : 0);
    EXPECT_EQ(start.roll, 6);
  }

  // A header cut inside its fields: what is missing reads as 0.
  Bytes cut = Header(3, 0x0107, 0, {1, 2, 3, 4, 5, 6});
  // Seven bytes are the magic, bound x and half of bound y. If the lone byte were used, maxY would
  // be 7; a field that is not whole must count as 0.
  cut.resize(7);  // keeps the low byte of bound y, 0x07
  WriteBytes("header.cbm", cut);
  ASSERT_EQ(Load("header.cbm"), LoadOk);
  EXPECT_EQ(map.maxX, 3);
  EXPECT_EQ(map.maxY, 0) << "one byte of bound y";
  EXPECT_EQ(start.originX, 100);
}

TEST_F(MapFile, MissingNameIsUnreadableLeavesNoFileAndChangesNothing) {
  const CubeMap before = map;
  // Starts as the opposite of the expected result, so the check cannot pass unless Load really
  // returned it.
  MapLoadResult result = LoadOk;
  const test::Screen screen = test::ScreenAfter([&] { result = Load("nowhere.cbm"); });
  EXPECT_EQ(result, LoadUnreadable);
  EXPECT_EQ(test::RowText(screen, 15), "Error leyendo mapa");
  EXPECT_EQ(test::CellAt(screen, 15, 1).foreground, test::WHITE);
  EXPECT_EQ(fake::State().keyWaits, 1);
  EXPECT_FALSE(FileExists("nowhere.cbm"));
  // Opening the name in a mode that creates the file would leave an empty one behind, and this
  // catches it.
  EXPECT_TRUE(FolderEntries().empty());
  ExpectUnchanged(before);
}

TEST_F(MapFile, EmptyFileIsUnreadableAndRemoved) {
  WriteText("empty.cbm", "");
  const CubeMap before = map;
  MapLoadResult result = LoadOk;
  const test::Screen screen = test::ScreenAfter([&] { result = Load("empty.cbm"); });
  EXPECT_EQ(result, LoadUnreadable);
  EXPECT_EQ(test::RowText(screen, 15), "Error leyendo mapa");
  EXPECT_EQ(fake::State().keyWaits, 1);
  // An empty file counts as unreadable, not as a wrong magic, and the load deletes it. Any content
  // at all, even the three bytes "CBM", takes the other path, where the file is kept.
  EXPECT_FALSE(FileExists("empty.cbm"));
  ExpectUnchanged(before);
}

TEST_F(MapFile, AFolderOfThatNameIsUnreadableAndStays) {
  ASSERT_EQ(::mkdir("folder.cbm", 0755), 0);
  const CubeMap before = map;
  EXPECT_EQ(Load("folder.cbm"), LoadUnreadable);
  // The clean-up that removes an empty file must not touch a folder, although this one is empty
  // too.
  EXPECT_TRUE(FileExists("folder.cbm"));
  ExpectUnchanged(before);
}

TEST_F(MapFile, WrongMagicIsNotACubeMapAndTheFileStays) {
  const std::string texts[] = {"This is a text file.\n", "CBM", "CBM2 and more", "cbm1"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // Key waits add up in the fake state, so it is cleared for each text to let the count below be
    // exactly 1.
    fake::Reset();
    WriteText("notes.txt", text);
    const CubeMap before = map;
    MapLoadResult result = LoadOk;
    const test::Screen screen = test::ScreenAfter([&] { result = Load("notes.txt"); });
    EXPECT_EQ(result, LoadNotCubeMap);
    EXPECT_EQ(test::RowText(screen, 16), "Mapa incorrecto");
    // Row 15 belongs to the message for unreadable files; the two errors must not appear together.
    EXPECT_EQ(test::RowText(screen, 15), "");
    EXPECT_EQ(fake::State().keyWaits, 1);
    EXPECT_EQ(FileBytes("notes.txt").size(), text.size());
    ExpectUnchanged(before);
  }
}

TEST_F(MapFile, HostileBoundsAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    std::int16_t x, y, z;
  };
  // Negative bounds come singly and together. The positive ones ask for 2^45 cells, and for 257 ×
  // 257 × 256 = 16,908,544, just above 2^24.
  const Case cases[] = {{-1, 15, 15}, {15, 15, -1}, {-32768, -32768, -32768},
                        {32767, 32767, 32767}, {256, 256, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.z);
    fake::Reset();
    Bytes file = Header(c.x, c.y, c.z);
    file.resize(22 + 25 * 4, 1);
    WriteBytes("hostile.cbm", file);
    const CubeMap before = map;
    MapLoadResult result = LoadOk;
    std::size_t largest = 0;
    const test::Screen screen = test::ScreenAfter([&] {
      // The watch runs inside the screen capture and closely around Load, so the capture's own
      // buffers do not count towards the largest allocation.
      test::StartWatchingAllocations();
      result = Load("hostile.cbm");
      largest = test::StopWatchingAllocations().largest;
    });
    EXPECT_EQ(result, LoadNotCubeMap);
    EXPECT_LT(largest, 4096u) << "no grid and no file image was allocated";
    EXPECT_EQ(test::RowText(screen, 16), "Mapa incorrecto");
    EXPECT_EQ(fake::State().keyWaits, 1);
    EXPECT_TRUE(FileExists("hostile.cbm"));
    ExpectUnchanged(before);
  }
}

TEST_F(MapFile, ALongFileIsReadOnlyAsFarAsItsBoundsReach) {
  // One cell followed by a megabyte of trailing bytes.
  Bytes file = Header(0, 0, 0);
  file.resize(22 + 25, 3);
  file.resize(22 + 25 + (1 << 20), 0xEE);
  WriteBytes("long.cbm", file);
  test::StartWatchingAllocations();
  const MapLoadResult result = Load("long.cbm");
  const std::size_t largest = test::StopWatchingAllocations().largest;
  EXPECT_EQ(result, LoadOk);
  // One cell needs 47 bytes of the file. A reader that sized its buffer by the file's length would
  // ask for over a megabyte.
  EXPECT_LT(largest, 4096u);
  EXPECT_EQ(map.cells[0].solid, 3);
}

TEST_F(MapFile, LoadWritesTheMapInformationRows) {
  // The rows show the shifted values, not the stored ones: x is -150 + 100 = -50 and pan is 0 -
  // 180 = -180.
  WriteBytes("info.cbm", Header(20, 9, 3, {-150, 0, 0, 0, 10, -20}));
  MapLoadResult result = LoadUnreadable;
  const test::Screen screen = test::ScreenAfter([&] { result = Load("info.cbm"); });
  ASSERT_EQ(result, LoadOk);
  EXPECT_EQ(test::RowText(screen, 6), "Dimensiones: 20,9,3");
  EXPECT_EQ(test::RowText(screen, 7), "Origen XYZ : -50,100,1300");
  EXPECT_EQ(test::RowText(screen, 8), "Pan,Til,Rol: -180,10,-20");
  EXPECT_EQ(test::CellAt(screen, 6, 1).foreground, test::WHITE);
}

TEST_F(MapFile, MapsRoundTripUnchanged) {
  struct Case {
    std::int64_t x, y, z;
    StartPosition start;
  };
  const Case cases[] = {
      {15, 15, 15, {750, 750, 750, 0, 0, 0}},
      {20, 9, 3, {-40, 32867, -31468, 32587, 359, -7}},
      {0, 0, 0, {100, 100, 1300, -180, 0, 0}},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.z);
    // A new seed for each case gives each grid its own noise, so a map left over from the case
    // before cannot pass for this one.
    const CubeMap original = NoisyGrid(c.x, c.y, c.z, seed++);
    std::string error;
    ASSERT_TRUE(SaveCubeMap("trip.cbm", original, c.start, error)) << error;
    EXPECT_EQ(FileBytes("trip.cbm").size(), MapFileSize(c.x, c.y, c.z));
    ASSERT_EQ(Load("trip.cbm"), LoadOk);
    EXPECT_TRUE(SameCells(map, original));
    EXPECT_EQ(start.originX, c.start.originX);
    EXPECT_EQ(start.originY, c.start.originY);
    EXPECT_EQ(start.originZ, c.start.originZ);
    EXPECT_EQ(start.pan, c.start.pan);
    EXPECT_EQ(start.tilt, c.start.tilt);
    EXPECT_EQ(start.roll, c.start.roll);
  }
}

// Large maps pass through the reader and writer in several pieces: whole
// layers of k at a time, or rows of one layer when a layer alone is larger
// than a piece. Each shape saves to the bytes the record order calls for,
// loads back unchanged, and loads cut short (within a later piece, inside a
// layer and inside a record) with the records before the cut as written,
// the cut record field by field and every later cell empty.
TEST_F(MapFile, LargeMapsGoThroughInPiecesWithTheSameBytes) {
  struct Case {
    std::int64_t x, y, z;
  };
  const Case cases[] = {
      {63, 63, 63},    // 64 layers of 100 KB
      {1023, 255, 0},  // one layer of 6.5 MB
  };
  std::uint32_t seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.z);
    const CubeMap original = NoisyGrid(c.x, c.y, c.z, seed++);
    const StartPosition made{150, 250, 1350, 10, 20, 30};
    std::string error;
    ASSERT_TRUE(SaveCubeMap("big.cbm", original, made, error)) << error;
    const Bytes file = FileBytes("big.cbm");
    ASSERT_EQ(file.size(), MapFileSize(c.x, c.y, c.z));
    // Each file record, by the record order, against its cell.
    const auto columns = static_cast<std::size_t>(c.x + 1);
    const auto rows = static_cast<std::size_t>(c.y + 1);
    // Turns a file record number into its cell: the remainder by columns steps i down from its
    // bound, the rows step j and the whole layers step k. In the 64-cube, record 4096 is cell (63,
    // 63, 62).
    const auto cellOf = [&](std::size_t n) -> const CubeCell& {
      return CellAt(original, c.x - static_cast<std::int64_t>(n % columns),
                    c.y - static_cast<std::int64_t>((n / columns) % rows),
                    c.z - static_cast<std::int64_t>(n / (columns * rows)));
    };
    bool recordsMatch = true;
    for (std::size_t n = 0; n < original.cells.size() && recordsMatch; ++n) {
      const CubeCell& cell = cellOf(n);
      const std::uint8_t* record = file.data() + 22 + 25 * n;
      recordsMatch = record[0] == cell.solid && record[1] == (cell.faces[1].texture & 0xFF) &&
                     record[2] == (cell.faces[1].texture >> 8) &&
                     record[23] == cell.faces[4].repeatX && record[24] == cell.faces[4].repeatY;
      if (!recordsMatch) ADD_FAILURE() << "record " << n;
    }
    ASSERT_EQ(Load("big.cbm"), LoadOk);
    EXPECT_TRUE(SameCells(map, original));

    // Cut 7 bytes into a record three quarters of the way in.
    const std::size_t cut = original.cells.size() * 3 / 4 + 5;
    WriteBytes("cut.cbm", Bytes(file.begin(), file.begin() + 22 + 25 * cut + 7));
    ASSERT_EQ(Load("cut.cbm"), LoadOk);
    ASSERT_EQ(map.cells.size(), original.cells.size());
    std::size_t wrong = 0;
    for (std::size_t n = 0; n < original.cells.size(); ++n) {
      const CubeCell& want = cellOf(n);
      const CubeCell& got = CellAt(map, c.x - static_cast<std::int64_t>(n % columns),
                                   c.y - static_cast<std::int64_t>((n / columns) % rows),
                                   c.z - static_cast<std::int64_t>(n / (columns * rows)));
      CubeCell expected{};
      if (n < cut) {
        // The seven bytes kept of this record are 1 for solid, 4 for slot 2 and 2 for the texture
        // of slot 1. The repetitions of slot 1 and all later slots stay 0.
        expected = want;
      } else if (n == cut) {  // solid, face slot 2 whole, the texture of slot 1
        expected.solid = want.solid;
        expected.faces[1] = want.faces[1];
        expected.faces[0].texture = want.faces[0].texture;
      }
      // Counts each differing cell but reports only the first three, so one shifted piece does not
      // flood the output with thousands of failures.
      if (std::memcmp(&got, &expected, sizeof(CubeCell)) != 0 && wrong++ < 3) {
        ADD_FAILURE() << "cell of record " << n;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(MapFile, SavingReplacesALongerFileWholly) {
  // The old file is 500,000 bytes against 102,422 for the new map; writing over it without cutting
  // it would leave a tail of 0x77.
  WriteBytes("over.cbm", Bytes(500000, 0x77));
  StartPosition fresh;
  const CubeMap grid = FreshDefaultMap(fresh);
  std::string error;
  ASSERT_TRUE(SaveCubeMap("over.cbm", grid, fresh, error)) << error;
  Bytes expected;
  ASSERT_TRUE(EncodeCubeMap(grid, fresh, expected));
  EXPECT_EQ(FileBytes("over.cbm"), expected);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"over.cbm"}) << "no temporary file left";
}

TEST_F(MapFile, AStartPositionTheFileCannotHoldIsNotSaved) {
  const Bytes old(1000, 0x55);
  WriteBytes("keep.cbm", old);
  StartPosition fresh;
  const CubeMap grid = FreshDefaultMap(fresh);
  // Each value one step beyond what its 16-bit field holds once shifted,
  // and the position after a long flight with collisions off.
  const StartPosition cases[] = {
      {-32669, 750, 750, 0, 0, 0}, {32868, 750, 750, 0, 0, 0},
      {750, -32669, 750, 0, 0, 0}, {750, 32868, 750, 0, 0, 0},
      {750, 750, -31469, 0, 0, 0}, {750, 750, 34068, 0, 0, 0},
      {750, 750, 750, -32949, 0, 0}, {750, 750, 750, 32588, 0, 0},
      {750, 750, 750, 0, -32769, 0}, {750, 750, 750, 0, 32768, 0},
      {750, 750, 750, 0, 0, -32769}, {750, 750, 750, 0, 0, 32768},
      {750, 750, -43700, 0, 0, 0},
      {INT64_MIN, 750, 750, 0, 0, 0}, {750, 750, INT64_MAX, 0, 0, 0},  // P far out saturates
      {750, 750, 750, INT64_MAX, 0, 0}, {750, 750, 750, 0, 0, INT64_MIN},
  };
  for (const StartPosition& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.originX << "," << c.originY << "," << c.originZ << " "
                                      << c.pan << "," << c.tilt << "," << c.roll);
    std::string error;
    EXPECT_FALSE(SaveCubeMap("keep.cbm", grid, c, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileBytes("keep.cbm"), old);
  }
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"keep.cbm"});
}

using test::CANNOT_DROP_RIGHTS;
using test::ResultUnprivileged;

TEST_F(MapFile, AReadOnlyFileIsNotReplacedAndTheSaveSaysWhy) {
  const Bytes old(1000, 0x55);
  WriteBytes("locked.cbm", old);
  ASSERT_EQ(::chmod("locked.cbm", 0444), 0);
  // Replacing a file by renaming another over it needs write permission on the folder, not on the
  // file. With the folder open to everyone, a refusal has to come from the file's own mode.
  ASSERT_EQ(::chmod(".", 0777), 0);  // the folder itself may be written
  StartPosition fresh;
  const CubeMap grid = FreshDefaultMap(fresh);

  enum : int { REFUSED_WITH_REASON, REPLACED, REFUSED_SILENTLY };
  // The save runs without root's rights because root may write the file whatever its mode says.
  // The outcome is reduced to a number, which also tells a refusal with a reason from a silent
  // one.
  const int result = ResultUnprivileged([&] {
    std::string error;
    if (SaveCubeMap("locked.cbm", grid, fresh, error)) return int{REPLACED};
    return error.empty() ? int{REFUSED_SILENTLY} : int{REFUSED_WITH_REASON};
  });
  if (result == CANNOT_DROP_RIGHTS) GTEST_SKIP() << "root's rights cannot be given up here";
  EXPECT_EQ(result, REFUSED_WITH_REASON);
  EXPECT_EQ(FileBytes("locked.cbm"), old);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"locked.cbm"}) << "no temporary file left";
}

TEST_F(MapFile, AFailedSaveSaysWhyAndLeavesTheOldFileWhole) {
  const Bytes old(1000, 0x55);
  WriteBytes("keep.cbm", old);
  WriteText("plain", "a file, not a folder");
  StartPosition fresh;
  const CubeMap grid = FreshDefaultMap(fresh);

  std::string error;
  EXPECT_FALSE(SaveCubeMap("no-such-folder/x.cbm", grid, fresh, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  // Here the parent exists but is a plain file, which is a different failure from a missing
  // folder.
  EXPECT_FALSE(SaveCubeMap("plain/x.cbm", grid, fresh, error));
  EXPECT_FALSE(error.empty());

  // A file size limit stops the write halfway, as a full disk would; it
  // binds root as well.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; once it is ignored, the write past the limit fails with
  // an error that the save can report.
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards. 4096 bytes are far fewer
  // than the 102,422 of this map.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  error.clear();
  const bool saved_ok = SaveCubeMap("keep.cbm", grid, fresh, error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The limit and the signal handler are put back before anything is checked, so a failed check
  // cannot leave them in force for later tests.
  std::signal(SIGXFSZ, previousSignal);
  EXPECT_FALSE(saved_ok);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(FileBytes("keep.cbm"), old);
  // The part written before the limit was reached must be gone as well, leaving just the two files
  // made above.
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"keep.cbm", "plain"}));

  // A grid whose cells do not match its bounds is never written.
  CubeMap unsized;
  // Raising a bound by hand leaves the cell vector as it was; only ResizeCubeMap keeps the two in
  // step.
  unsized.maxX = 3;
  error.clear();
  EXPECT_FALSE(SaveCubeMap("keep.cbm", unsized, fresh, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(FileBytes("keep.cbm"), old);
}

}  // namespace
}  // namespace cme
