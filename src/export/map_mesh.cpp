// The faces the editor draws, per texture, and their vertices.
#include <algorithm>
#include <array>
#include <limits>

#include "export/map_export.h"
#include "world/face_geometry.h"

namespace cme {
namespace {

// For each face slot, the corners in the order that runs counter-clockwise
// seen from the empty neighbour, which glTF and OBJ take as the front. The
// renderer's corner order runs one way on some slots and the other way on
// the rest (it culls nothing); here the winding comes from the corners and
// the face's outward direction.
struct SlotOrder {
  std::array<std::array<int, 4>, 6> corners;
};

SlotOrder MakeSlotOrder() {
  SlotOrder order{};
  for (int slot = 0; slot < 6; ++slot) {
    const FaceCorner* c = FACE_CORNERS[slot];
    const float ax = c[1].dx - c[0].dx, ay = c[1].dy - c[0].dy, az = c[1].dz - c[0].dz;
    const float bx = c[2].dx - c[0].dx, by = c[2].dy - c[0].dy, bz = c[2].dz - c[0].dz;
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float outward = nx * static_cast<float>(FACE_NEIGHBOUR[slot][0]) +
                          ny * static_cast<float>(FACE_NEIGHBOUR[slot][1]) +
                          nz * static_cast<float>(FACE_NEIGHBOUR[slot][2]);
    order.corners[slot] = outward > 0 ? std::array<int, 4>{0, 1, 2, 3}
                                      : std::array<int, 4>{0, 3, 2, 1};
  }
  return order;
}

// Each slot's corners in that order, and the smallest and largest corner
// offset along each axis.
struct Corners {
  FaceCorner ordered[6][4];
  double low[6][3], high[6][3];
};

Corners MakeCorners() {
  const SlotOrder order = MakeSlotOrder();
  Corners corners{};
  for (int slot = 0; slot < 6; ++slot) {
    for (int c = 0; c < 4; ++c) {
      corners.ordered[slot][c] = FACE_CORNERS[slot][order.corners[slot][c]];
    }
    for (int a = 0; a < 3; ++a) {
      corners.low[slot][a] = std::numeric_limits<double>::infinity();
      corners.high[slot][a] = -std::numeric_limits<double>::infinity();
    }
    for (const FaceCorner& corner : FACE_CORNERS[slot]) {
      const double d[3] = {corner.dx, corner.dy, corner.dz};
      for (int a = 0; a < 3; ++a) {
        corners.low[slot][a] = std::min(corners.low[slot][a], d[a]);
        corners.high[slot][a] = std::max(corners.high[slot][a], d[a]);
      }
    }
  }
  return corners;
}

const Corners& SlotCorners() {
  static const Corners corners = MakeCorners();
  return corners;
}

std::int64_t GroupOf(std::uint16_t texture) {
  return texture < EXPORT_TEXTURES ? texture : UNTEXTURED_GROUP;
}

// Calls visit(i, j, k, slot) for every face the editor draws, in the
// renderer's order.
template <typename Visit>
void ForEachShownFace(const CubeMap& map, Visit&& visit) {
  for (std::int64_t i = 0; i <= map.maxX; ++i) {
    for (std::int64_t j = 0; j <= map.maxY; ++j) {
      for (std::int64_t k = 0; k <= map.maxZ; ++k) {
        const CubeCell& cell = CellAt(map, i, j, k);
        if (!CellShown(cell)) continue;
        for (std::int64_t slot = 0; slot < 6; ++slot) {
          if (FaceShown(map, i, j, k, slot)) visit(cell, i, j, k, slot);
        }
      }
    }
  }
}

bool GridMatchesBounds(const CubeMap& map) {
  if (map.maxX < 0 || map.maxY < 0 || map.maxZ < 0) return false;
  const std::size_t expected =
      static_cast<std::size_t>((map.maxX + 1) * (map.maxY + 1) * (map.maxZ + 1));
  // A face names its cell by a 32-bit record number: the editor's grids
  // hold at most MAX_MAP_CELLS cells.
  return map.cells.size() == expected && expected <= std::numeric_limits<std::uint32_t>::max();
}

}  // namespace

FaceCounts CountShownFaces(const CubeMap& map) {
  FaceCounts counts{};
  if (!GridMatchesBounds(map)) return counts;
  ForEachShownFace(map, [&](const CubeCell& cell, std::int64_t, std::int64_t, std::int64_t,
                            std::int64_t slot) { ++counts[GroupOf(cell.faces[slot].texture)]; });
  return counts;
}

MapMesh BuildMapMesh(const CubeMap& map, double metresPerCell) {
  return BuildMapMesh(map, metresPerCell, CountShownFaces(map));
}

MapMesh BuildMapMesh(const CubeMap& map, double metresPerCell, const FaceCounts& counts) {
  MapMesh mesh;
  mesh.unit = metresPerCell / static_cast<double>(CELL_SIZE);
  if (!GridMatchesBounds(map)) return mesh;
  mesh.sizeY = map.maxY + 1;
  mesh.sizeZ = map.maxZ + 1;

  // Each group's list is allocated once at its final size.
  std::array<MeshGroup, EXPORT_TEXTURES + 1> groups;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups[g].texture = static_cast<std::int64_t>(g);
    groups[g].faces.reserve(counts[g]);
  }
  // The extent of each group in world units: the smallest and largest
  // corner coordinate. A position is a rounding of its world coordinate
  // times `unit`, which never changes the order of two values, so the
  // extreme positions are the extreme coordinates' positions.
  const Corners& corners = SlotCorners();
  struct Extent {
    double low[3], high[3];
  };
  std::array<Extent, EXPORT_TEXTURES + 1> extents;
  for (Extent& e : extents) {
    for (int a = 0; a < 3; ++a) {
      e.low[a] = std::numeric_limits<double>::infinity();
      e.high[a] = -std::numeric_limits<double>::infinity();
    }
  }
  ForEachShownFace(map, [&](const CubeCell& cell, std::int64_t i, std::int64_t j, std::int64_t k,
                            std::int64_t slot) {
    const FaceParams& face = cell.faces[slot];
    const std::int64_t g = GroupOf(face.texture);
    groups[static_cast<std::size_t>(g)].faces.push_back(
        MeshFace{static_cast<std::uint32_t>(CellRecord(map, i, j, k)),
                 static_cast<std::uint8_t>(slot), face.repeatX, face.repeatY});
    Extent& e = extents[static_cast<std::size_t>(g)];
    const double at[3] = {static_cast<double>(i * CELL_SIZE), static_cast<double>(j * CELL_SIZE),
                          static_cast<double>(k * CELL_SIZE)};
    for (int a = 0; a < 3; ++a) {
      e.low[a] = std::min(e.low[a], at[a] + corners.low[slot][a]);
      e.high[a] = std::max(e.high[a], at[a] + corners.high[slot][a]);
    }
  });

