#include "render/info_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gl_recorder.h"
#include "edit/edit_commands.h"
#include "platform/keys.h"
#include "platform/run_files.h"
#include "render/scene_renderer.h"
#include "support/allocation_watch.h"
#include "support/fake_platform.h"

namespace cme {
namespace {

using glrec::Call;

struct CellIndexForTest {
  std::int64_t i, j, k;
};

// A 5 × 5 × 5 grid (bounds 4), empty, every face texture 0 with repeats 1.
CubeMap EmptyGrid() {
  CubeMap map;
  map.maxX = map.maxY = map.maxZ = 4;
  map.cells.assign(125, CubeCell{});
  for (CubeCell& cell : map.cells) {
    for (FaceParams& face : cell.faces) face = FaceParams{0, 1, 1};
  }
  return map;
}

// Texture names 101..125, every file read but those listed.
TextureTable Table(std::initializer_list<int> missing = {}) {
  TextureTable table;
  for (std::size_t n = 0; n < table.names.size(); ++n) {
    table.names[n] = static_cast<std::uint32_t>(101 + n);
    table.loaded[n] = true;
  }
  for (int n : missing) table.loaded[static_cast<std::size_t>(n)] = false;
  return table;
}

// The camera 5 units off the centre of cell (2, 2, 2) on every axis, so that
// the pick's samples never land on a face plane.
Camera CameraLooking(float pan, float tilt) {
  Camera camera;
  camera.x = camera.y = camera.z = 245;
  camera.pan = pan;
  camera.tilt = tilt;
  return camera;
}

std::vector<std::string> Lines(const OverlayContent& content) {
  std::vector<std::string> lines;
  for (const OverlayText& line : content.lines) lines.emplace_back(line.data());
  return lines;
}

// A solid grid with cells (2, 2, 2), where CameraLooking stands, and
// (2, 2, 1) empty: looking roughly along -z the pick finds a face of (2, 2, 0).
CubeMap SolidGridWithTwoEmptyCells() {
  CubeMap map = EmptyGrid();
  for (CubeCell& cell : map.cells) cell.solid = 1;
  CellAt(map, 2, 2, 2).solid = 0;
  CellAt(map, 2, 2, 1).solid = 0;
  return map;
}

class InfoOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    FillTrigTables(tables);
    fake::Reset();
    glrec::Reset();
  }
  TrigTables tables;
};

TEST_F(InfoOverlay, ContentFollowsTheMapTheCameraTheSelectionAndTheClipboard) {
  struct Case {
    const char* what;
    float pan, tilt;
    CellIndexForTest solid;
    FaceParams face;  // on the slot that faces the camera
    std::int64_t selectedFace;
    std::vector<int> missing;
    FaceClipboard clipboard;
    std::vector<std::string> lines;  // pick, face texture, face repeats, clipboard (2 lines)
  };
  const Case cases[] = {
      {"+z face, looking along -z", 0, 0, {2, 2, 1}, {5, 1, 1}, 0, {}, {0, 1, 1},
       {"cell 2, 2, 1  face +z", "texture 5  CAPT0005.BMP", "repeats 1 x 1",
        "copied texture 0  CAPT0000.BMP", "repeats 1 x 1"}},
      {"-z face, repeats 0", 180, 0, {2, 2, 3}, {0, 0, 0}, 0, {}, {24, 255, 255},
       {"cell 2, 2, 3  face -z", "texture 0  CAPT0000.BMP", "repeats 0 x 0",
        "copied texture 24  TestPic500.BMP", "repeats 255 x 255"}},
      {"-x face, repeats 255", 90, 0, {3, 2, 2}, {24, 255, 255}, 0, {}, {0, 0, 255},
       {"cell 3, 2, 2  face -x", "texture 24  TestPic500.BMP", "repeats 255 x 255",
        "copied texture 0  CAPT0000.BMP", "repeats 0 x 255"}},
      {"+x face, chart 23", 270, 0, {1, 2, 2}, {23, 3, 2}, 4, {}, {0, 1, 1},
       {"cell 1, 2, 2  face +x", "texture 23  TestPic256.BMP", "repeats 3 x 2",
        "copied texture 0  CAPT0000.BMP", "repeats 1 x 1"}},
      {"top face, a texture number above 24", 0, 90, {2, 1, 2}, {300, 1, 2}, 0, {},
       {65535, 1, 1},
       {"cell 2, 1, 2  face top", "texture 300  (no such texture)", "repeats 1 x 2",
        "copied texture 65535  (no such texture)", "repeats 1 x 1"}},
      {"bottom face, its texture file missing", 0, 270, {2, 3, 2}, {7, 2, 9}, 0, {7, 9},
       {9, 1, 1},
       {"cell 2, 3, 2  face bottom", "texture 7  CAPT0007.BMP (missing)", "repeats 2 x 9",
        "copied texture 9  CAPT0009.BMP (missing)", "repeats 1 x 1"}},
      {"nothing solid before the grid's edge", 0, 0, {2, 2, 4}, {5, 1, 1}, 3, {}, {0, 1, 1},
       {"nothing in reach", "", "", "copied texture 0  CAPT0000.BMP", "repeats 1 x 1"}},
  };
  // The slot facing the camera for each view: +z, -z, -x, +x, top, bottom.
  const int slots[] = {2, 1, 3, 4, 6, 5, 0};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CubeMap map = EmptyGrid();
    const int slot = slots[n++];
    if (slot != 0) {
      CellAt(map, c.solid.i, c.solid.j, c.solid.k).solid = 1;
      CellAt(map, c.solid.i, c.solid.j, c.solid.k).faces[slot - 1] = c.face;
    }
    TextureTable table = Table();
    for (int m : c.missing) table.loaded[static_cast<std::size_t>(m)] = false;
    const OverlayContent content = OverlayContentFor("castle.cbm", false, map,
                                                     CameraLooking(c.pan, c.tilt), tables,
                                                     c.selectedFace, table, c.clipboard);
    std::vector<std::string> expected = {"castle.cbm"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.resize(OVERLAY_LINE_COUNT);  // no notice
    EXPECT_EQ(Lines(content), expected);
    EXPECT_EQ(content.faceFound, slot != 0);
    if (slot != 0) {
      EXPECT_EQ(content.faceSlot, slot);
      EXPECT_EQ(std::vector<std::int64_t>({content.cellX, content.cellY, content.cellZ}),
                std::vector<std::int64_t>({c.solid.i, c.solid.j, c.solid.k}));
      EXPECT_EQ(content.faceTexture, +c.face.texture);
    }
    EXPECT_EQ(content.clipboardTexture, c.clipboard.texture);
  }
}

