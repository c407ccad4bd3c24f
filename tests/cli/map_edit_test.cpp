// `cbm edit` and `cbm cut`: the region operations from the shell give the
// same bytes as the region operations called on the same map, and every
// refusal names what it refuses and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "edit/map_document.h"
#include "edit/region_ops.h"
#include "support/working_folder.h"
#include "tool_run.h"
#include "world/cell_box.h"
#include "world/map_file.h"

namespace cme {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::Cbm;
using test::ToolRun;
using test::FileBytes;
using test::WriteBytes;


// A 12 x 6 x 10 map (bounds 11, 5, 9): a floor, scattered cubes with
// textures and repeats that differ from cell to cell, start (650, 250, 450)
// with angles 90, 10, 0.
MapDocument SampleDocument() {
  MapDocument document;
  // Bounds are the highest indexes, hence the inclusive loops below: 12 x 6 x 10 = 720 cells.
  ResizeCubeMap(document.map, 11, 5, 9);
  for (std::int64_t i = 0; i <= 11; ++i) {
    for (std::int64_t j = 0; j <= 5; ++j) {
      for (std::int64_t k = 0; k <= 9; ++k) {
        CubeCell& cell = CellAt(document.map, i, j, k);
        // One number per cell drives both solidity and faces, so the sample is the same on every
        // call and the tests can rebuild it. For cell (2, 1, 0) n is 14 + 3 + 0 = 17.
        const std::int64_t n = i * 7 + j * 3 + k * 5;
        // The layer j = 0 is solid throughout. Above it a cell is solid when n leaves 1 on
        // division by 4, so n = 17 is solid, while cell (0, 1, 0) with n = 3 is empty.
        cell.solid = j == 0 || n % 4 == 1 ? 1 : 0;
        for (int f = 0; f < 6; ++f) {
          // For n = 17 the six textures are 1 to 6, the first repeats run 1, 2, 3, 1, 2, 3 and the
          // second is 2. Textures stay within 0 to 7, so the 9 and 20 that the paint and replace
          // cases use are not there beforehand.
          cell.faces[f] = FaceParams{static_cast<std::uint16_t>((n + f) % 8),
                                     static_cast<std::uint8_t>(1 + f % 3),
                                     static_cast<std::uint8_t>(1 + n % 2)};
        }
      }
    }
  }
  document.start = StartPosition{650, 250, 450, 90, 10, 0};
  StartNewHistory(document, "in.cbm");
  return document;
}

Bytes Encoded(const CubeMap& map, const StartPosition& start) {
  Bytes bytes;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that has to return one.
  EXPECT_TRUE(EncodeCubeMap(map, start, bytes));
  return bytes;
}

// Puts two files in the working folder before each test: in.cbm, the sample map, and prefab.cbm, a
// small piece of it for the paste cases. The same piece stays in memory as a clipboard, so the
// expected result of a paste can be worked out without the tool.
class MapEditTest : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    // The base class goes first, because the files below are written by names relative to the
    // working folder.
    test::WorkingFolderTest::SetUp();
    const MapDocument document = SampleDocument();
    WriteBytes("in.cbm", Encoded(document.map, document.start));
    // A prefab: cells (2..4, 0..2, 3..4) of the sample, 3 x 3 x 2.
    ASSERT_TRUE(CopyRegion(document.map, CellBox{{2, 0, 3}, {4, 2, 4}}, prefab));
    // The tool pastes from a map file, so the clipboard has to become a map before it can be
    // written.
    CubeMap prefabMap;
    ASSERT_TRUE(MapFromRegionClipboard(prefab, prefabMap));
    // The prefab's start position plays no part in a paste: the expected documents keep the
    // sample's own.
    WriteBytes("prefab.cbm", Encoded(prefabMap, StartPosition{}));
  }

  RegionClipboard prefab;
};

// Returns pointers into the strings of words, so those must stay alive and unchanged until the
// tool has run. The loop takes each word by reference for the same reason: the pointer into a copy
// would dangle after its pass.
std::vector<const char*> Args(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  return args;
}