  for (std::size_t g = 0; g < groups.size(); ++g) {
    MeshGroup& group = groups[g];
    if (group.faces.empty()) continue;
    for (int a = 0; a < 3; ++a) {
      group.low[a] = static_cast<float>(extents[g].low[a] * mesh.unit);
      group.high[a] = static_cast<float>(extents[g].high[a] * mesh.unit);
    }
    mesh.faceCount += group.FaceCount();
    mesh.groups.push_back(std::move(group));
  }
  return mesh;
}

void FacePositions(const MapMesh& mesh, const MeshFace& face, float positions[12]) {
  const auto layer = static_cast<std::uint32_t>(mesh.sizeY * mesh.sizeZ);
  const auto row = static_cast<std::uint32_t>(mesh.sizeZ);
  const std::uint32_t i = face.cell / layer;
  const std::uint32_t rest = face.cell - i * layer;
  const std::uint32_t j = rest / row;
  const std::uint32_t k = rest - j * row;
  const double x = static_cast<double>(std::int64_t{i} * CELL_SIZE);
  const double y = static_cast<double>(std::int64_t{j} * CELL_SIZE);
  const double z = static_cast<double>(std::int64_t{k} * CELL_SIZE);
  const Corners& corners = SlotCorners();
  for (int c = 0; c < 4; ++c) {
    const FaceCorner& corner = corners.ordered[face.slot][c];
    positions[3 * c] = static_cast<float>((x + corner.dx) * mesh.unit);
    positions[3 * c + 1] = static_cast<float>((y + corner.dy) * mesh.unit);
    positions[3 * c + 2] = static_cast<float>((z + corner.dz) * mesh.unit);
  }
}

void FaceTexcoords(const MeshFace& face, float texcoords[8]) {
  const FaceParams params{0, face.repeatX, face.repeatY};
  const Corners& corners = SlotCorners();
  for (int c = 0; c < 4; ++c) {
    const FaceCorner& corner = corners.ordered[face.slot][c];
    texcoords[2 * c] = CornerS(corner, params);
    texcoords[2 * c + 1] = CornerT(corner, params);
  }
}

}  // namespace cme