TEST_F(InfoOverlay, FileNamesAreTheLibrarysOwn) {
  const CubeMap map = EmptyGrid();
  for (std::uint16_t n = 0; n < TEXTURE_COUNT; ++n) {
    const OverlayContent content = OverlayContentFor("", false, map, CameraLooking(0, 0), tables,
                                                     0, Table(), FaceClipboard{n, 1, 1});
    const std::string file = TextureFileName(n);
    ASSERT_EQ(file.rfind(std::string("Textures") + FolderSeparator(), 0), 0u) << file;
    EXPECT_EQ(std::string(content.lines[OVERLAY_CLIPBOARD_TEXTURE].data()),
              "copied texture " + std::to_string(n) + "  " + file.substr(9));
  }
}

TEST_F(InfoOverlay, NameNewMapAndUnsavedMark) {
  const CubeMap map = EmptyGrid();
  const Camera camera = CameraLooking(0, 0);
  const struct {
    const char* name;
    bool unsaved;
    const char* shown;
  } cases[] = {
      {"Mudhaven.cbm", false, "Mudhaven.cbm"},
      {"Mudhaven.cbm", true, "Mudhaven.cbm *"},
      {"", false, "new map"},
      {"", true, "new map *"},
  };
  for (const auto& c : cases) {
    const OverlayContent content =
        OverlayContentFor(c.name, c.unsaved, map, camera, tables, 0, Table(), FaceClipboard{});
    EXPECT_STREQ(content.lines[OVERLAY_NAME].data(), c.shown);
  }
  // A name longer than a line is cut, never written past the line.
  const std::string longName(400, 'n');
  const OverlayContent content =
      OverlayContentFor(longName, true, map, camera, tables, 0, Table(), FaceClipboard{});
  EXPECT_EQ(std::string(content.lines[OVERLAY_NAME].data()),
            std::string(OVERLAY_LINE_BYTES - 1, 'n'));
  EXPECT_STREQ(content.lines[OVERLAY_NOTICE].data(), "") << "no notice given";
  // The notice line: as given, cut like the name (its text needs no zero).
  const std::string notice = "Unsaved changes kept in castle.unsaved.cbm";
  const OverlayContent noted = OverlayContentFor("other.cbm", false, map, camera, tables, 0,
                                                 Table(), FaceClipboard{}, notice);
  EXPECT_EQ(std::string(noted.lines[OVERLAY_NOTICE].data()), notice);
  const std::string longNotice(400, 'k');
  const OverlayContent cut = OverlayContentFor("other.cbm", false, map, camera, tables, 0,
                                               Table(), FaceClipboard{},
                                               std::string_view(longNotice).substr(0, 300));
  EXPECT_EQ(std::string(cut.lines[OVERLAY_NOTICE].data()), std::string(OVERLAY_LINE_BYTES - 1, 'k'));
  // "\n" starts the notice's next line; a fourth part stays on the third.
  const OverlayContent split = OverlayContentFor("castle.cbm", false, map, camera, tables, 0,
                                                 Table(), FaceClipboard{}, "a\nb c\nd\ne");
  EXPECT_STREQ(split.lines[OVERLAY_NOTICE].data(), "a");
  EXPECT_STREQ(split.lines[OVERLAY_NOTICE_2].data(), "b c");
  EXPECT_STREQ(split.lines[OVERLAY_NOTICE_3].data(), "d\ne");
}

TEST_F(InfoOverlay, ThePickIsTheFaceCommandsOwnAndLeavesTheSelectionAsItWas) {
  // Looking along +z from z = 250 the hit lies on the face plane z = 400:
  // no face rule matches, so the face keys use the slot of the last pick.
  CubeMap map = EmptyGrid();
  CellAt(map, 2, 2, 0).solid = 1;
  CellAt(map, 2, 2, 4).solid = 1;
  Camera camera;
  camera.x = camera.y = camera.z = 250;
  StartPosition start;
  FaceClipboard clipboard;
  std::int64_t selectedFace = 0;
  // A frame of the face keys, as the editor runs them: inside a transaction
  // over a document that holds the map.
  auto frame = [&](PhysicalKey key) {
    ReleaseAllKeys(Keyboard());
    NoteKeyDown(Keyboard(), key, false);
    MapDocument document;
    document.map = map;
    document.start = start;
    TrackTransaction(document, EditKeyHeld());
    MapTransaction change(document);
    applyEditCommands(
        EditTarget{document.map, document.start, change, camera, tables, clipboard, selectedFace});
    map = document.map;
    ReleaseAllKeys(Keyboard());
  };

  // With slot 0 selected the plane hit names no face; the overlay says so.
  camera.pan = 180;
  OverlayContent content =
      OverlayContentFor("", false, map, camera, tables, selectedFace, Table(), clipboard);
  EXPECT_STREQ(content.lines[OVERLAY_PICK].data(), "nothing in reach");

  // The overlay looking at (2, 2, 0)'s +z face must not select slot 2.
  camera.pan = 0;
  content = OverlayContentFor("", false, map, camera, tables, selectedFace, Table(), clipboard);
  EXPECT_STREQ(content.lines[OVERLAY_PICK].data(), "cell 2, 2, 0  face +z");
  EXPECT_EQ(selectedFace, 0);
  camera.pan = 180;
  frame(KEY_KP_PLUS);
  for (const FaceParams& face : CellAt(map, 2, 2, 4).faces) EXPECT_EQ(+face.texture, 0);

  // Once a face command has selected slot 2 there, overlay and keys agree
  // on slot 2 of the plane-hit cell.
  camera.pan = 0;
  frame(KEY_KP_PLUS);
  ASSERT_EQ(selectedFace, 2);
  camera.pan = 180;
  content = OverlayContentFor("", false, map, camera, tables, selectedFace, Table(), clipboard);
  EXPECT_STREQ(content.lines[OVERLAY_PICK].data(), "cell 2, 2, 4  face +z");
  frame(KEY_KP_PLUS);
  EXPECT_EQ(+CellAt(map, 2, 2, 4).faces[1].texture, 1);
}

