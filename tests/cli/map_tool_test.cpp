// The cbm map tool run as from the command line, in a fresh working folder.
#include "cli/map_tool.h"
#include "support/bmp_writer.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/run_files.h"
#include "support/vox_writer.h"
#include "support/working_folder.h"
#include "world/map_file.h"
#include "support/test_paths.h"

namespace cme {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using test::Cbm;
using test::ToolRun;
using test::FileBytes;
using test::WriteBytes;


// A 4 x 3 x 3 map: cells (1, 1, 1) and (2, 1, 1) solid, textures 3 and 9;
// start (150, 160, 170), angles 30, 10, 0.
Bytes SmallMap(std::uint8_t secondSolid = 1, std::uint16_t secondTexture = 9) {
  CubeMap map;
  // Highest indexes, so the map has 4 x 3 x 3 = 36 cells. The two parameters let a caller alter
  // just the second cell, in its solid byte or its texture.
  ResizeCubeMap(map, 3, 2, 2);
  for (FaceParams& face : CellAt(map, 1, 1, 1).faces) face = FaceParams{3, 1, 1};
  for (FaceParams& face : CellAt(map, 2, 1, 1).faces) face = FaceParams{secondTexture, 2, 1};
  // The two cells touch along x, which hides one face of each; the counts of drawn faces in the
  // tests below depend on that.
  CellAt(map, 1, 1, 1).solid = 1;
  CellAt(map, 2, 1, 1).solid = secondSolid;
  Bytes bytes;
  EXPECT_TRUE(EncodeCubeMap(map, StartPosition{150, 160, 170, 30, 10, 0}, bytes));
  return bytes;
}

// Lists the names in the working folder itself, files and folders alike, without what the folders
// hold. They are sorted because directory_iterator gives them in no fixed order.
std::vector<std::string> Entries() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class MapToolTest : public test::WorkingFolderTest {};

// Runs check and info on the same file in each case. check must accept the file or give its reason
// with status 1, while info must mention what is odd even about a file that loads.
TEST_F(MapToolTest, InfoAndCheckTellWhatTheEditorsReaderMakesOfAFile) {
  const Bytes demo = FileBytes(fs::path(cme::test::RunFilesDir()) / "Mudhaven.cbm");
  // Makes sure that there are 1000 bytes to cut off below.
  ASSERT_GT(demo.size(), 2000u);
  Bytes truncated(demo.begin(), demo.end() - 1000);
  Bytes longer = SmallMap();
  // Five bytes after the last cell record: the map still loads, and only info mentions them.
  longer.insert(longer.end(), 5, 0xAB);
  Bytes badBounds = SmallMap();
  // Bytes 4 and 5 hold a signed 16-bit number, so 0xFF in both reads as -1.
  badBounds[4] = 0xFF, badBounds[5] = 0xFF;  // maxX −1
  // The demo map has 40 x 14 x 40 = 22400 cells; at 25 bytes each plus a header of 22 that gives
  // the 560022 in the truncated case. The texture case counts 6 faces, all those of the second
  // cell, although its neighbour hides one of them.
  const struct {
    const char* what;
    Bytes bytes;
    bool exists;
    int checkStatus;
    const char* checkErr;  // "" when check succeeds
    const char* infoHas;   // text of info's output, or of its error
  } cases[] = {
      {"demo map", demo, true, 0, "", "bounds:      39, 13, 39 (40 x 14 x 40 cells)"},
      {"truncated map", truncated, true, 1, "the file ends 1000 bytes before its last cell record",
       "the file is 1000 bytes shorter than its header implies (560022)"},
      {"text file", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, true, 1,
       "not a cube map file", "not a cube map file"},
      {"odd solid bytes", SmallMap(7), true, 0, "",
       "1 cells have a solid byte other than 0 and 1: 7 (1)"},
      {"longer file", longer, true, 0, "", "5 bytes longer than its header implies"},
      {"texture above 24", SmallMap(1, 300), true, 0, "", "6 faces of filled cells name a texture above 24"},
      {"bounds refused", badBounds, true, 1, "its bounds -1, 2, 2 are refused", "are refused"},
      {"empty file", Bytes{}, true, 1, "the file is empty", "the file is empty"},
      {"missing file", Bytes{}, false, 1, "no such file", "no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears away the file of the case before, so that the last case really finds none.
    fs::remove("m.cbm");
    if (c.exists) WriteBytes("m.cbm", c.bytes);
    const ToolRun check = Cbm({"check", "m.cbm"});
    EXPECT_EQ(check.status, c.checkStatus) << check.err;
    if (c.checkStatus == 0) {
      EXPECT_EQ(check.out, "m.cbm: loads as written\n");
      EXPECT_EQ(check.err, "");
    } else {
      // rfind with position 0 can match only at the start, so this tests a prefix.
      EXPECT_EQ(check.err.rfind("cbm: m.cbm: ", 0), 0u) << check.err;  // names the file
      EXPECT_NE(check.err.find(c.checkErr), std::string::npos) << check.err;
      EXPECT_EQ(check.out, "");
    }
    const ToolRun info = Cbm({"info", "m.cbm"});
    // The text may be in either stream, depending on whether info could read the file, so the two
    // are searched as one.
    EXPECT_NE((info.out + info.err).find(c.infoHas), std::string::npos) << info.out << info.err;
    EXPECT_EQ(fs::exists("m.cbm"), c.exists) << "the tool removes and creates nothing";
  }
}

// The two solid cells have 12 faces; the two that touch are not drawn, which leaves 10, five for
// each texture. The size is 22 + 36 x 25 = 922 bytes.
TEST_F(MapToolTest, InfoOfTheSmallMapInFullAndAsJson) {
  WriteBytes("small.cbm", SmallMap());
  const ToolRun text = Cbm({"info", "small.cbm"});
  ASSERT_EQ(text.status, 0) << text.err;
  // Compared whole, so a change of wording, spacing or line order in info's text has to be made
  // here too.
  EXPECT_EQ(text.out,
            "file:        small.cbm, 922 bytes\n"
            "bounds:      3, 2, 2 (4 x 3 x 3 cells)\n"
            "cells:       36\n"
            "solid cells: 2\n"
            "start:       150, 160, 170\n"
            "angles:      pan 30, tilt 10, roll 0\n"
            "faces drawn: 10\n"
            "textures:    faces drawn\n"
            "      3: 5\n"
            "      9: 5\n"
            "unusual:     nothing\n");

  const ToolRun json = Cbm({"info", "--json", "small.cbm"});
  ASSERT_EQ(json.status, 0) << json.err;
  // parse throws on text that is not JSON, which fails the test.
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["bounds"], nlohmann::json({3, 2, 2}));
  EXPECT_EQ(j["cells"], 36);
  EXPECT_EQ(j["solidCells"], 2);
  EXPECT_EQ(j["fileSize"], 922);
  EXPECT_EQ(j["start"]["pan"], 30);
  EXPECT_EQ(j["facesDrawn"], 10);
  // Parsed from text because nested braces of names and values can be taken for either an object
  // or an array.
  EXPECT_EQ(j["textures"], nlohmann::json::parse(R"([{"texture":3,"faces":5},{"texture":9,"faces":5}])"));
  EXPECT_EQ(j["unusual"], nlohmann::json::array());
}

TEST_F(MapToolTest, ExportWritesTheFileAndItsPicturesBesideIt) {
  // The tool takes its pictures from a Textures folder in the working folder; without it the
  // export would succeed but write no PNG files.
  fs::copy(fs::path(cme::test::RunFilesDir()) / "Textures", "Textures");
  WriteBytes("small.cbm", SmallMap());
  // The output folder has to be there beforehand, as the tool refuses a path through a folder that
  // does not exist.
  fs::create_directory("out");
  const ToolRun run = Cbm({"export", "small.cbm", "out/small.obj"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out/small.obj: 10 faces in 2 materials\n");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator("out")) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  // Each texture in use gets one material and one picture, named after the output file and the
  // texture number.
  EXPECT_EQ(files, (std::vector<std::string>{"small.mtl", "small.obj", "small_texture03.png",
                                             "small_texture09.png"}));
  // The extension of the output picks the format, so the same command now writes a single .glb.
  const ToolRun glb = Cbm({"export", "--scale", "0.5", "small.cbm", "out/small.glb"});
  ASSERT_EQ(glb.status, 0) << glb.err;
  EXPECT_TRUE(fs::exists("out/small.glb"));
}

// An output named with the system's own separator ('\\' on Windows): the
// side files go into its folder and the main file names them relative to
// that folder, by their names alone.
TEST_F(MapToolTest, SideFilesAreNamedRelativeToTheOutputsFolder) {
  fs::copy(fs::path(cme::test::RunFilesDir()) / "Textures", "Textures");
  WriteBytes("small.cbm", SmallMap());
  fs::create_directory("out");
  // Joined by hand, because a fixed '/' would not exercise the backslash on Windows.
  const std::string folder = std::string("out") + FolderSeparator();
  // Both formats go into the same folder and need the same two pictures, so they share the PNG
  // names.
  for (const char* name : {"small.gltf", "small.obj"}) {
    SCOPED_TRACE(name);
    const std::string out = folder + name;
    const ToolRun run = Cbm({"export", "small.cbm", out.c_str()});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // If the separator were not recognised, side files would land here in the working folder as
  // extra entries.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Textures", "out", "small.cbm"}));
  for (const char* png : {"small_texture03.png", "small_texture09.png"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::path("out") / png)) << png;
  }
  const Bytes gltfBytes = FileBytes(fs::path("out") / "small.gltf");
  const auto gltf = nlohmann::json::parse(gltfBytes.begin(), gltfBytes.end());
  std::vector<std::string> uris;
  for (const auto& image : gltf["images"]) uris.push_back(image["uri"]);
  EXPECT_EQ(uris, (std::vector<std::string>{"small_texture03.png", "small_texture09.png"}));
  for (const auto& buffer : gltf["buffers"]) {
    // A buffer may carry its bytes inside a data: URI or name a file; a named file has to be in
    // the output folder.
    const std::string uri = buffer.value("uri", "");
    if (uri.rfind("data:", 0) != 0) {
      EXPECT_TRUE(fs::is_regular_file(fs::path("out") / uri)) << uri;
    }
  }
  const Bytes obj = FileBytes(fs::path("out") / "small.obj");
  const Bytes mtl = FileBytes(fs::path("out") / "small.mtl");
  // The line breaks on both sides pin the whole line, so a name with a folder in front would not
  // match.
  EXPECT_NE(std::string(obj.begin(), obj.end()).find("\nmtllib small.mtl\n"), std::string::npos);
  EXPECT_NE(std::string(mtl.begin(), mtl.end()).find("\nmap_Kd small_texture03.png\n"),
            std::string::npos);
}

// There is no Textures folder here, yet the export succeeds: the pictures that cannot be read are
// reported on err with status 0.
TEST_F(MapToolTest, AMissingPictureIsExportedPlainWhiteAndSaidSo) {
  WriteBytes("small.cbm", SmallMap());
  const ToolRun run = Cbm({"export", "small.cbm", "small.gltf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(std::string("Textures") + FolderSeparator() +
                         "CAPT0003.BMP: cannot be read; texture 3 is exported plain white"),
            std::string::npos) << run.err;
  // No PNG appears, because a texture exported plain white has no picture to write; only the .bin
  // joins the main file.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"small.bin", "small.cbm", "small.gltf"}));
}

// Each row must fail with its status and message and leave the folder as it was set up. The rows
// share one folder, so a file left by one would also show in those after it. Status 1 is for maps
// and outputs that are refused, including the unknown extension of a.fbx, and 2 for wrong
// arguments.
TEST_F(MapToolTest, ErrorsNameTheFileAndLeaveNoOutputBehind) {
  fs::copy(fs::path(cme::test::RunFilesDir()) / "Textures", "Textures");
  WriteBytes("small.cbm", SmallMap());
  WriteBytes("text.cbm", Bytes{'n', 'o'});
  fs::create_directory("taken.gltf");  // the output name is a folder
  fs::create_directory("maps.cbm");    // so is the input's
  const struct {
    std::vector<const char*> args;
    int status;
    const char* err;
  } cases[] = {
      {{"export", "nosuch.cbm", "a.glb"}, 1, "cbm: nosuch.cbm: no such file"},
      {{"export", "text.cbm", "a.glb"}, 1, "cbm: text.cbm: not a cube map file"},
      {{"check", "maps.cbm"}, 1, "cbm: maps.cbm: it is a folder"},
      {{"export", "small.cbm", "nosuchfolder/a.glb"}, 1, "cbm: nosuchfolder/a.glb: "},
      {{"export", "small.cbm", "a.fbx"}, 1, "cbm: a.fbx: unknown format"},
      // The pictures are written first and removed again when the main
      // file cannot be.
      {{"export", "small.cbm", "taken.gltf"}, 1, "cbm: taken.gltf: "},
      {{"export", "--scale", "0", "small.cbm", "a.glb"}, 2, "must be a number above 0"},
      {{"export", "--scale", "x", "small.cbm", "a.glb"}, 2, "must be a number above 0"},
      {{"export", "small.cbm"}, 2, "Usage: cbm"},
      // A map that cannot be loaded is refused before anything is drawn.
      {{"render", "nosuch.cbm", "a.png"}, 1, "cbm: nosuch.cbm: no such file"},
      {{"render", "--view", "overview", "text.cbm", "a.png"}, 1, "cbm: text.cbm: not a cube map file"},
      {{"render", "--view", "side", "small.cbm", "a.png"}, 2, "the view is start or overview"},
      {{"render", "--view"}, 2, "--view needs start or overview"},
      {{"render", "--size", "0x10", "small.cbm", "a.png"}, 2, "WxH or N, each 1 to 16384"},
      {{"render", "--size", "64x", "small.cbm", "a.png"}, 2, "WxH or N"},
      {{"render", "--size", "16385", "small.cbm", "a.png"}, 2, "WxH or N"},
      {{"render", "--size", "-5", "small.cbm", "a.png"}, 2, "WxH or N"},
      {{"render", "--frame", "small.cbm", "a.png"}, 2, "unknown option --frame for render"},
      {{"render", "small.cbm"}, 2, "render takes a map and an output file"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
      {{"info", "--bogus", "small.cbm"}, 2, "unknown option --bogus"},
      {{}, 2, "Usage: cbm"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Cbm(c.args);
    // The command line as one string, to tell in a failure message which row it was.
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(run.status, c.status) << shown << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << shown << run.err;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Textures", "maps.cbm", "small.cbm",
                                                   "taken.gltf", "text.cbm"}))
        << shown;
    // Entries does not look inside folders, so the two folders named like map and output files are
    // checked on their own.
    EXPECT_TRUE(fs::is_empty("taken.gltf"));
    EXPECT_TRUE(fs::is_empty("maps.cbm"));
  }
}

// Solid cells of a map file as "i,j,k:texture", read with the editor's
// reader; every face of each must show the same texture, repeats 1 x 1.
std::vector<std::string> SolidCellsOf(const std::string& name, CubeMap* bounds = nullptr) {
  CubeMap map;
  StartPosition start;
  // EXPECT, as a function with a return value cannot use ASSERT; a failed read is recorded and the
  // scan goes on with what map holds.
  EXPECT_EQ(ReadMapFile(name, map, start), MapFileStatus::Ok) << name;
  std::vector<std::string> cells;
  // The bounds are inclusive. The nesting gives the list a fixed order, i outermost and k
  // innermost, so two lists can be compared directly.
  for (std::int64_t i = 0; i <= map.maxX; ++i) {
    for (std::int64_t j = 0; j <= map.maxY; ++j) {
      for (std::int64_t k = 0; k <= map.maxZ; ++k) {
        const CubeCell& cell = CellAt(map, i, j, k);
        if (cell.solid == 0) continue;
        for (const FaceParams& f : cell.faces) {
          EXPECT_EQ(+f.texture, +cell.faces[0].texture);
          // The plus turns the 8-bit number into an int, which gtest prints as a number and not as
          // a character.
          EXPECT_EQ(+f.repeatX, 1);
          EXPECT_EQ(+f.repeatY, 1);
        }
        cells.push_back(std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(k) + ":" +
                        std::to_string(cell.faces[0].texture));
      }
    }
  }
  // Copies the whole map, cells included, though the caller below reads just its bounds.
  if (bounds != nullptr) *bounds = map;
  return cells;
}

TEST_F(MapToolTest, VoxExportAndImportGiveBackEveryCellAndTexture) {
  fs::copy(fs::path(cme::test::RunFilesDir()) / "Textures", "Textures");
  // Every texture on cells of their own, among empty cells, on a grid
  // longer than one model may be along x.
  CubeMap map;
  // 300 columns exceed the 256 voxels a model may have on a side, so the export must split the
  // grid; the import then reports 2 placed models.
  ASSERT_TRUE(ResizeCubeMap(map, 299, 2, 3));
  // The 225 cells give each of the 25 textures nine. As 7 and 300 have no common factor, i differs
  // for every n used here and no cell is set twice; n = 43, for example, sets (1, 1, 2) with
  // texture 18.
  for (std::int64_t n = 0; n < 25 * 9; ++n) {
    SetCellSolid(map, (n * 7) % 300, n % 3, (n / 3) % 4, n % 25);
  }
  std::string error;
  ASSERT_TRUE(SaveCubeMap("m.cbm", map, StartPosition{}, error)) << error;
  const ToolRun out = Cbm({"export", "m.cbm", "m.vox"});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, "m.vox: 225 solid cells\n");
  const ToolRun in = Cbm({"import", "m.vox", "back.cbm"});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.out, "back.cbm: 225 solid cells in 300 x 3 x 4 cells, from 2 placed models\n");
  CubeMap back;
  EXPECT_EQ(SolidCellsOf("back.cbm", &back), SolidCellsOf("m.cbm"));
  // Checked apart from the cells because column 299 is empty: it would take n = 257, and n stops
  // at 224. The size of the grid must survive even where no voxel marks its edge.
  EXPECT_EQ(back.maxX, 299);
  EXPECT_EQ(back.maxY, 2);
  EXPECT_EQ(back.maxZ, 3);
}

