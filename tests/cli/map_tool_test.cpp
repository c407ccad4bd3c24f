// The cbm map tool run as from the command line, in a fresh working folder.
#include "cli/map_tool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/run_files.h"
#include "support/working_folder.h"
#include "world/map_file.h"

namespace cme {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct ToolRun {
  int status;
  std::string out, err;
};

std::string ReadAll(std::FILE* f) {
  std::string s;
  std::rewind(f);
  for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
  std::fclose(f);
  return s;
}

ToolRun Cbm(std::vector<const char*> args) {
  args.insert(args.begin(), "cbm");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ToolRun run;
  run.status = RunMapTool(static_cast<int>(args.size()), args.data(), out, err);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 4 x 3 x 3 map: cells (1, 1, 1) and (2, 1, 1) solid, textures 3 and 9;
// start (150, 160, 170), angles 30, 10, 0.
Bytes SmallMap(std::uint8_t secondSolid = 1, std::uint16_t secondTexture = 9) {
  CubeMap map;
  ResizeCubeMap(map, 3, 2, 2);
  for (FaceParams& face : CellAt(map, 1, 1, 1).faces) face = FaceParams{3, 1, 1};
  for (FaceParams& face : CellAt(map, 2, 1, 1).faces) face = FaceParams{secondTexture, 2, 1};
  CellAt(map, 1, 1, 1).solid = 1;
  CellAt(map, 2, 1, 1).solid = secondSolid;
  Bytes bytes;
  EXPECT_TRUE(EncodeCubeMap(map, StartPosition{150, 160, 170, 30, 10, 0}, bytes));
  return bytes;
}

std::vector<std::string> Entries() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class MapToolTest : public test::WorkingFolderTest {};

TEST_F(MapToolTest, InfoAndCheckTellWhatTheEditorsReaderMakesOfAFile) {
  const Bytes demo = FileBytes(fs::path(CME_RUN_FILES_DIR) / "Mudhaven.cbm");
  ASSERT_GT(demo.size(), 2000u);
  Bytes truncated(demo.begin(), demo.end() - 1000);
  Bytes longer = SmallMap();
  longer.insert(longer.end(), 5, 0xAB);
  Bytes badBounds = SmallMap();
  badBounds[4] = 0xFF, badBounds[5] = 0xFF;  // maxX −1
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
    fs::remove("m.cbm");
    if (c.exists) WriteBytes("m.cbm", c.bytes);
    const ToolRun check = Cbm({"check", "m.cbm"});
    EXPECT_EQ(check.status, c.checkStatus) << check.err;
    if (c.checkStatus == 0) {
      EXPECT_EQ(check.out, "m.cbm: loads as written\n");
      EXPECT_EQ(check.err, "");
    } else {
      EXPECT_EQ(check.err.rfind("cbm: m.cbm: ", 0), 0u) << check.err;  // names the file
      EXPECT_NE(check.err.find(c.checkErr), std::string::npos) << check.err;
      EXPECT_EQ(check.out, "");
    }
    const ToolRun info = Cbm({"info", "m.cbm"});
    EXPECT_NE((info.out + info.err).find(c.infoHas), std::string::npos) << info.out << info.err;
    EXPECT_EQ(fs::exists("m.cbm"), c.exists) << "the tool removes and creates nothing";
  }
}

TEST_F(MapToolTest, InfoOfTheSmallMapInFullAndAsJson) {
  WriteBytes("small.cbm", SmallMap());
  const ToolRun text = Cbm({"info", "small.cbm"});
  ASSERT_EQ(text.status, 0) << text.err;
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
  const auto j = nlohmann::json::parse(json.out);
  EXPECT_EQ(j["bounds"], nlohmann::json({3, 2, 2}));
  EXPECT_EQ(j["cells"], 36);
  EXPECT_EQ(j["solidCells"], 2);
  EXPECT_EQ(j["fileSize"], 922);
  EXPECT_EQ(j["start"]["pan"], 30);
  EXPECT_EQ(j["facesDrawn"], 10);
  EXPECT_EQ(j["textures"], nlohmann::json::parse(R"([{"texture":3,"faces":5},{"texture":9,"faces":5}])"));
  EXPECT_EQ(j["unusual"], nlohmann::json::array());
}

TEST_F(MapToolTest, ExportWritesTheFileAndItsPicturesBesideIt) {
  fs::copy(fs::path(CME_RUN_FILES_DIR) / "Textures", "Textures");
  WriteBytes("small.cbm", SmallMap());
  fs::create_directory("out");
  const ToolRun run = Cbm({"export", "small.cbm", "out/small.obj"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out/small.obj: 10 faces in 2 materials\n");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator("out")) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"small.mtl", "small.obj", "small_texture03.png",
                                             "small_texture09.png"}));
  const ToolRun glb = Cbm({"export", "--scale", "0.5", "small.cbm", "out/small.glb"});
  ASSERT_EQ(glb.status, 0) << glb.err;
  EXPECT_TRUE(fs::exists("out/small.glb"));
}