// One frame's drawing of the scene and, when given, of the overlay.
std::vector<Call> DrawFrame(const CubeMap& map, const Camera& camera, const TextureTable& table,
                            const OverlayContent* content, OverlayCache& cache) {
  glrec::Reset();
  drawScene(map, StartPosition{150, 250, 350, 0, 0, 0}, camera, table);
  if (content != nullptr) DrawInfoOverlay(*content, camera, table, 1024, 768, cache);
  return glrec::Calls();
}

std::size_t CountNamed(const std::vector<Call>& calls, const char* name) {
  std::size_t count = 0;
  for (const Call& call : calls) count += call.name == name;
  return count;
}

TEST_F(InfoOverlay, TheScenesCallsStayTheSameAndTheOverlayComesAfterThem) {
  const CubeMap map = SolidGridWithTwoEmptyCells();
  const TextureTable table = Table();
  const Camera camera = CameraLooking(20, 10);
  const OverlayContent content =
      OverlayContentFor("castle.cbm", false, map, camera, tables, 0, table, FaceClipboard{});
  ASSERT_TRUE(content.faceFound);

  OverlayCache cache;
  const std::vector<Call> scene = DrawFrame(map, camera, table, nullptr, cache);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame == 0 ? "first frame: text drawn" : "second frame: text cached");
    const std::vector<Call> both = DrawFrame(map, camera, table, &content, cache);
    ASSERT_GT(both.size(), scene.size());
    for (std::size_t n = 0; n < scene.size(); ++n) {
      ASSERT_EQ(both[n].name, scene[n].name) << "call " << n;
      ASSERT_EQ(both[n].args, scene[n].args) << "call " << n << " " << scene[n].name;
    }
    // The overlay's own calls: everything it changes is put back.
    const std::vector<Call> overlay(both.begin() + static_cast<std::ptrdiff_t>(scene.size()),
                                    both.end());
    EXPECT_EQ(overlay.front().name, "glPushAttrib");
    EXPECT_EQ(overlay.front().args, std::vector<double>{GL_ALL_ATTRIB_BITS});
    EXPECT_EQ(overlay.back().name, "glPopAttrib");
    EXPECT_EQ(CountNamed(overlay, "glPushAttrib"), 1u);
    EXPECT_EQ(CountNamed(overlay, "glPushMatrix"), CountNamed(overlay, "glPopMatrix"));
    EXPECT_EQ(CountNamed(overlay, "glClear"), 0u);
    EXPECT_EQ(CountNamed(overlay, "glViewport"), 0u);
    // The box texture is made once; its rows go up when its text changed.
    EXPECT_EQ(CountNamed(overlay, "glTexImage2D"), frame == 0 ? 1u : 0u);
    EXPECT_EQ(CountNamed(overlay, "glTexSubImage2D"), frame == 0 ? 1u : 0u);
  }
}

// The quads drawn in window pixels (glVertex2f) while texturing was off,
// each as its four corners.
std::vector<std::vector<std::vector<double>>> FlatQuads(const std::vector<Call>& calls) {
  std::vector<std::vector<std::vector<double>>> quads;
  bool textured = true;
  for (const Call& call : calls) {
    if ((call.name == "glEnable" || call.name == "glDisable") && call.args[0] == GL_TEXTURE_2D) {
      textured = call.name == "glEnable";
    }
    if (call.name == "glBegin") quads.emplace_back();
    if (call.name == "glVertex2f" && !textured && !quads.empty()) quads.back().push_back(call.args);
  }
  std::erase_if(quads, [](const auto& quad) { return quad.empty(); });
  return quads;
}

