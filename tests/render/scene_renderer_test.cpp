#include "render/scene_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "support/allocation_watch.h"
#include "gl_recorder.h"

namespace cme {
namespace {

using Args = std::vector<double>;
using glrec::Call;

double F(float value) { return value; }

// A grid of that size with every cell empty and every face at texture 0,
// repetitions 1.
CubeMap EmptyGrid(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ) {
  CubeMap map;
  map.maxX = maxX;
  map.maxY = maxY;
  map.maxZ = maxZ;
  map.cells.assign(static_cast<std::size_t>((maxX + 1) * (maxY + 1) * (maxZ + 1)), CubeCell{});
  for (CubeCell& cell : map.cells) {
    for (FaceParams& face : cell.faces) face = FaceParams{0, 1, 1};
  }
  return map;
}

// Texture names 101..125, apart from the recorder's own and from 0.
TextureTable Table() {
  TextureTable table;
  for (std::size_t n = 0; n < table.names.size(); ++n) table.names[n] = static_cast<std::uint32_t>(101 + n);
  return table;
}

std::vector<Call> Draw(const CubeMap& map, const Camera& camera, const StartPosition& start = {}) {
  glrec::Reset();
  drawScene(map, start, camera, Table());
  return glrec::Calls();
}

Camera CameraAt(float x, float y, float z) {
  Camera camera;
  camera.x = x;
  camera.y = y;
  camera.z = z;
  return camera;
}

const std::vector<Call> DEFAULTS = {
    {"glEnable", {GL_DEPTH_TEST}, {}},
    {"glDepthMask", {GL_TRUE}, {}},
    {"glClearDepth", {1.0}, {}},
    {"glMatrixMode", {GL_PROJECTION}, {}},
    {"glLoadIdentity", {}, {}},
    {"gluPerspective", {90.0, 1.0, 1.0, 800.0}, {}},
    {"glEnable", {GL_TEXTURE_2D}, {}},
    {"glColor4f", {1, 1, 1, 1}, {}},
};

void ExpectCalls(const std::vector<Call>& actual, const std::vector<Call>& expected) {
  ASSERT_EQ(actual.size(), expected.size()) << glrec::Describe(actual);
  for (std::size_t n = 0; n < actual.size(); ++n) {
    EXPECT_EQ(actual[n].name, expected[n].name) << "call " << n;
    EXPECT_EQ(actual[n].args, expected[n].args) << "call " << n << " " << expected[n].name;
  }
}

// One face as drawn: the texture bound for it and its four corners.
struct Corner {
  double s, t, x, y, z;
  bool operator==(const Corner&) const = default;
};
struct DrawnFace {
  double texture;
  std::array<Corner, 4> corners;
};

// The faces of a recorded frame: a bind, glBegin(GL_QUADS), four pairs of
// texture coordinate and vertex, glEnd. Any other shape fails the test.
std::vector<DrawnFace> Faces(const std::vector<Call>& calls) {
  std::vector<DrawnFace> faces;
  for (std::size_t n = 0; n < calls.size(); ++n) {
    if (calls[n].name != "glBegin" || calls[n].args[0] != GL_QUADS) continue;
    DrawnFace face{};
    EXPECT_GE(n, 1u);
    if (n < 1 || calls[n - 1].name != "glBindTexture") {
      ADD_FAILURE() << "a face without its own bind at call " << n;
    } else {
      face.texture = calls[n - 1].args[1];
    }
    if (n + 9 >= calls.size()) {
      ADD_FAILURE() << "a face cut short";
      break;
    }
    for (std::size_t c = 0; c < 4; ++c) {
      const Call& tex = calls[n + 1 + 2 * c];
      const Call& vertex = calls[n + 2 + 2 * c];
      EXPECT_EQ(tex.name, "glTexCoord2f");
      EXPECT_EQ(vertex.name, "glVertex3f");
      face.corners[c] = {tex.args[0], tex.args[1], vertex.args[0], vertex.args[1], vertex.args[2]};
    }
    EXPECT_EQ(calls[n + 9].name, "glEnd");
    faces.push_back(face);
  }
  return faces;
}

std::size_t Count(const std::vector<Call>& calls, const char* name) {
  std::size_t count = 0;
  for (const Call& call : calls) count += call.name == name;
  return count;
}

TEST(ApplyGlDefaultsTest, SetsTheStateBlockInOrder) {
  glrec::Reset();
  ApplyGlDefaults();
  ExpectCalls(glrec::Calls(), DEFAULTS);
}

TEST(DrawSceneTest, WholeFrameOfAnEmptyGrid) {
  Camera camera = CameraAt(123.5f, -7.25f, 900.0f);
  camera.pan = 30.0f;
  camera.tilt = 350.5f;
  camera.roll = -12.5f;
  const StartPosition start{150, 250, 350, 90, 45, 10};
  const auto calls = Draw(EmptyGrid(15, 15, 15), camera, start);

  std::vector<Call> expected = {
      {"glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}, {}},
      // Camera transform.
      {"glMatrixMode", {GL_MODELVIEW}, {}},
      {"glLoadIdentity", {}, {}},
      {"glRotatef", {-12.5, 0, 0, -1}, {}},
      {"glRotatef", {350.5, 1, 0, 0}, {}},
      {"glRotatef", {30, 0, 1, 0}, {}},
      {"glTranslatef", {-123.5, 7.25, -900}, {}},
      // Start marker.
      {"glTranslatef", {150, 250, 350}, {}},
      {"glRotatef", {90, 0, -1, 0}, {}},
      {"glRotatef", {45, -1, 0, 0}, {}},
      {"glRotatef", {10, 0, 0, 1}, {}},
      {"glColor4f", {0, 1, 0, 0}, {}},
      {"glBegin", {GL_LINES}, {}},
  };
  const double segments[8][6] = {
      {0, -20, 20, 0, 0, -20},  {0, 20, 20, 0, 0, -20},   {-20, 0, 20, 0, 0, -20},
      {20, 0, 20, 0, 0, -20},   {-20, 0, 20, 0, -20, 20}, {0, -20, 20, 20, 0, 20},
      {20, 0, 20, 0, 20, 20},   {0, 20, 20, -20, 0, 20},
  };
  for (const auto& s : segments) {
    expected.push_back({"glVertex3f", {s[0], s[1], s[2]}, {}});
    expected.push_back({"glVertex3f", {s[3], s[4], s[5]}, {}});
  }
  const std::vector<Call> crosshair = {
      {"glEnd", {}, {}},
      {"glLoadIdentity", {}, {}},
      {"glMatrixMode", {GL_PROJECTION}, {}},
      {"glLoadIdentity", {}, {}},
      {"glBegin", {GL_LINE_LOOP}, {}},
      {"glColor3f", {0, 0.5, 0.5}, {}},
      {"glVertex3f", {0, 0, 0}, {}},
      {"glVertex3f", {F(-0.02f), F(-0.02f), 0}, {}},
      {"glVertex3f", {F(0.02f), F(0.02f), 0}, {}},
      {"glVertex3f", {0, 0, 0}, {}},
      {"glVertex3f", {F(0.02f), F(-0.02f), 0}, {}},
      {"glVertex3f", {F(-0.02f), F(0.02f), 0}, {}},
      {"glEnd", {}, {}},
  };
  expected.insert(expected.end(), crosshair.begin(), crosshair.end());
  expected.insert(expected.end(), DEFAULTS.begin(), DEFAULTS.end());
  ExpectCalls(calls, expected);
}

// A 4 x 4 matrix in OpenGL's column order, enough to follow the recorded
// transforms.
using Matrix = std::array<double, 16>;

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    }
  }
  return m;
}