// An output named with the system's own separator ('\\' on Windows): the
// side files go into its folder and the main file names them relative to
// that folder, by their names alone.
TEST_F(MapToolTest, SideFilesAreNamedRelativeToTheOutputsFolder) {
  fs::copy(fs::path(CME_RUN_FILES_DIR) / "Textures", "Textures");
  WriteBytes("small.cbm", SmallMap());
  fs::create_directory("out");
  const std::string folder = std::string("out") + FolderSeparator();
  for (const char* name : {"small.gltf", "small.obj"}) {
    SCOPED_TRACE(name);
    const std::string out = folder + name;
    const ToolRun run = Cbm({"export", "small.cbm", out.c_str()});
    ASSERT_EQ(run.status, 0) << run.err;
  }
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
    const std::string uri = buffer.value("uri", "");
    if (uri.rfind("data:", 0) != 0) {
      EXPECT_TRUE(fs::is_regular_file(fs::path("out") / uri)) << uri;
    }
  }
  const Bytes obj = FileBytes(fs::path("out") / "small.obj");
  const Bytes mtl = FileBytes(fs::path("out") / "small.mtl");
  EXPECT_NE(std::string(obj.begin(), obj.end()).find("\nmtllib small.mtl\n"), std::string::npos);
  EXPECT_NE(std::string(mtl.begin(), mtl.end()).find("\nmap_Kd small_texture03.png\n"),
            std::string::npos);
}

TEST_F(MapToolTest, AMissingPictureIsExportedPlainWhiteAndSaidSo) {
  WriteBytes("small.cbm", SmallMap());
  const ToolRun run = Cbm({"export", "small.cbm", "small.gltf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(std::string("Textures") + FolderSeparator() +
                         "CAPT0003.BMP: cannot be read; texture 3 is exported plain white"),
            std::string::npos) << run.err;
  EXPECT_EQ(Entries(), (std::vector<std::string>{"small.bin", "small.cbm", "small.gltf"}));
}

TEST_F(MapToolTest, ErrorsNameTheFileAndLeaveNoOutputBehind) {
  fs::copy(fs::path(CME_RUN_FILES_DIR) / "Textures", "Textures");
  WriteBytes("small.cbm", SmallMap());
  WriteBytes("text.cbm", Bytes{'n', 'o'});
  fs::create_directory("taken.gltf");  // the output name is a folder
  const struct {
    std::vector<const char*> args;
    int status;
    const char* err;
  } cases[] = {
      {{"export", "nosuch.cbm", "a.glb"}, 1, "cbm: nosuch.cbm: no such file"},
      {{"export", "text.cbm", "a.glb"}, 1, "cbm: text.cbm: not a cube map file"},
      {{"export", "small.cbm", "nosuchfolder/a.glb"}, 1, "cbm: nosuchfolder/a.glb: "},
      {{"export", "small.cbm", "a.fbx"}, 1, "cbm: a.fbx: unknown format"},
      // The pictures are written first and removed again when the main
      // file cannot be.
      {{"export", "small.cbm", "taken.gltf"}, 1, "cbm: taken.gltf: "},
      {{"export", "--scale", "0", "small.cbm", "a.glb"}, 2, "must be a number above 0"},
      {{"export", "--scale", "x", "small.cbm", "a.glb"}, 2, "must be a number above 0"},
      {{"export", "small.cbm"}, 2, "Usage: cbm"},
      {{"frobnicate"}, 2, "unknown command frobnicate"},
      {{"info", "--bogus", "small.cbm"}, 2, "unknown option --bogus"},
      {{}, 2, "Usage: cbm"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Cbm(c.args);
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(run.status, c.status) << shown << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << shown << run.err;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Textures", "small.cbm", "taken.gltf", "text.cbm"}))
        << shown;
    EXPECT_TRUE(fs::is_empty("taken.gltf"));
  }
}

TEST_F(MapToolTest, HelpAndVersion) {
  const ToolRun help = Cbm({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: cbm info [--json] MAP\n", 0), 0u) << help.out;
  const ToolRun version = Cbm({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cbm ", 0), 0u);
  EXPECT_EQ(version.out.find("unknown"), std::string::npos);
}

}  // namespace
}  // namespace cme