// With the overlay shown the scene is drawn under its box: after the
// clear, the box's pixels are painted its colour with the nearest depth
// (no texture, every piece of state put back), then the scene's own calls
// follow as drawScene makes them. The overlay paints the box's ground
// again only after a selection's wire box, whose hidden edges the nearest
// depth lets through.
TEST_F(InfoOverlay, TheSceneUnderTheBoxClaimsItsPixelsFirstAndThenDrawsAsAlways) {
  const CubeMap map = SolidGridWithTwoEmptyCells();
  const TextureTable table = Table();
  const Camera camera = CameraLooking(20, 10);
  const CellBox selected{{1, 1, 1}, {3, 2, 3}};
  for (const bool withSelection : {false, true}) {
    SCOPED_TRACE(withSelection ? "with a selection" : "without a selection");
    OverlaySelection marked;
    marked.shown = withSelection;
    marked.box = selected;
    const OverlayContent content = OverlayContentFor("castle.cbm", false, map, camera, tables, 0,
                                                     table, FaceClipboard{}, {}, marked);
    OverlayCache cache;
    const std::vector<Call> scene = DrawFrame(map, camera, table, nullptr, cache);
    glrec::Reset();
    const OverlayBox box = PrepareInfoOverlay(content, cache);
    EXPECT_TRUE(glrec::Calls().empty()) << "preparing the text makes no OpenGL call";
    ASSERT_GT(box.width, 0);
    ASSERT_GT(box.height, 0);
    DrawSceneUnderInfoOverlay(content, withSelection ? &selected : nullptr, map,
                              StartPosition{150, 250, 350, 0, 0, 0}, camera, table, 1024, 768,
                              cache);
    const std::vector<Call>& calls = glrec::Calls();

    ASSERT_EQ(calls.front().name, "glClear");
    ASSERT_EQ(calls.front().args, scene.front().args);
    // The claim ends where texturing comes back on.
    std::size_t end = 1;
    while (end < calls.size() &&
           !(calls[end].name == "glEnable" && calls[end].args[0] == GL_TEXTURE_2D)) {
      ++end;
    }
    ASSERT_LT(end + scene.size(), calls.size());
    const std::vector<Call> claim(calls.begin() + 1,
                                  calls.begin() + static_cast<std::ptrdiff_t>(end) + 1);
    const std::vector<Call> rest(calls.begin() + static_cast<std::ptrdiff_t>(end) + 1,
                                 calls.begin() + static_cast<std::ptrdiff_t>(end + scene.size()));
    const std::vector<Call> after(calls.begin() + static_cast<std::ptrdiff_t>(end + scene.size()),
                                  calls.end());
    for (std::size_t n = 0; n < rest.size(); ++n) {
      ASSERT_EQ(rest[n].name, scene[n + 1].name) << "call " << n;
      ASSERT_EQ(rest[n].args, scene[n + 1].args) << "call " << n << " " << rest[n].name;
    }
    // What it changes it puts back as ApplyGlDefaults left it: texturing on,
    // colour white, the projection (and its matrix mode) restored; the scene
    // loads the model-view matrix first.
    EXPECT_EQ(claim[claim.size() - 2].name, "glPopMatrix");
    EXPECT_EQ(claim[claim.size() - 3].name, "glMatrixMode");
    EXPECT_EQ(claim[claim.size() - 3].args, std::vector<double>{GL_PROJECTION});
    EXPECT_EQ(rest.front().name, "glMatrixMode");
    EXPECT_EQ(rest[1].name, "glLoadIdentity");
    EXPECT_EQ(CountNamed(claim, "glPushAttrib") + CountNamed(claim, "glColorMask"), 0u);
    EXPECT_EQ(CountNamed(claim, "glDepthMask") + CountNamed(claim, "glDepthFunc"), 0u);
    EXPECT_EQ(CountNamed(claim, "glPushMatrix"), CountNamed(claim, "glPopMatrix"));
    EXPECT_EQ(CountNamed(claim, "glBindTexture"), 0u);
    EXPECT_EQ(CountNamed(claim, "glTexCoord2f"), 0u) << "the scene's last texture coordinate stays";
    EXPECT_EQ(CountNamed(claim, "glColor3f"), 0u);
    std::vector<std::vector<double>> claimed, colours;
    bool textureOff = false;
    for (const Call& call : claim) {
      textureOff = textureOff || (call.name == "glDisable" && call.args[0] == GL_TEXTURE_2D);
      if (call.name == "glOrtho") {
        EXPECT_EQ(call.args, (std::vector<double>{0, 1024, 768, 0, -1, 1}));
      }
      if (call.name == "glColor4f") colours.push_back(call.args);
      if (call.name == "glVertex3f") {
        EXPECT_EQ(call.args[2], 1.0) << "the near side: depth 0";
        EXPECT_EQ(colours.size(), 1u) << "painted the box's colour";
        claimed.push_back({call.args[0], call.args[1]});
      }
    }
    EXPECT_TRUE(textureOff);
    const std::vector<double> boxColour = {OVERLAY_BOX_COLOUR.red / 255.0f,
                                           OVERLAY_BOX_COLOUR.green / 255.0f,
                                           OVERLAY_BOX_COLOUR.blue / 255.0f, 1.0f};
    EXPECT_EQ(colours, (std::vector<std::vector<double>>{boxColour, {1, 1, 1, 1}}));
    const auto l = static_cast<double>(box.left), t = static_cast<double>(box.top);
    const auto r = static_cast<double>(box.left + box.width);
    const auto b = static_cast<double>(box.top + box.height);
    const std::vector<std::vector<double>> corners = {{l, t}, {r, t}, {r, b}, {l, b}};
    EXPECT_EQ(claimed, corners);

    // After the scene: the wire box, when there is a selection, then the
    // overlay, which paints the box's ground again (the claim's own quad,
    // in its colour) only then.
    ASSERT_EQ(after.front().name, "glPushAttrib");
    EXPECT_EQ(CountNamed(after, "glPushAttrib"), withSelection ? 2u : 1u);
    const auto flat = FlatQuads(after);
    if (withSelection) {
      ASSERT_EQ(flat.size(), 1u);
      EXPECT_EQ(flat[0], corners) << "the ground is the claim's quad";
      EXPECT_NE(std::find_if(after.begin(), after.end(),
                             [&](const Call& call) {
                               return call.name == "glColor4f" && call.args == boxColour;
                             }),
                after.end());
    } else {
      EXPECT_TRUE(flat.empty()) << "the ground is painted already";
    }
  }

  // Nothing to cover: the calls are drawScene's.
  OverlayCache cache;
  const std::vector<Call> scene = DrawFrame(map, camera, table, nullptr, cache);
  glrec::Reset();
  DrawSceneUnder(OverlayBox{8, 8, 0, 40}, OVERLAY_BOX_COLOUR, 1024, 768, map,
                 StartPosition{150, 250, 350, 0, 0, 0}, camera, table);
  const std::vector<Call> none = glrec::Calls();
  ASSERT_EQ(none.size(), scene.size());
  for (std::size_t n = 0; n < none.size(); ++n) EXPECT_EQ(none[n].name, scene[n].name);
}

// The vertices of each GL_LINE_LOOP drawn with glVertex3f (in the world,
// not in window pixels), with the colour and line width set before it.
struct Loop {
  std::vector<double> colour;
  double width = 1;
  std::vector<std::vector<double>> vertices;
};