// Each case is done twice: by the tool on in.cbm, and by calling the region operations on a new
// sample in memory. Comparing encoded bytes covers the start position and the faces of empty cells
// as well as the solid ones.
TEST_F(MapEditTest, EachOperationGivesTheBytesOfTheRegionOperations) {
  // A lambda cannot capture a member by name, so the paste cases capture this local reference.
  const RegionClipboard& clip = prefab;
  const struct {
    const char* name;
    // The words after the two file names; one case may chain several operations.
    std::vector<std::string> operations;
    // Does by direct calls what the words ask for. Sides are slot numbers here: -x is 3, +x is 4,
    // -y is 5, and 0 paints all six faces.
    std::function<void(MapDocument&)> expected;
  } cases[] = {
      {"fill with texture and repeats", {"fill", "0,1,0:9,3,9", "--texture", "3", "--repeat", "2x4"},
       [](MapDocument& d) { FillRegion(d, CellBox{{0, 1, 0}, {9, 3, 9}}, FaceClipboard{3, 2, 4}); }},
      {"fill with the clipboard's defaults, corners high first", {"fill", "5,4,5:1,2,3"},
       [](MapDocument& d) { FillRegion(d, CellBox{{1, 2, 3}, {5, 4, 5}}, FaceClipboard{}); }},
      {"walls", {"walls", "1,1,1:10,4,8", "--texture", "5", "--repeat", "0x255"},
       [](MapDocument& d) { BuildWalls(d, CellBox{{1, 1, 1}, {10, 4, 8}}, FaceClipboard{5, 0, 255}); }},
      {"clear", {"clear", "2,0,2:8,5,6"},
       [](MapDocument& d) { ClearRegion(d, CellBox{{2, 0, 2}, {8, 5, 6}}); }},
      {"paint all faces", {"paint", "0,0,0:11,5,9", "--texture", "7", "--repeat", "3x1"},
       [](MapDocument& d) { PaintRegion(d, CellBox{{0, 0, 0}, {11, 5, 9}}, FaceClipboard{7, 3, 1}, 0); }},
      {"paint facing +x", {"paint", "0,0,0:11,5,9", "--facing", "+x", "--texture", "9"},
       [](MapDocument& d) { PaintRegion(d, CellBox{{0, 0, 0}, {11, 5, 9}}, FaceClipboard{9, 1, 1}, 4); }},
      {"paint facing -y", {"paint", "0,0,0:11,5,9", "--facing", "-y", "--texture", "9"},
       [](MapDocument& d) { PaintRegion(d, CellBox{{0, 0, 0}, {11, 5, 9}}, FaceClipboard{9, 1, 1}, 5); }},
      {"paint facing slot 2", {"paint", "0,0,0:11,5,9", "--facing", "2", "--texture", "9"},
       [](MapDocument& d) { PaintRegion(d, CellBox{{0, 0, 0}, {11, 5, 9}}, FaceClipboard{9, 1, 1}, 2); }},
      {"replace", {"replace", "0,0,0:11,5,9", "--from", "5", "--texture", "20"},
       [](MapDocument& d) { ReplaceTexture(d, CellBox{{0, 0, 0}, {11, 5, 9}}, 5, FaceClipboard{20, 1, 1}); }},
      {"paste", {"paste", "prefab.cbm", "at", "6,2,1"},
       [&clip](MapDocument& d) { PasteRegion(d, clip, CellIndex{6, 2, 1}); }},
      {"paste turned and mirrored, past the grid's edge",
       {"paste", "prefab.cbm", "at", "10,4,-1", "--turn", "1", "--mirror", "x"},
       [&clip](MapDocument& d) {
         // Works on a copy, because the turn and the mirror change the clipboard and later cases
         // need the prefab as it was.
         RegionClipboard c = clip;
         // The calls follow the order of the options, since a mirror and a quarter turn give a
         // different result when swapped. With the corner at k = -1, the first layer of cells
         // falls outside the grid.
         TurnRegionQuarter(c);
         MirrorRegionX(c);
         PasteRegion(d, c, CellIndex{10, 4, -1});
       }},
      {"paste mirrored, then turned three times",
       {"paste", "prefab.cbm", "at", "0,0,0", "--mirror", "z", "--turn", "3"},
       [&clip](MapDocument& d) {
         RegionClipboard c = clip;
         MirrorRegionZ(c);
         // The mirror came first this time, as in the words; now one call for each quarter turn.
         for (int t = 0; t < 3; ++t) TurnRegionQuarter(c);
         PasteRegion(d, c, CellIndex{0, 0, 0});
       }},
      {"a room built in one command",
       {"fill", "1,0,1:9,0,8", "--texture", "3", "walls", "1,1,1:9,4,8", "--texture", "4",
        "clear", "1,1,4:1,2,5", "paint", "2,1,2:8,3,7", "--facing", "-x", "--texture", "6",
        "paste", "prefab.cbm", "at", "4,1,3"},
       [&clip](MapDocument& d) {
         // Each operation works on the result of the one before, so order counts: the clear takes
         // four cells out of the wall at i = 1 that the walls operation has just built.
         FillRegion(d, CellBox{{1, 0, 1}, {9, 0, 8}}, FaceClipboard{3, 1, 1});
         BuildWalls(d, CellBox{{1, 1, 1}, {9, 4, 8}}, FaceClipboard{4, 1, 1});
         ClearRegion(d, CellBox{{1, 1, 4}, {1, 2, 5}});
         PaintRegion(d, CellBox{{2, 1, 2}, {8, 3, 7}}, FaceClipboard{6, 1, 1}, 3);
         PasteRegion(d, clip, CellIndex{4, 1, 3});
       }},
  };
  // Kept from before the first run, to show after each case that the tool left in.cbm alone.
  const Bytes input = FileBytes("in.cbm");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words{"edit", "in.cbm", "out.cbm"};
    words.insert(words.end(), c.operations.begin(), c.operations.end());
    const ToolRun run = Cbm(Args(words));
    // Stops on failure, since out.cbm could then still be the one from the case before.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Starts from a new sample, so no case builds on another.
    MapDocument expected = SampleDocument();
    c.expected(expected);
    const Bytes want = Encoded(expected.map, expected.start);
    // Without this, a tool that only copied its input would pass a case whose operation does
    // nothing.
    ASSERT_NE(want, input) << "the case must change the map";
    EXPECT_EQ(FileBytes("out.cbm"), want);
    EXPECT_EQ(FileBytes("in.cbm"), input) << "the input stays";
  }
}

