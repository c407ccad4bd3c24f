// The faces the editor draws, as vertex lists per texture.
#include <array>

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

const SlotOrder& Order() {
  static const SlotOrder order = MakeSlotOrder();
  return order;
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
  return map.cells.size() == expected;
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
  if (!GridMatchesBounds(map)) return mesh;

  // Each group's lists are allocated once at their final size: a large
  // map's vertex lists are hundreds of megabytes.
  std::array<MeshGroup, EXPORT_TEXTURES + 1> groups;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    groups[g].texture = static_cast<std::int64_t>(g);
    groups[g].positions.reserve(counts[g] * 12);
    groups[g].texcoords.reserve(counts[g] * 8);
  }

  const double unit = metresPerCell / static_cast<double>(CELL_SIZE);
  const SlotOrder& order = Order();
  ForEachShownFace(map, [&](const CubeCell& cell, std::int64_t i, std::int64_t j, std::int64_t k,
                            std::int64_t slot) {
    const FaceParams& face = cell.faces[slot];
    MeshGroup& group = groups[GroupOf(face.texture)];
    const double x = static_cast<double>(i * CELL_SIZE);
    const double y = static_cast<double>(j * CELL_SIZE);
    const double z = static_cast<double>(k * CELL_SIZE);
    for (const int c : order.corners[slot]) {
      const FaceCorner& corner = FACE_CORNERS[slot][c];
      group.positions.push_back(static_cast<float>((x + corner.dx) * unit));
      group.positions.push_back(static_cast<float>((y + corner.dy) * unit));
      group.positions.push_back(static_cast<float>((z + corner.dz) * unit));
      group.texcoords.push_back(CornerS(corner, face));
      group.texcoords.push_back(CornerT(corner, face));
    }
  });

  for (MeshGroup& group : groups) {
    if (group.positions.empty()) continue;
    mesh.faceCount += group.FaceCount();
    mesh.groups.push_back(std::move(group));
  }
  return mesh;
}

}  // namespace cme