// The matrix glRotatef or glTranslatef multiplies with.
Matrix Transform(const Call& call) {
  Matrix m = Identity();
  if (call.name == "glTranslatef") {
    m[12] = call.args[0];
    m[13] = call.args[1];
    m[14] = call.args[2];
    return m;
  }
  const double a = call.args[0] * 3.14159265358979323846 / 180.0;
  double x = call.args[1], y = call.args[2], z = call.args[3];
  const double length = std::sqrt(x * x + y * y + z * z);
  x /= length;
  y /= length;
  z /= length;
  const double c = std::cos(a), s = std::sin(a), d = 1 - c;
  m = {x * x * d + c,     y * x * d + z * s, x * z * d - y * s, 0,
       x * y * d - z * s, y * y * d + c,     y * z * d + x * s, 0,
       x * z * d + y * s, y * z * d - x * s, z * z * d + c,     0,
       0,                 0,                 0,                 1};
  return m;
}

// The model-view matrix in force when the start marker's colour is set:
// every rotation and translation after the model-view identity.
Matrix MarkerModelView(const std::vector<Call>& calls) {
  Matrix m = Identity();
  bool modelView = false;
  for (const Call& call : calls) {
    if (call.name == "glMatrixMode") modelView = call.args[0] == GL_MODELVIEW;
    if (!modelView) continue;
    if (call.name == "glLoadIdentity") m = Identity();
    if (call.name == "glRotatef" || call.name == "glTranslatef") m = Multiply(m, Transform(call));
    if (call.name == "glColor4f") break;
  }
  return m;
}