TEST_F(MapToolTest, PaletteFileGivesTexturesByHandAndColoursNeedPictures) {
  using namespace test;
  // Two voxels side by side, with colour indexes 9 and 200.
  const VoxBytes model = VoxFile({SizeChunk(2, 1, 1), XyziChunk({{0, 0, 0, 9}, {1, 0, 0, 200}})});
  WriteBytes("m.vox", model);
  // Each line is a colour index and a texture, here 9 to 17 and 200 to 3. The second file leaves
  // 200 out.
  WriteBytes("both.txt", Bytes{'9', ' ', '1', '7', '\n', '2', '0', '0', ' ', '3', '\n'});
  WriteBytes("one.txt", Bytes{'9', ' ', '1', '7', '\n'});
  // No Textures folder: colours cannot be matched, but need not be.
  const ToolRun byHand = Cbm({"import", "--palette", "both.txt", "m.vox", "m.cbm"});
  ASSERT_EQ(byHand.status, 0) << byHand.err;
  EXPECT_EQ(SolidCellsOf("m.cbm"), (std::vector<std::string>{"0,0,0:17", "1,0,0:3"}));
  // Index 200 now has to be matched by its colour, which needs at least one picture, so the import
  // fails and writes no map.
  const ToolRun half = Cbm({"import", "--palette", "one.txt", "m.vox", "half.cbm"});
  EXPECT_EQ(half.status, 1);
  EXPECT_NE(half.err.find("cbm: m.vox: no texture picture could be read to match its colours"),
            std::string::npos) << half.err;
  EXPECT_FALSE(fs::exists("half.cbm"));
  // With the pictures, index 200 takes a texture by its colour; 9 keeps
  // the one the file gives.
  fs::copy(fs::path(cme::test::RunFilesDir()) / "Textures", "Textures");
  const ToolRun matched = Cbm({"import", "--palette", "one.txt", "m.vox", "half.cbm"});
  ASSERT_EQ(matched.status, 0) << matched.err;
  const std::vector<std::string> cells = SolidCellsOf("half.cbm");
  // ASSERT, since cells[0] is read next. The texture of the second cell is left open, as it
  // depends on the pictures.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0], "0,0,0:17");
}