std::vector<Loop> WorldLoops(const std::vector<Call>& calls) {
  std::vector<Loop> loops;
  std::vector<double> colour;
  double width = 1;
  for (std::size_t n = 0; n < calls.size(); ++n) {
    if (calls[n].name == "glColor3f") colour = calls[n].args;
    if (calls[n].name == "glLineWidth") width = calls[n].args[0];
    if (calls[n].name != "glBegin" || calls[n].args[0] != GL_LINE_LOOP) continue;
    Loop loop{colour, width, {}};
    for (++n; n < calls.size() && calls[n].name != "glEnd"; ++n) {
      if (calls[n].name == "glVertex3f") loop.vertices.push_back(calls[n].args);
    }
    if (!loop.vertices.empty()) loops.push_back(loop);
  }
  return loops;
}

TEST_F(InfoOverlay, OutlineLiesOnThePickedFacesBorderInFrontOfIt) {
  // For each slot: the view, the cell, and per axis where the outline must
  // lie: on the face's plane moved towards the camera, or inside the edges.
  const struct {
    float pan, tilt;
    CellIndexForTest cell;
    int axis;      // the face's axis
    double plane;  // the face's plane on that axis
    double towardCamera;
  } cases[] = {
      {0, 0, {2, 2, 1}, 2, 200, +1},   {180, 0, {2, 2, 3}, 2, 300, -1},
      {90, 0, {3, 2, 2}, 0, 300, -1},  {270, 0, {1, 2, 2}, 0, 200, +1},
      {0, 90, {2, 1, 2}, 1, 200, +1},  {0, 270, {2, 3, 2}, 1, 300, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pan " << c.pan << " tilt " << c.tilt);
    CubeMap map = EmptyGrid();
    CellAt(map, c.cell.i, c.cell.j, c.cell.k).solid = 1;
    const Camera camera = CameraLooking(c.pan, c.tilt);
    const OverlayContent content =
        OverlayContentFor("", false, map, camera, tables, 0, Table(), FaceClipboard{});
    OverlayCache cache;
    glrec::Reset();
    DrawInfoOverlay(content, camera, Table(), 1024, 768, cache);
    const std::vector<Call> calls = glrec::Calls();

    // Drawn in the camera's view, as the scene is.
    std::vector<Call> view;
    for (const Call& call : calls) {
      if (call.name == "glRotatef" || call.name == "glTranslatef") view.push_back(call);
    }
    ASSERT_EQ(view.size(), 4u);
    EXPECT_EQ(view[2].args, (std::vector<double>{c.pan, 0, 1, 0}));
    EXPECT_EQ(view[3].args, (std::vector<double>{-245, -245, -245}));

    const std::vector<Loop> loops = WorldLoops(calls);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0].colour, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(loops[0].width, OUTLINE_DARK_WIDTH);
    EXPECT_EQ(loops[1].colour, (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(loops[1].width, OUTLINE_BRIGHT_WIDTH);
    EXPECT_EQ(loops[0].vertices, loops[1].vertices);
    ASSERT_EQ(loops[1].vertices.size(), 4u);
    const double low[3] = {c.cell.i * 100.0, c.cell.j * 100.0, c.cell.k * 100.0};
    for (const auto& v : loops[1].vertices) {
      for (int axis = 0; axis < 3; ++axis) {
        if (axis == c.axis) {
          EXPECT_EQ(v[axis], c.plane + c.towardCamera * OUTLINE_LIFT) << "axis " << axis;
        } else {
          const double inset = std::min(v[axis] - low[axis], low[axis] + 100 - v[axis]);
          EXPECT_EQ(inset, OUTLINE_LIFT) << "axis " << axis;
        }
      }
    }
    // The depth test decides what hides it; it writes no depth itself and
    // no texture tints it.
    bool depthMaskOff = false, textureOff = false;
    for (const Call& call : calls) {
      if (call.name == "glBegin" && call.args[0] == GL_LINE_LOOP) break;
      depthMaskOff |= call.name == "glDepthMask" && call.args[0] == GL_FALSE;
      textureOff |= call.name == "glDisable" && call.args[0] == GL_TEXTURE_2D;
      EXPECT_FALSE(call.name == "glDisable" && call.args[0] == GL_DEPTH_TEST);
    }
    EXPECT_TRUE(depthMaskOff);
    EXPECT_TRUE(textureOff);
  }
  // No face: no outline.
  const OverlayContent none = OverlayContentFor("", false, EmptyGrid(), CameraLooking(0, 0),
                                                tables, 0, Table(), FaceClipboard{});
  OverlayCache cache;
  glrec::Reset();
  DrawInfoOverlay(none, CameraLooking(0, 0), Table(), 1024, 768, cache);
  EXPECT_TRUE(WorldLoops(glrec::Calls()).empty());
}

// The quads drawn in window pixels (glVertex2f inside glBegin(GL_QUADS),
// four corners each, several to a glBegin or one), in order: the texture
// bound while each was drawn, whether texturing was on, and its first
// corner.
struct PanelQuad {
  double texture = 0;
  bool textured = false;
  double left = 0, top = 0;
};

std::vector<PanelQuad> PanelQuads(const std::vector<Call>& calls) {
  std::vector<PanelQuad> quads;
  double texture = 0;
  bool textured = false, inQuads = false;
  int corner = 0;
  for (const Call& call : calls) {
    if (call.name == "glBindTexture") texture = call.args[1];
    if ((call.name == "glEnable" || call.name == "glDisable") && call.args[0] == GL_TEXTURE_2D) {
      textured = call.name == "glEnable";
    }
    if (call.name == "glBegin") {
      inQuads = call.args[0] == GL_QUADS;
      corner = 0;
    }
    if (call.name != "glVertex2f" || !inQuads) continue;
    if (corner++ % 4 == 0) quads.push_back({texture, textured, call.args[0], call.args[1]});
  }
  return quads;
}

TEST_F(InfoOverlay, ThumbnailsShowTheTableEntryAndNothingBeyondIt) {
  CubeMap map = EmptyGrid();
  CellAt(map, 2, 2, 1).solid = 1;
  const Camera camera = CameraLooking(0, 0);
  const TextureTable table = Table();
  const struct {
    std::uint16_t face, copied;
    double faceTexture, copiedTexture;
  } cases[] = {
      {0, 24, 101, 125},
      {25, 7, 0, 108},      // beyond the table: OpenGL's empty texture, drawn white
      {65535, 300, 0, 0},
  };
  for (const auto& c : cases) {
    CellAt(map, 2, 2, 1).faces[1].texture = c.face;
    const OverlayContent content = OverlayContentFor("", false, map, camera, tables, 0, table,
                                                     FaceClipboard{c.copied, 1, 1});
    OverlayCache cache;
    glrec::Reset();
    DrawInfoOverlay(content, camera, table, 1024, 768, cache);
    // The thumbnails' pictures are read from those textures (which hold no
    // image here, so the thumbnails are white)...
    std::vector<double> read;
    double texture = -1;
    for (const Call& call : glrec::Calls()) {
      if (call.name == "glBindTexture") texture = call.args[1];
      if (call.name == "glGetTexLevelParameteriv" && call.args[2] == GL_TEXTURE_WIDTH) {
        read.push_back(texture);
      }
    }
    EXPECT_EQ(read, (std::vector<double>{c.faceTexture, c.copiedTexture}));
    const std::int64_t left = OVERLAY_PADDING, top = OVERLAY_PADDING + 2 * fake::LINE_HEIGHT + 2;
    const std::uint8_t* thumbnail = cache.boxPixels.data() + (top * OVERLAY_TEXT_WIDTH + left) * 4;
    EXPECT_EQ(std::vector<int>(thumbnail, thumbnail + 4), (std::vector<int>{255, 255, 255, 255}));
    // ... and drawn from the box texture: the box (flat, untextured), its
    // six lines (the notice's line is empty), then the two thumbnails.
    const std::vector<PanelQuad> quads = PanelQuads(glrec::Calls());
    const std::size_t lines = OVERLAY_NOTICE;
    ASSERT_EQ(quads.size(), 1u + lines + 2u) << glrec::Describe(glrec::Calls());
    for (std::size_t n = 1; n < quads.size(); ++n) EXPECT_EQ(quads[n].texture, cache.boxTexture);
  }
}

TEST_F(InfoOverlay, TextIsDrawnOnlyWhenItChangesAndAnUnchangedFrameAllocatesNothing) {
  CubeMap map = EmptyGrid();
  CellAt(map, 2, 2, 1).solid = 1;
  const Camera camera = CameraLooking(0, 0);
  const TextureTable table = Table();
  std::string name = "castle.cbm";
  FaceClipboard clipboard;
  OverlayCache cache;
  auto frame = [&] {
    const OverlayContent content =
        OverlayContentFor(name, false, map, camera, tables, 0, table, clipboard);
    DrawInfoOverlay(content, camera, table, 1024, 768, cache);
  };

  frame();
  // The six lines with text; the notice's and the selection's lines are
  // empty and need no drawing.
  EXPECT_EQ(fake::State().textLinesRendered, 6);
  // The fake font: 8 pixels a character.
  EXPECT_EQ(cache.lines[OVERLAY_NAME].width, 8 * static_cast<std::int64_t>(name.size()));
  EXPECT_EQ(cache.lines[OVERLAY_FACE_TEXTURE].width, 8 * 23);
  // The box texture holds the glyphs on the box's colour, each line at its
  // place: the name's first glyph in white, the pick's in light blue; the
  // padding stays box-coloured, and the thumbnails' column holds the
  // thumbnails (white: the textures here hold no image) below the pick.
  auto texel = [&](std::int64_t x, std::int64_t y) {
    const std::uint8_t* p = cache.boxPixels.data() + (y * OVERLAY_TEXT_WIDTH + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  const std::vector<int> box = {15, 18, 23, 255};
  EXPECT_EQ(texel(OVERLAY_PADDING + 1, OVERLAY_PADDING + 4), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(texel(OVERLAY_PADDING + 1, OVERLAY_PADDING + 16 + 4), (std::vector<int>{153, 230, 255, 255}));
  const std::vector<int> white = {255, 255, 255, 255};
  EXPECT_EQ(texel(OVERLAY_PADDING + 1, OVERLAY_PADDING + 2 * 16 + 4), white);
  EXPECT_EQ(texel(OVERLAY_PADDING + 1, OVERLAY_PADDING + 2 * 16 + 1), box);
  EXPECT_EQ(texel(2, 2), box);
  const std::int64_t faceLeft = OVERLAY_PADDING + (2 * 16 - 4) + OVERLAY_PADDING;
  EXPECT_EQ(texel(faceLeft + 1, OVERLAY_PADDING + 2 * 16 + 4), (std::vector<int>{255, 255, 255, 255}));

  // Unchanged text: no text drawn, no texture made, nothing allocated.
  fake::Reset();
  glrec::Reset();
  glrec::SetRecording(false);
  test::StartWatchingAllocations();
  frame();
  frame();
  const test::AllocationsSeen seen = test::StopWatchingAllocations();
  glrec::SetRecording(true);
  EXPECT_EQ(seen.count, 0u);
  EXPECT_GT(glrec::CallCount(), 50u);
  EXPECT_EQ(fake::State().textLinesRendered, 0);

  // One value changes: only its line is drawn again.
  CellAt(map, 2, 2, 1).faces[1].repeatX = 7;
  glrec::Reset();
  frame();
  EXPECT_EQ(fake::State().textLinesRendered, 1);
  EXPECT_EQ(CountNamed(glrec::Calls(), "glTexSubImage2D"), 1u);
  EXPECT_EQ(CountNamed(glrec::Calls(), "glTexImage2D"), 0u);
  EXPECT_EQ(CountNamed(glrec::Calls(), "glGenTextures"), 0u);
  EXPECT_STREQ(cache.lines[OVERLAY_FACE_REPEATS].text.data(), "repeats 7 x 1");

  // A shorter text leaves nothing of the longer one it replaces: "a.cbm"
  // covers the first five glyphs' cells, where "castle.cbm" had ten.
  name = "a.cbm";
  frame();
  EXPECT_EQ(cache.lines[OVERLAY_NAME].width, 8 * 5);
  EXPECT_EQ(texel(OVERLAY_PADDING + 8 * 4 + 1, OVERLAY_PADDING + 4), (std::vector<int>{255, 255, 255, 255}));
  for (std::int64_t x = OVERLAY_PADDING + 8 * 5; x < OVERLAY_PADDING + 8 * 10; ++x) {
    EXPECT_EQ(texel(x, OVERLAY_PADDING + 4), box) << x;
  }
}

TEST_F(InfoOverlay, TheBoxHoldsEveryLineInTheTopLeftCorner) {
  CubeMap map = EmptyGrid();
  CellAt(map, 2, 2, 1).solid = 1;
  const Camera camera = CameraLooking(0, 0);
  const struct {
    const char* notice;
    std::int64_t lines;  // the notice's line only while there is a notice
  } cases[] = {{"", 6},
               {"Unsaved changes kept in a-rather-long-map-name.unsaved.cbm", 7},
               {"Recovery file of 16:05 beside the map\nF5 opens it, Shift+F5 discards it", 8},
               {"Also open in another editor\nRecovery file of 16:05\nF5 opens it", 9},
               {"one\ntwo\nthree\nfour joins three", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    glrec::Reset();
    const OverlayContent content =
        OverlayContentFor("a-rather-long-map-name.cbm", false, map, camera, tables, 0, Table(),
                          FaceClipboard{}, c.notice);
    OverlayCache cache;
    DrawInfoOverlay(content, camera, Table(), 1024, 768, cache);
    const OverlayBox box = OverlayBoxOf(cache);
    EXPECT_EQ(box.left, OVERLAY_MARGIN);
    EXPECT_EQ(box.top, OVERLAY_MARGIN);
    EXPECT_EQ(box.height, c.lines * fake::LINE_HEIGHT + 2 * OVERLAY_PADDING);

    // Every text quad lies inside the box.
    const std::vector<Call>& calls = glrec::Calls();
    for (std::size_t n = 0; n < calls.size(); ++n) {
      if (calls[n].name != "glVertex2f") continue;
      EXPECT_GE(calls[n].args[0], box.left);
      EXPECT_LE(calls[n].args[0], box.left + box.width);
      EXPECT_GE(calls[n].args[1], box.top);
      EXPECT_LE(calls[n].args[1], box.top + box.height);
    }
    // The name's quad covers its ink and no more (the rest of its row is
    // the box's ground): the stand-in font's blocks fill rows 2 to
    // LINE_HEIGHT - 2 and each character's cell but its last 2 columns. Its
    // texels are the box texture's at the same place, one to a pixel.
    const double left = OVERLAY_MARGIN + OVERLAY_PADDING, top = left + 2;
    const double right = left + 25 * fake::GLYPH_WIDTH + fake::GLYPH_WIDTH - 2;
    const double bottom = left + fake::LINE_HEIGHT - 2;
    std::vector<std::vector<double>> corners, texels;
    for (std::size_t n = 0; n + 1 < calls.size() && corners.size() < 4; ++n) {
      if (calls[n].name != "glTexCoord2f" || calls[n + 1].name != "glVertex2f") continue;
      corners.push_back(calls[n + 1].args);
      texels.push_back({calls[n].args[0] * OVERLAY_TEXT_WIDTH + OVERLAY_MARGIN,
                        calls[n].args[1] * OVERLAY_BOX_TEXTURE_HEIGHT + OVERLAY_MARGIN});
    }
    const std::vector<std::vector<double>> ink = {
        {left, top}, {right, top}, {right, bottom}, {left, bottom}};
    EXPECT_EQ(corners, ink);
    EXPECT_EQ(texels, ink);
  }
}

// The selection's lines: its corners as marked, its size, cells and solid
// cells, between the clipboard's lines and the notice; without a selection
// the overlay is as it was, line for line and row for row.
TEST_F(InfoOverlay, TheSelectionsLinesComeBeforeTheNoticeOnlyWhileThereIsOne) {
  CubeMap map = EmptyGrid();
  CellAt(map, 2, 2, 1).solid = 1;
  const Camera camera = CameraLooking(0, 0);
  const struct {
    const char* what;
    OverlaySelection selection;
    const char* notice;
    std::string corners, size;
    std::int64_t rows;          // the box's rows
    std::int64_t noticeRow;     // the notice's first row
  } cases[] = {
      {"none", {}, "", "", "", 6, 6},
      {"none, with a notice", {}, "one\ntwo", "", "", 8, 6},
      {"one cell", {true, {{3, 1, 2}, {3, 1, 2}}, 1}, "", "selection 3, 1, 2 to 3, 1, 2",
       "size 1 x 1 x 1  1 cells  1 solid", 8, 8},
      {"corners as marked, not sorted", {true, {{4, 0, 3}, {0, 2, 1}}, 0}, "one\ntwo",
       "selection 4, 0, 3 to 0, 2, 1", "size 5 x 3 x 3  45 cells  0 solid", 10, 8},
      {"a whole large map", {true, {{0, 0, 0}, {255, 63, 255}}, 4194304}, "one\ntwo\nthree",
       "selection 0, 0, 0 to 255, 63, 255", "size 256 x 64 x 256  4194304 cells  4194304 solid",
       11, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const OverlayContent without = OverlayContentFor("castle.cbm", false, map, camera, tables, 0,
                                                     Table(), FaceClipboard{}, c.notice);
    const OverlayContent content = OverlayContentFor("castle.cbm", false, map, camera, tables, 0,
                                                     Table(), FaceClipboard{}, c.notice,
                                                     c.selection);
    EXPECT_EQ(content.selectionShown, c.selection.shown);
    std::vector<std::string> lines = Lines(content);
    EXPECT_EQ(lines[OVERLAY_SELECTION], c.corners);
    EXPECT_EQ(lines[OVERLAY_SELECTION_SIZE], c.size);
    // Every other line is the one shown without a selection.
    std::vector<std::string> others = Lines(without);
    lines[OVERLAY_SELECTION] = lines[OVERLAY_SELECTION_SIZE] = "";
    EXPECT_EQ(lines, others);

    OverlayCache cache;
    glrec::Reset();
    DrawInfoOverlay(content, camera, Table(), 1024, 768, cache);
    const OverlayBox box = OverlayBoxOf(cache);
    EXPECT_EQ(box.height, c.rows * fake::LINE_HEIGHT + 2 * OVERLAY_PADDING);
    // The text quads' tops: the rows that hold text.
    std::set<double> tops;
    for (const PanelQuad& quad : PanelQuads(glrec::Calls())) {
      if (quad.textured && quad.left == OVERLAY_MARGIN + OVERLAY_PADDING) tops.insert(quad.top);
    }
    // A quad starts at its line's ink: the stand-in font leaves 2 rows
    // above its glyphs.
    auto rowTop = [](std::int64_t row) {
      return static_cast<double>(OVERLAY_MARGIN + OVERLAY_PADDING + row * fake::LINE_HEIGHT + 2);
    };
    EXPECT_EQ(tops.count(rowTop(6)), c.selection.shown || c.notice[0] != '\0' ? 1u : 0u);
    if (c.notice[0] != '\0') {
      EXPECT_EQ(tops.count(rowTop(c.noticeRow)), 1u);
    }
    if (c.selection.shown) {
      EXPECT_EQ(tops.count(rowTop(7)), 1u);
    }
    EXPECT_EQ(tops.count(rowTop(c.rows)), 0u) << "nothing below the box";
  }
}

// Only the box texture's rows that hold lines go up, but every line drawn
// from the texture lies in the rows of its latest upload, and those rows
// hold the box's pixels as composed: whatever the box held before (more
// lines or fewer, one cache throughout).
TEST_F(InfoOverlay, TheBoxTexturesRowsThatGoUpHoldEveryLineDrawnFromIt) {
  CubeMap map = EmptyGrid();
  CellAt(map, 2, 2, 1).solid = 1;
  const Camera camera = CameraLooking(0, 0);
  const TextureTable table = Table();
  const struct {
    const char* what;
    OverlaySelection selection;
    const char* notice;
    std::int64_t lastRow;  // the row of the last line with text
  } cases[] = {
      {"six lines", {}, "", 5},
      {"with a notice of three lines", {}, "one\ntwo\nthree", 8},
      {"a selection and a notice of one line", {true, {{1, 1, 1}, {3, 2, 1}}, 2}, "one", 8},
      {"six lines again", {}, "", 5},
  };
  OverlayCache cache;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    glrec::Reset();
    const OverlayContent content = OverlayContentFor("castle.cbm", false, map, camera, tables, 0,
                                                     table, FaceClipboard{}, c.notice, c.selection);
    DrawInfoOverlay(content, camera, table, 1024, 768, cache);
    const auto& calls = glrec::Calls();
    const glrec::Call* upload = nullptr;
    for (const glrec::Call& call : calls) {
      if (call.name == "glTexSubImage2D") upload = &call;
    }
    ASSERT_NE(upload, nullptr) << glrec::Describe(calls);
    const double rows = upload->args[5];
    EXPECT_EQ(rows, OVERLAY_PADDING + (c.lastRow + 1) * fake::LINE_HEIGHT);
    EXPECT_EQ(upload->args[4], OVERLAY_TEXT_WIDTH);
    EXPECT_EQ(upload->pixels.size(), static_cast<std::size_t>(OVERLAY_TEXT_WIDTH * rows * 4));
    EXPECT_TRUE(std::equal(upload->pixels.begin(), upload->pixels.end(), cache.boxPixels.begin()));
    // Texture rows read while the box texture is bound: t from the top.
    double bound = 0, lowest = 0;
    for (const glrec::Call& call : calls) {
      if (call.name == "glBindTexture") bound = call.args[1];
      if (call.name == "glTexCoord2f" && bound == cache.boxTexture) {
        lowest = std::max(lowest, call.args[1] * OVERLAY_BOX_TEXTURE_HEIGHT);
      }
    }
    // Every row read went up, and the last line's ink is read.
    EXPECT_LE(lowest, rows);
    EXPECT_GT(lowest, rows - fake::LINE_HEIGHT);
  }
}

// Switching the selection on and off draws the box texture again (its rows
// move), and a frame with an unchanged selection allocates nothing.
TEST_F(InfoOverlay, ASelectionsLinesAreDrawnOnceAndAnUnchangedFrameAllocatesNothing) {
  CubeMap map = EmptyGrid();
  CellAt(map, 2, 2, 1).solid = 1;
  const Camera camera = CameraLooking(0, 0);
  const TextureTable table = Table();
  const std::string name = "castle.cbm";
  OverlaySelection selection{true, {{1, 1, 1}, {3, 2, 1}}, 2};
  OverlayCache cache;
  auto frame = [&] {
    const OverlayContent content = OverlayContentFor(name, false, map, camera, tables, 0, table,
                                                     FaceClipboard{}, {}, selection);
    DrawInfoOverlay(content, camera, table, 1024, 768, cache);
  };
  frame();
  fake::Reset();
  glrec::Reset();
  glrec::SetRecording(false);
  test::StartWatchingAllocations();
  frame();
  frame();
  const test::AllocationsSeen seen = test::StopWatchingAllocations();
  glrec::SetRecording(true);
  EXPECT_EQ(seen.count, 0u);
  EXPECT_EQ(fake::State().textLinesRendered, 0);

  selection.shown = false;
  glrec::Reset();
  frame();
  // The selection's two lines, now empty, need no drawing; the box is made
  // anew without them.
  EXPECT_EQ(fake::State().textLinesRendered, 0);
  EXPECT_EQ(CountNamed(glrec::Calls(), "glTexSubImage2D"), 1u);
  EXPECT_EQ(OverlayBoxOf(cache).height, 6 * fake::LINE_HEIGHT + 2 * OVERLAY_PADDING);
}

}  // namespace
}  // namespace cme