// The model-view matrix after the camera transform alone.
Matrix CameraModelView(const std::vector<Call>& calls) {
  Matrix m = Identity();
  int transforms = 0;
  for (const Call& call : calls) {
    if (call.name == "glRotatef" || call.name == "glTranslatef") {
      m = Multiply(m, Transform(call));
      if (++transforms == 4) break;
    }
  }
  return m;
}

std::array<double, 3> Apply(const Matrix& m, double x, double y, double z) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14]};
}

TEST(DrawSceneTest, CameraLooksAlongMinusZAndTurnsRightAndDown) {
  // A point 100 units ahead of the camera must land on the eye's −z axis.
  const struct {
    float pan, tilt;
    double aheadX, aheadY, aheadZ;
  } cases[] = {
      {0, 0, 0, 0, -100},      // along −z
      {90, 0, 100, 0, 0},      // pan right: along +x
      {270, 0, -100, 0, 0},
      {0, 90, 0, -100, 0},     // tilt down
      {0, -45, 0, 70.710678, -70.710678},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pan " << c.pan << " tilt " << c.tilt);
    Camera camera = CameraAt(500, 600, 700);
    camera.pan = c.pan;
    camera.tilt = c.tilt;
    const Matrix view = CameraModelView(Draw(EmptyGrid(0, 0, 0), camera));
    const auto eye = Apply(view, 500 + c.aheadX, 600 + c.aheadY, 700 + c.aheadZ);
    EXPECT_NEAR(eye[0], 0, 1e-3);
    EXPECT_NEAR(eye[1], 0, 1e-3);
    EXPECT_NEAR(eye[2], -100, 1e-3);
  }
}

TEST(DrawSceneTest, StartMarkerStandsLikeACameraAtTheStartPosition) {
  // With the camera at the start pose, the marker's own axes are the eye's
  // axes: its model-view matrix is the identity.
  const std::int64_t angles[][3] = {{0, 0, 0}, {90, 0, 0}, {30, 45, 10}, {300, 200, 350}};
  for (const auto& a : angles) {
    SCOPED_TRACE(testing::Message() << a[0] << " " << a[1] << " " << a[2]);
    Camera camera = CameraAt(150, 250, 350);
    camera.pan = static_cast<float>(a[0]);
    camera.tilt = static_cast<float>(a[1]);
    camera.roll = static_cast<float>(a[2]);
    const StartPosition start{150, 250, 350, a[0], a[1], a[2]};
    const Matrix m = MarkerModelView(Draw(EmptyGrid(0, 0, 0), camera, start));
    const Matrix identity = Identity();
    for (int n = 0; n < 16; ++n) EXPECT_NEAR(m[n], identity[n], 1e-4) << n;
  }
}

TEST(ComputeViewBoxTest, CameraCellWidenedAndClampedPerAxis) {
  const struct {
    float x;
    std::int64_t low, high;
  } cases[] = {
      {750.0f, 0, 15},   {1549.9f, 7, 15},  {1549.4f, 7, 15}, {2500.0f, 15, 15},
      {-500.0f, 0, 3},   {1499.6f, 7, 15},  // rounds up into cell 15
      {-50.0f, 0, 8},    // the division drops the fraction toward zero
      {820.0f, 0, 15},   {50.0f, 0, 8},
  };
  const CubeMap map = EmptyGrid(15, 15, 15);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const ViewBox box = ComputeViewBox(map, CameraAt(c.x, 750, 750));
    EXPECT_EQ(box.lowI, c.low);
    EXPECT_EQ(box.highI, c.high);
  }
}

TEST(ComputeViewBoxTest, EachAxisUsesItsOwnCoordinateAndBound) {
  const CubeMap map = EmptyGrid(20, 9, 30);
  const ViewBox box = ComputeViewBox(map, CameraAt(1850, 150, 2500));
  EXPECT_EQ(box.lowI, 10);
  EXPECT_EQ(box.highI, 20);
  EXPECT_EQ(box.lowJ, 0);
  EXPECT_EQ(box.highJ, 9);
  EXPECT_EQ(box.lowK, 17);
  EXPECT_EQ(box.highK, 30);
}