TEST_F(MapToolTest, HostileVoxFilesAreRefusedNamingFileAndReasonAndNothingIsWritten) {
  using namespace test;
  fs::copy(fs::path(cme::test::RunFilesDir()) / "Textures", "Textures");
  // Valid chunks that the cases below combine with a bad chunk or a bad scene graph.
  const VoxBytes one = SizeChunk(1, 1, 1), voxel = XyziChunk({{0, 0, 0, 1}});
  VoxBytes beyond = VoxFile({one, voxel});
  // Byte 24 is the low byte of the SIZE chunk's length. It follows the 8-byte file header, the
  // 12-byte header of MAIN and the four letters of SIZE, and setting it makes the length 255.
  beyond[24] = 0xFF;
  // The voxel at z = 2 lies outside a model 2 high, whose indexes are 0 and 1. In the cycle case
  // transform 0 leads to group 1 and the group leads back to 0. The larger graph places a
  // one-voxel model at 0 and again at 33000, which spans 33001 cells.
  const struct {
    VoxBytes bytes;
    const char* err;
  } cases[] = {
      {beyond, "cbm: in.vox: the SIZE chunk claims 255 bytes, more than MAIN holds after it\n"},
      {VoxFile({SizeChunk(1, 300, 1), voxel}), "cbm: in.vox: model 0 is 1 x 300 x 1 voxels; each side must be 1 to 256\n"},
      {VoxFile({SizeChunk(2, 2, 2), XyziChunk({{0, 0, 2, 1}})}), "outside it\n"},
      {VoxFile({one, voxel, TransformChunk(0, 1, "", ""), GroupChunk(1, {0})}), "cbm: in.vox: the scene graph has a cycle through node 0\n"},
      {VoxFile({one, voxel, TransformChunk(0, 1, "", ""), GroupChunk(1, {2, 4}),
                TransformChunk(2, 3, "", "0 0 0"), ShapeChunk(3, 0), TransformChunk(4, 5, "", "0 0 33000"),
                ShapeChunk(5, 0)}),
       "cbm: in.vox: the model is 1 x 1 x 33001 voxels (x, y, z up); the editor's grid allows at most 32768 cells along an axis"},
      {Bytes{'V', 'O', 'X'}, "cbm: in.vox: not a MagicaVoxel file"},
  };
  WriteBytes("kept.cbm", SmallMap());
  for (const auto& c : cases) {
    WriteBytes("in.vox", c.bytes);
    // Each file is tried with an output that does not exist and with one that does: the first must
    // not appear, the second must keep its bytes.
    for (const char* out : {"out.cbm", "kept.cbm"}) {
      const ToolRun run = Cbm({"import", "in.vox", out});
      EXPECT_EQ(run.status, 1) << c.err;
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Textures", "in.vox", "kept.cbm"}));
    EXPECT_EQ(FileBytes("kept.cbm"), SmallMap());
  }
  // A file above 512 MiB is refused from its length, unread (a sparse file).
  fs::resize_file("in.vox", (std::uintmax_t{512} << 20) + 1);
  // The file still begins with the three letters of the last case, which alone were refused as not
  // a MagicaVoxel file, so the message about size shows that the length is looked at first.
  const ToolRun large = Cbm({"import", "in.vox", "out.cbm"});
  EXPECT_EQ(large.status, 1);
  EXPECT_EQ(large.err, "cbm: in.vox: the file is larger than 512 MiB\n");
  EXPECT_FALSE(fs::exists("out.cbm"));
  const ToolRun missing = Cbm({"import", "nosuch.vox", "out.cbm"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cbm: nosuch.vox: no such file\n");
}

// A 24-bit BMP of grey pixels.
Bytes GreyBmp(int width, int height, const std::vector<std::uint8_t>& grey) {
  // The factor 0x010101 repeats the grey value in all three colour bytes: 64, which is 0x40,
  // becomes 0x404040.
  std::vector<std::uint32_t> rgb;
  for (const std::uint8_t g : grey) rgb.push_back(g * 0x010101u);
  return test::Bmp24(width, height, rgb);
}

TEST_F(MapToolTest, HeightMapImportMakesTerrainColumns) {
  // 3 x 2 pixels, white 4 cells high: heights 0, 1, 2 / 3, 4, 4.
  WriteBytes("h.bmp", GreyBmp(3, 2, {0, 64, 128, 191, 255, 250}));
  // The expected heights are 4 x grey / 255 rounded to the nearest: 191 gives 2.996 and so 3, 250
  // gives 3.92 and so 4. The columns add up to 0 + 1 + 2 + 3 + 4 + 4 = 14 solid cells.
  const ToolRun run = Cbm({"import", "--heightmap", "--height", "4", "h.bmp", "h.cbm"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "h.cbm: 14 solid cells in 3 x 4 x 2 cells\n");
  CubeMap map;
  StartPosition start;
  ASSERT_EQ(ReadMapFile("h.cbm", map, start), MapFileStatus::Ok);
  EXPECT_EQ(map.maxX, 2);
  EXPECT_EQ(map.maxY, 3);
  EXPECT_EQ(map.maxZ, 1);
  // Indexed [k][i]: a row of the picture becomes a k, a pixel within it an i.
  const int heights[2][3] = {{0, 1, 2}, {3, 4, 4}};
  // Default bands: tops grass to 60 %, granite (rock) to 85 %, marble
  // (snow) above; sides mud, granite, marble by the cell's own level.
  const int tops[5] = {-1, 4, 4, 16, 12};
  // Both tables are indexed by level from 1 to 4; entry 0 is a filler, as a column of height 0 has
  // no cells to look at. Level 3 of 4 is 75 %, between 60 and 85, and gives granite, 16; level 4
  // is 100 % and gives marble, 12.
  const int sides[5] = {-1, 3, 3, 16, 12};
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) {
        const CubeCell& cell = CellAt(map, i, j, k);
        ASSERT_EQ(cell.solid, j < heights[k][i] ? 1 : 0) << i << j << k;
        if (cell.solid == 0) continue;
        // faces[5] is slot 6, the top. It is compared with the height of the column and not with
        // the cell's own level, so a covered cell carries the texture of the column's top too.
        EXPECT_EQ(+cell.faces[5].texture, tops[heights[k][i]]);
        // Sides go by the cell's own level j + 1: in a column of height 4 the lowest cell has 3
        // and the highest 12.
        EXPECT_EQ(+cell.faces[0].texture, sides[j + 1]);
      }
    }
  }
  const ToolRun banded = Cbm({"import", "--heightmap", "--height", "4", "--top", "8:50,0", "--sides", "2",
                              "h.bmp", "b.cbm"});
  ASSERT_EQ(banded.status, 0) << banded.err;
  ASSERT_EQ(ReadMapFile("b.cbm", map, start), MapFileStatus::Ok);
  // Texture 8 holds up to 50 % and 0 above it: the column at i = 1, k = 0 is 1 of 4 high, or 25 %,
  // and the one at i = 0, k = 1 is 3 of 4, or 75 %.
  EXPECT_EQ(+CellAt(map, 1, 0, 0).faces[5].texture, 8);
  EXPECT_EQ(+CellAt(map, 0, 0, 1).faces[5].texture, 0);
  EXPECT_EQ(+CellAt(map, 0, 0, 1).faces[2].texture, 2);

  // m.vox and p.txt do not exist here, so those rows must fail on their arguments with status 2
  // and not on an absent file. 32769 is one more than the 32768 cells the grid allows along an
  // axis, and 70 followed by 60 breaks the rising order of the bands.
  const struct {
    std::vector<const char*> args;
    int status;
    const char* err;
  } bad[] = {
      {{"import", "--heightmap", "h.bmp", "x.cbm"}, 2, "--heightmap needs --height N"},
      {{"import", "--heightmap", "--height", "0", "h.bmp", "x.cbm"}, 2, "--heightmap needs --height N"},
      {{"import", "--heightmap", "--height", "4", "--top", "4:70,1:60,2", "h.bmp", "x.cbm"}, 2, "percents rising"},
      {{"import", "--height", "4", "m.vox", "x.cbm"}, 2, "go with --heightmap"},
      {{"import", "--heightmap", "--height", "4", "--palette", "p.txt", "h.bmp", "x.cbm"}, 2, "--palette goes with"},
      {{"import", "--heightmap", "--height", "4", "h.cbm", "x.cbm"}, 1, "cbm: h.cbm: not a PNG or BMP picture"},
      {{"import", "--heightmap", "--height", "32769", "h.bmp", "x.cbm"}, 2, "--heightmap needs --height N"},
      {{"import", "m.vox"}, 2, "import takes an input file and an output map"},
  };
  for (const auto& c : bad) {
    const ToolRun r = Cbm(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("x.cbm"));
  }
}

TEST_F(MapToolTest, HelpAndVersion) {
  const ToolRun help = Cbm({"--help"});
  EXPECT_EQ(help.status, 0);
  // The usage has to come first in the output, hence the match at position 0; the lines checked
  // below may stand anywhere after it.
  EXPECT_EQ(help.out.rfind("Usage: cbm info [--json] MAP\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("cbm render [--view start|overview] [--size WxH|N] MAP OUT.png\n"),
            std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("  render   a PNG picture"), std::string::npos) << help.out;
  const ToolRun version = Cbm({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the tool's name and the space after it are fixed, so a new version number needs no change
  // here.
  EXPECT_EQ(version.out.rfind("cbm ", 0), 0u);
  EXPECT_EQ(version.out.find("unknown"), std::string::npos);
}

}  // namespace
}  // namespace cme