TEST_F(MapEditTest, PasteSaysHowManyCellsWereLeftOut) {
  // Inside are 4 of the 18 cells, which leaves 14 out; the run still succeeds and writes what
  // fits.
  const ToolRun run = Cbm({"edit", "in.cbm", "out.cbm", "paste", "prefab.cbm", "at", "10,4,9"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 3 x 3 x 2 cells at (10..12, 4..6, 9..10): 2 x 2 x 1 inside.
  EXPECT_EQ(run.out,
            "paste prefab.cbm at 10,4,9: 14 of 18 cells left out (outside the grid "
            "0,0,0:11,5,9)\n"
            "out.cbm: 1 operation, " +
                std::to_string([&] {
                  // The solid count is taken from the file just written, so the tool's message
                  // must agree with its output and not with the input map.
                  CubeMap map;
                  StartPosition start;
                  EXPECT_EQ(ReadMapFile("out.cbm", map, start), MapFileStatus::Ok);
                  std::int64_t solid = 0;
                  for (const CubeCell& cell : map.cells) solid += cell.solid == 1;
                  return solid;
                }()) +
                " solid cells in 12 x 6 x 10 cells\n");
}

// A cut is a map of the box's size whose cells are the box's, with the
// start at the centre of its middle cell and the map's start angles; pasted
// back where it came from, it gives the map back unchanged.
TEST_F(MapEditTest, CutWritesTheBoxAsAMapThatPastesBack) {
  // The corners come high first; the box expected below has each axis sorted, from 3,1,2 to 7,5,6.
  const ToolRun cut = Cbm({"cut", "in.cbm", "7,5,6:3,1,2", "room.cbm"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const MapDocument document = SampleDocument();
  RegionClipboard clipboard;
  ASSERT_TRUE(CopyRegion(document.map, CellBox{{3, 1, 2}, {7, 5, 6}}, clipboard));
  CubeMap room;
  ASSERT_TRUE(MapFromRegionClipboard(clipboard, room));
  // 5 x 5 x 5: middle cell (2, 2, 2), centre (250, 250, 250).
  EXPECT_EQ(FileBytes("room.cbm"), Encoded(room, StartPosition{250, 250, 250, 90, 10, 0}));
  // The report gives the low corner of the box, which is the place to paste it back at.
  EXPECT_NE(cut.out.find("room.cbm: 5 x 5 x 5 cells from in.cbm at 3,1,2"), std::string::npos)
      << cut.out;

  // Clearing the box first makes the comparison count: without it, a paste that did nothing would
  // also give the input back.
  const ToolRun back = Cbm({"edit", "in.cbm", "out.cbm", "clear", "3,1,2:7,5,6", "paste",
                            "room.cbm", "at", "3,1,2"});
  ASSERT_EQ(back.status, 0) << back.err;
  // Equal bytes also mean that out.cbm kept the start of in.cbm and did not take the (250, 250,
  // 250) of room.cbm.
  EXPECT_EQ(FileBytes("out.cbm"), FileBytes("in.cbm"));
}

TEST_F(MapEditTest, RefusalsNameTheirReasonAndWriteNothing) {
  // Three known bytes play the earlier output, so a refused run that writes anything to out.cbm
  // shows.
  WriteBytes("out.cbm", Bytes{'o', 'l', 'd'});
  WriteBytes("text.cbm", Bytes{'h', 'i'});
  // Status 1 is for values and files that are refused, 2 for a command line that does not fit the
  // grammar. In the third row the fill is valid and only the walls fail, so nothing may be written
  // until the last operation has succeeded. The word -1,0,0:1,1,1 is read as a box in spite of its
  // leading minus sign.
  const struct {
    std::vector<std::string> words;
    int status;
    const char* err;
  } cases[] = {
      // A bad box or number, a box outside the grid, a file: status 1.
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:12,1,1"}, 1,
       "cbm: fill 0,0,0:12,1,1: the box reaches outside the grid 0,0,0:11,5,9"},
      {{"edit", "in.cbm", "out.cbm", "clear", "-1,0,0:1,1,1"}, 1, "reaches outside the grid"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "walls", "0,6,0:0,6,0"}, 1,
       "cbm: walls 0,6,0:0,6,0: the box reaches outside"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0:1,1,1"}, 1, "cbm: fill 0,0:1,1,1: not a box"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,x"}, 1, "not a box"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0-1,1,1"}, 1, "not a box"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1,"}, 1, "not a box"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "--texture", "25"}, 1,
       "--texture 25: the texture must be a whole number 0 to 24"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "--texture", "3a"}, 1, "the texture must"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "--repeat", "2x256"}, 1,
       "the repeats must be XxY"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "--repeat", "2"}, 1, "the repeats must"},
      {{"edit", "in.cbm", "out.cbm", "paint", "0,0,0:1,1,1", "--facing", "x"}, 1,
       "the side must be +x, -x, +y, -y, +z or -z"},
      {{"edit", "in.cbm", "out.cbm", "paint", "0,0,0:1,1,1", "--facing", "7"}, 1, "the side must"},
      {{"edit", "in.cbm", "out.cbm", "replace", "0,0,0:1,1,1", "--from", "-1"}, 1,
       "the texture must be a whole number 0 to 65535"},
      {{"edit", "in.cbm", "out.cbm", "paste", "prefab.cbm", "at", "0,0"}, 1, "not a cell"},
      {{"edit", "in.cbm", "out.cbm", "paste", "prefab.cbm", "at", "0,0,0", "--turn", "4"}, 1,
       "the quarter turns must be a whole number 0 to 3"},
      {{"edit", "in.cbm", "out.cbm", "paste", "prefab.cbm", "at", "0,0,0", "--mirror", "y"}, 1,
       "the mirror is along x or z"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "paste", "gone.cbm", "at", "0,0,0"}, 1,
       "cbm: gone.cbm: no such file"},
      {{"edit", "in.cbm", "out.cbm", "paste", "text.cbm", "at", "0,0,0"}, 1,
       "cbm: text.cbm: not a cube map file"},
      {{"edit", "gone.cbm", "out.cbm", "fill", "0,0,0:1,1,1"}, 1, "cbm: gone.cbm: no such file"},
      {{"edit", "in.cbm", "no-such-folder/out.cbm", "fill", "0,0,0:1,1,1"}, 1,
       "cbm: no-such-folder/out.cbm: "},
      {{"cut", "in.cbm", "0,0,0:1,1,10", "piece.cbm"}, 1,
       "cbm: 0,0,0:1,1,10: the box reaches outside the grid 0,0,0:11,5,9"},
      {{"cut", "in.cbm", "0,0,0", "piece.cbm"}, 1, "cbm: 0,0,0: not a box"},
      {{"cut", "gone.cbm", "0,0,0:1,1,1", "piece.cbm"}, 1, "cbm: gone.cbm: no such file"},
      // The grammar: status 2 with the usage.
      {{"edit", "in.cbm", "out.cbm"}, 2, "edit needs at least one operation"},
      {{"edit", "in.cbm"}, 2, "edit takes a map, an output map and operations"},
      {{"edit", "in.cbm", "out.cbm", "fill"}, 2, "fill takes a box"},
      {{"edit", "in.cbm", "out.cbm", "fill", "--texture", "3"}, 2, "fill takes a box"},
      {{"edit", "in.cbm", "out.cbm", "fil", "0,0,0:1,1,1"}, 2, "unknown operation fil"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "0,0,0:2,2,2"}, 2,
       "unknown operation 0,0,0:2,2,2"},
      {{"edit", "in.cbm", "out.cbm", "clear", "0,0,0:1,1,1", "--texture", "3"}, 2,
       "--texture does not go with clear"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "--facing", "+x"}, 2,
       "--facing does not go with fill"},
      {{"edit", "in.cbm", "out.cbm", "fill", "0,0,0:1,1,1", "--texture"}, 2,
       "--texture needs a value"},
      {{"edit", "in.cbm", "out.cbm", "replace", "0,0,0:1,1,1", "--texture", "3"}, 2,
       "replace needs --from N"},
      {{"edit", "in.cbm", "out.cbm", "paste", "prefab.cbm", "0,0,0"}, 2,
       "paste takes FILE.cbm at I,J,K"},
      {{"cut", "in.cbm", "0,0,0:1,1,1"}, 2, "cut takes a map, a box and an output map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    const ToolRun run = Cbm(Args(c.words));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // The usage must appear with status 2 and stay away with status 1, so the two conditions are
    // compared as booleans.
    EXPECT_EQ(run.err.find("Usage:") != std::string::npos, c.status == 2) << run.err;
    // Checked after each row, because the old file is written once and shared by all of them.
    EXPECT_EQ(FileBytes("out.cbm"), (Bytes{'o', 'l', 'd'})) << "the output stays as it was";
    // The output that the cut rows name.
    EXPECT_FALSE(fs::exists("piece.cbm"));
  }
  // An edit of the map in place that fails leaves it as it was.
  const Bytes input = FileBytes("in.cbm");
  // The fill is valid and the clear is not, as 99 is beyond the bound 11; the fill must not reach
  // the file on its own.
  EXPECT_EQ(Cbm({"edit", "in.cbm", "in.cbm", "fill", "0,0,0:1,1,1", "clear", "0,0,0:99,0,0"}).status, 1);
  EXPECT_EQ(FileBytes("in.cbm"), input);
  // One that succeeds replaces it.
  EXPECT_EQ(Cbm({"edit", "in.cbm", "in.cbm", "fill", "0,0,0:1,1,1"}).status, 0);
  // Cell (0, 1, 0) is empty in the sample, so the fill has at least that cell to change.
  EXPECT_NE(FileBytes("in.cbm"), input);
}

}  // namespace
}  // namespace cme