TEST(DrawSceneTest, VisitsOnlyTheCellsOfTheBox) {
  // A checkerboard: every solid cell shows each face whose neighbour lies in
  // the grid. The camera at x = 2500 visits only the layer i = 15.
  CubeMap map = EmptyGrid(15, 15, 15);
  for (std::int64_t i = 0; i <= 15; ++i)
    for (std::int64_t j = 0; j <= 15; ++j)
      for (std::int64_t k = 0; k <= 15; ++k) CellAt(map, i, j, k).solid = (i + j + k) % 2;
  const auto faces = Faces(Draw(map, CameraAt(2500, 750, 750)));
  for (const DrawnFace& face : faces) {
    for (const Corner& corner : face.corners) EXPECT_GE(corner.x, 1500);
  }
  // 128 solid cells in the layer, each with its −x face; 8 of them lack
  // each of the faces toward −z, +z, bottom and top at the grid's edge.
  EXPECT_EQ(faces.size(), 128u + 4u * 120u);
}

// The cell (1, 1, 1) alone solid in a 3 x 3 x 3 grid: X = Y = Z = 100.
TEST(DrawSceneTest, FaceSlotsCornersAndTextureCoordinates) {
  CubeMap map = EmptyGrid(2, 2, 2);
  CubeCell& cell = CellAt(map, 1, 1, 1);
  cell.solid = 1;
  for (int slot = 0; slot < 6; ++slot) cell.faces[slot] = FaceParams{static_cast<std::uint16_t>(slot * 4), 3, 2};
  const auto faces = Faces(Draw(map, CameraAt(150, 150, 150)));

  const double r = 3, u = 2;  // rX, rY
  const Corner expected[6][4] = {
      {{0, 0, 200, 100, 100}, {r, 0, 100, 100, 100}, {r, u, 100, 200, 100}, {0, u, 200, 200, 100}},
      {{r, 0, 200, 100, 200}, {0, 0, 100, 100, 200}, {0, u, 100, 200, 200}, {r, u, 200, 200, 200}},
      {{r, 0, 100, 100, 200}, {0, 0, 100, 100, 100}, {0, u, 100, 200, 100}, {r, u, 100, 200, 200}},
      {{0, 0, 200, 100, 200}, {r, 0, 200, 100, 100}, {r, u, 200, 200, 100}, {0, u, 200, 200, 200}},
      {{r, 0, 200, 100, 100}, {0, 0, 100, 100, 100}, {0, u, 100, 100, 200}, {r, u, 200, 100, 200}},
      {{0, 0, 200, 200, 100}, {r, 0, 100, 200, 100}, {r, u, 100, 200, 200}, {0, u, 200, 200, 200}},
  };
  ASSERT_EQ(faces.size(), 6u);
  for (int slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE(testing::Message() << "slot " << slot + 1);
    EXPECT_EQ(faces[slot].texture, 101 + slot * 4);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(faces[slot].corners[c], expected[slot][c]) << "corner " << c + 1;
  }
}

