// The exporters write exactly the faces the renderer draws: checked against
// the GL calls of drawScene on small hand-built maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "export/map_export.h"
#include "gl_recorder.h"
#include "render/scene_renderer.h"

namespace cme {
namespace {

// A corner as (x, y, z, s, t) in world units and texture coordinates.
using Corner = std::array<double, 5>;
// A face as its texture (0..24, or 25 for any index beyond the table) and
// its corners, sorted, so that faces compare whatever their corner order.
using Face = std::tuple<std::int64_t, std::array<Corner, 4>>;

CubeMap Grid(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ) {
  CubeMap map;
  ResizeCubeMap(map, maxX, maxY, maxZ);
  return map;
}

void Solid(CubeMap& map, std::int64_t i, std::int64_t j, std::int64_t k, std::uint8_t value = 1) {
  CubeCell& cell = CellAt(map, i, j, k);
  cell.solid = value;
  for (int slot = 0; slot < 6; ++slot) {
    // Every face different: texture, repetitions.
    cell.faces[slot] = FaceParams{static_cast<std::uint16_t>((i + 2 * j + 3 * k + slot) % 25),
                                  static_cast<std::uint8_t>(1 + slot % 3),
                                  static_cast<std::uint8_t>(1 + (slot + i) % 4)};
  }
}

// Texture names 101..125 as the table, so a bind tells the index.
std::vector<Face> DrawnFaces(const CubeMap& map) {
  TextureTable table;
  for (std::size_t n = 0; n < table.names.size(); ++n) {
    table.names[n] = static_cast<std::uint32_t>(101 + n);
  }
  // A camera in the middle: the view box of a map of at most 17 cells per
  // axis is the whole map.
  Camera camera;
  camera.x = static_cast<float>(map.maxX * 50);
  camera.y = static_cast<float>(map.maxY * 50);
  camera.z = static_cast<float>(map.maxZ * 50);
  glrec::Reset();
  drawScene(map, StartPosition{}, camera, table);
  const auto& calls = glrec::Calls();
  std::vector<Face> faces;
  for (std::size_t n = 1; n + 9 < calls.size(); ++n) {
    if (calls[n].name != "glBegin" || calls[n].args[0] != GL_QUADS) continue;
    const double bound = calls[n - 1].args[1];
    const std::int64_t texture = bound == 0 ? UNTEXTURED_GROUP : static_cast<std::int64_t>(bound) - 101;
    std::array<Corner, 4> corners;
    for (std::size_t c = 0; c < 4; ++c) {
      const auto& st = calls[n + 1 + 2 * c].args;
      const auto& xyz = calls[n + 2 + 2 * c].args;
      corners[c] = {xyz[0], xyz[1], xyz[2], st[0], st[1]};
    }
    std::sort(corners.begin(), corners.end());
    faces.emplace_back(texture, corners);
  }
  std::sort(faces.begin(), faces.end());
  return faces;
}

// A group's vertices as the writers make them: x, y, z and s, t per vertex.
struct GroupVertices {
  std::vector<float> positions, texcoords;
};
GroupVertices VerticesOf(const MapMesh& mesh, const MeshGroup& group) {
  GroupVertices v;
  for (const MeshFace& face : group.faces) {
    float xyz[12], st[8];
    FacePositions(mesh, face, xyz);
    FaceTexcoords(face, st);
    v.positions.insert(v.positions.end(), xyz, xyz + 12);
    v.texcoords.insert(v.texcoords.end(), st, st + 8);
  }
  return v;
}

// With 100 metres per cell the exported positions are world units.
std::vector<Face> ExportedFaces(const MapMesh& mesh) {
  std::vector<Face> faces;
  for (const MeshGroup& group : mesh.groups) {
    const GroupVertices vertices = VerticesOf(mesh, group);
    for (std::size_t f = 0; f < group.FaceCount(); ++f) {
      std::array<Corner, 4> corners;
      for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t v = 4 * f + c;
        corners[c] = {vertices.positions[3 * v], vertices.positions[3 * v + 1],
                      vertices.positions[3 * v + 2], vertices.texcoords[2 * v],
                      vertices.texcoords[2 * v + 1]};
      }
      std::sort(corners.begin(), corners.end());
      faces.emplace_back(group.texture, corners);
    }
  }
  std::sort(faces.begin(), faces.end());
  return faces;
}

TEST(ExportFacesTest, TheFacesTheRendererDrawsWithTheirTexturesAndCoordinates) {
  struct Case {
    const char* what;
    CubeMap map;
    std::size_t faces;
  };
  std::vector<Case> cases;
  {
    CubeMap map = Grid(2, 2, 2);
    Solid(map, 1, 1, 1);
    cases.push_back({"one cube", map, 6});
  }
  {
    CubeMap map = Grid(3, 2, 2);
    Solid(map, 1, 1, 1);
    Solid(map, 2, 1, 1);
    cases.push_back({"two touching cubes", map, 10});
  }
  {
    // Every pair of neighbours inside the grid has one solid cell: one face
    // each, 3 axes x 4 x 4 x 3 pairs. The outer faces stay hidden.
    CubeMap map = Grid(3, 3, 3);
    for (std::int64_t i = 0; i <= 3; ++i)
      for (std::int64_t j = 0; j <= 3; ++j)
        for (std::int64_t k = 0; k <= 3; ++k)
          if ((i + j + k) % 2 == 0) Solid(map, i, j, k);
    cases.push_back({"checkerboard", map, 144});
  }
  {
    // A solid byte of 2 is not drawn and hides its neighbour's face; a
    // texture above 24 is drawn untextured.
    CubeMap map = Grid(4, 2, 2);
    Solid(map, 1, 1, 1);
    Solid(map, 2, 1, 1, 2);
    Solid(map, 3, 1, 1);
    CellAt(map, 3, 1, 1).faces[3].texture = 300;
    CellAt(map, 3, 1, 1).faces[5].texture = 25;
    cases.push_back({"odd solid byte and textures beyond the table", map, 10});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Face> drawn = DrawnFaces(c.map);
    const MapMesh mesh = BuildMapMesh(c.map, 100.0);
    EXPECT_EQ(drawn.size(), c.faces);
    EXPECT_EQ(mesh.faceCount, c.faces);
    EXPECT_EQ(ExportedFaces(mesh), drawn);
    // One group per texture, in index order.
    for (std::size_t g = 1; g < mesh.groups.size(); ++g) {
      EXPECT_LT(mesh.groups[g - 1].texture, mesh.groups[g].texture);
    }
  }
}

// Seen from outside (from the empty neighbour) every exported face runs
// counter-clockwise, so glTF's and OBJ's front faces are the outside ones:
// the normal of its first triangle points away from the cube. A mirrored
// export (one axis flipped) would turn every one of them inward.
TEST(ExportFacesTest, EveryFaceRunsCounterClockwiseSeenFromOutside) {
  CubeMap map = Grid(2, 2, 2);
  Solid(map, 1, 1, 1);
  const MapMesh mesh = BuildMapMesh(map, 1.0);
  ASSERT_EQ(mesh.faceCount, 6u);
  int checked = 0;
  for (const MeshGroup& group : mesh.groups) {
    const GroupVertices vertices = VerticesOf(mesh, group);
    for (std::size_t f = 0; f < group.FaceCount(); ++f) {
      const float* p = &vertices.positions[12 * f];
      const double ax = p[3] - p[0], ay = p[4] - p[1], az = p[5] - p[2];
      const double bx = p[6] - p[0], by = p[7] - p[1], bz = p[8] - p[2];
      const double n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
      // The face's centre minus the cube's centre (1.5, 1.5, 1.5) is the
      // outward direction.
      double outward = 0;
      for (int a = 0; a < 3; ++a) {
        const double centre = (p[a] + p[3 + a] + p[6 + a] + p[9 + a]) / 4.0;
        outward += n[a] * (centre - 1.5);
      }
      EXPECT_GT(outward, 0) << "face " << f << " of texture " << group.texture;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6);
}

// The texture coordinates of each face slot, for repetitions 3 across and 2
// up: (s, t) at each corner in cells of the cube (1, 1, 1). s runs to
// repeatX and t to repeatY; on the side faces t = 0 is the bottom edge.
TEST(ExportFacesTest, TextureCoordinatesOfEachFaceSlot) {
  struct Expected {
    int slot;
    std::array<Corner, 4> corners;  // x, y, z (cells), s, t; any order
  };
  const Expected table[] = {
      {1, {{{2, 1, 1, 0, 0}, {1, 1, 1, 3, 0}, {1, 2, 1, 3, 2}, {2, 2, 1, 0, 2}}}},
      {2, {{{2, 1, 2, 3, 0}, {1, 1, 2, 0, 0}, {1, 2, 2, 0, 2}, {2, 2, 2, 3, 2}}}},
      {3, {{{1, 1, 2, 3, 0}, {1, 1, 1, 0, 0}, {1, 2, 1, 0, 2}, {1, 2, 2, 3, 2}}}},
      {4, {{{2, 1, 2, 0, 0}, {2, 1, 1, 3, 0}, {2, 2, 1, 3, 2}, {2, 2, 2, 0, 2}}}},
      {5, {{{2, 1, 1, 3, 0}, {1, 1, 1, 0, 0}, {1, 1, 2, 0, 2}, {2, 1, 2, 3, 2}}}},
      {6, {{{2, 2, 1, 0, 0}, {1, 2, 1, 3, 0}, {1, 2, 2, 3, 2}, {2, 2, 2, 0, 2}}}},
  };
  for (const Expected& e : table) {
    SCOPED_TRACE(e.slot);
    CubeMap map = Grid(2, 2, 2);
    CubeCell& cell = CellAt(map, 1, 1, 1);
    cell.solid = 1;
    for (int slot = 0; slot < 6; ++slot) cell.faces[slot] = FaceParams{static_cast<std::uint16_t>(slot + 1), 3, 2};
    const MapMesh mesh = BuildMapMesh(map, 1.0);
    const auto group = std::find_if(mesh.groups.begin(), mesh.groups.end(),
                                    [&](const MeshGroup& g) { return g.texture == e.slot; });
    ASSERT_NE(group, mesh.groups.end());
    ASSERT_EQ(group->FaceCount(), 1u);
    const GroupVertices vertices = VerticesOf(mesh, *group);
    std::array<Corner, 4> got;
    for (std::size_t c = 0; c < 4; ++c) {
      got[c] = {vertices.positions[3 * c], vertices.positions[3 * c + 1],
                vertices.positions[3 * c + 2], vertices.texcoords[2 * c],
                vertices.texcoords[2 * c + 1]};
    }
    std::array<Corner, 4> want = e.corners;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace cme