// The slots drawn for each solid cell of a 2 x 2 x 2 grid in which only the
// listed cells are solid.
TEST(DrawSceneTest, FacesOnlyTowardEmptyNeighboursInsideTheGrid) {
  struct Cell {
    std::int64_t i, j, k;
  };
  const struct {
    const char* what;
    std::vector<Cell> solid;
    std::vector<int> slots;  // slots drawn, in drawing order
  } cases[] = {
      {"low corner", {{0, 0, 0}}, {2, 4, 6}},
      {"high corner", {{1, 1, 1}}, {1, 3, 5}},
      {"two cells along x hide each other", {{0, 0, 0}, {1, 0, 0}}, {2, 6, 2, 6}},
      {"two cells along y", {{0, 0, 0}, {0, 1, 0}}, {2, 4, 2, 4}},
      {"every cell", {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CubeMap map = EmptyGrid(1, 1, 1);
    for (const Cell& s : c.solid) {
      CubeCell& cell = CellAt(map, s.i, s.j, s.k);
      cell.solid = 1;
      for (int slot = 0; slot < 6; ++slot) cell.faces[slot].texture = static_cast<std::uint16_t>(slot + 1);
    }
    std::vector<int> slots;
    for (const DrawnFace& face : Faces(Draw(map, CameraAt(100, 100, 100)))) {
      slots.push_back(static_cast<int>(face.texture) - 101);
    }
    EXPECT_EQ(slots, c.slots);
  }
}

TEST(DrawSceneTest, OnlySolidOneIsDrawnAndAnyFilledNeighbourHidesAFace) {
  // Three cells in a row along x at j = 0, air above them. The middle one
  // holds the value under test; the outer two are solid.
  const struct {
    std::uint8_t middle;
    std::vector<double> xsOfFaces;  // low x corner of each face drawn
  } cases[] = {
      {0, {100, 0, 200, 200}},          // cell 0: +x, top; cell 2: −x, top
      {1, {0, 100, 200}},               // tops only
      {2, {0, 200}},                    // not drawn, and it hides the sides
      {255, {0, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.middle));
    CubeMap map = EmptyGrid(2, 1, 0);
    CellAt(map, 0, 0, 0).solid = 1;
    CellAt(map, 1, 0, 0).solid = c.middle;
    CellAt(map, 2, 0, 0).solid = 1;
    std::vector<double> xs;
    for (const DrawnFace& face : Faces(Draw(map, CameraAt(150, 150, 50)))) {
      double minX = 1e9;
      for (const Corner& corner : face.corners) minX = std::min(minX, corner.x);
      xs.push_back(minX);
    }
    EXPECT_EQ(xs, c.xsOfFaces);
  }
}

TEST(DrawSceneTest, RepetitionsBecomeTextureCoordinates) {
  const struct {
    std::uint8_t rX, rY;
  } cases[] = {{0, 0}, {3, 2}, {255, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.rX) << " x " << int(c.rY));
    CubeMap map = EmptyGrid(0, 1, 0);
    CubeCell& cell = CellAt(map, 0, 0, 0);
    cell.solid = 1;
    cell.faces[5] = FaceParams{0, c.rX, c.rY};
    const auto faces = Faces(Draw(map, CameraAt(50, 150, 50)));
    ASSERT_EQ(faces.size(), 1u);
    std::set<std::pair<double, double>> coordinates;
    for (const Corner& corner : faces[0].corners) coordinates.insert({corner.s, corner.t});
    const std::set<std::pair<double, double>> expected = {
        {0, 0}, {double(c.rX), 0}, {double(c.rX), double(c.rY)}, {0, double(c.rY)}};
    EXPECT_EQ(coordinates, expected);
  }
}

TEST(DrawSceneTest, OneBindPerFaceAndNoTableReadBeyondItsEnd) {
  const struct {
    std::uint16_t texture;
    double bound;
  } cases[] = {{0, 101}, {7, 108}, {24, 125}, {25, 0}, {1000, 0}, {65535, 0}};
  CubeMap map = EmptyGrid(0, 0, 2);
  CubeCell& cell = CellAt(map, 0, 0, 1);
  cell.solid = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    cell.faces[0].texture = c.texture;  // toward k = 0
    cell.faces[1].texture = 3;          // toward k = 2
    const auto calls = Draw(map, CameraAt(50, 50, 50));
    const auto faces = Faces(calls);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].texture, c.bound);
    EXPECT_EQ(faces[1].texture, 104);
    EXPECT_EQ(Count(calls, "glBindTexture"), 2u);
  }
}

TEST(DrawSceneTest, GridWithoutCellsDrawsMarkerAndCrosshairOnly) {
  const CubeMap map;  // bounds 0, no cells allocated
  const auto calls = Draw(map, CameraAt(50, 50, 50));
  EXPECT_TRUE(Faces(calls).empty());
  EXPECT_EQ(Count(calls, "glBegin"), 2u);
}

TEST(DrawSceneTest, AFrameAllocatesNothing) {
  // A full default map seen from its middle: many faces, no allocation.
  CubeMap map = EmptyGrid(15, 15, 15);
  for (CubeCell& cell : map.cells) cell.solid = 1;
  CellAt(map, 7, 7, 7).solid = 0;
  for (std::int64_t i = 0; i <= 15; i += 3) CellAt(map, i, 7, 7).solid = 0;
  const TextureTable table = Table();
  const StartPosition start{750, 750, 750, 10, 20, 30};
  const Camera camera = CameraAt(750, 750, 750);
  glrec::Reset();
  glrec::SetRecording(false);
  test::StartWatchingAllocations();
  drawScene(map, start, camera, table);
  const test::AllocationsSeen seen = test::StopWatchingAllocations();
  glrec::SetRecording(true);
  EXPECT_EQ(seen.count, 0u);
  EXPECT_GT(glrec::CallCount(), 100u);
}

}  // namespace
}  // namespace cme
