// Fuzz target: MagicaVoxel file bytes of any shape through DecodeVoxFile. A
// refused file leaves an empty scene; a read one places only models it
// holds, and when its grid is small, the map made from it holds a solid
// cell for every placed voxel, and taking that map out as .vox and in
// again gives back the same cells and textures.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "export/map_import.h"
#include "export/vox_file.h"

namespace {

// Grids above this many cells are only decoded: filling and comparing a
// larger grid costs time in every run and reaches no other code.
constexpr std::int64_t FUZZ_CELL_LIMIT = std::int64_t{1} << 14;

// Textures 0..24 with mean colours far apart in every channel pattern.
cme::TextureColours Colours() {
  cme::TextureColours colours;
  for (std::size_t t = 0; t < colours.size(); ++t) {
    colours[t].present = true;
    colours[t].red = static_cast<std::uint8_t>((t % 3) * 127);
    colours[t].green = static_cast<std::uint8_t>((t / 3 % 3) * 127);
    colours[t].blue = static_cast<std::uint8_t>((t / 9 % 3) * 127);
  }
  return colours;
}

bool SameCells(const cme::CubeMap& a, const cme::CubeMap& b) {
  if (a.maxX != b.maxX || a.maxY != b.maxY || a.maxZ != b.maxZ || a.cells.size() != b.cells.size()) {
    return false;
  }
  for (std::size_t n = 0; n < a.cells.size(); ++n) {
    if (a.cells[n].solid != b.cells[n].solid) return false;
    if (a.cells[n].solid != 0 && a.cells[n].faces[0].texture != b.cells[n].faces[0].texture) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  cme::VoxScene scene;
  std::string reason;
  if (!cme::DecodeVoxFile(bytes, scene, reason)) {
    if (reason.empty() || !scene.models.empty() || !scene.placements.empty()) __builtin_trap();
    return 0;
  }
  if (scene.models.empty() || scene.placements.empty()) __builtin_trap();
  std::int64_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (std::size_t n = 0; n < scene.placements.size(); ++n) {
    const cme::VoxPlacement& p = scene.placements[n];
    if (p.model >= scene.models.size()) __builtin_trap();
    const cme::VoxModel& m = scene.models[p.model];
    for (const std::int64_t side : {m.sizeX, m.sizeY, m.sizeZ}) {
      if (side < 1 || side > cme::VOX_MAX_MODEL_SIDE) __builtin_trap();
    }
    std::int64_t a[3], b[3];
    cme::PlaceVoxel(m, p, 0, 0, 0, a);
    cme::PlaceVoxel(m, p, m.sizeX - 1, m.sizeY - 1, m.sizeZ - 1, b);
    for (int r = 0; r < 3; ++r) {
      const std::int64_t low = a[r] < b[r] ? a[r] : b[r], high = a[r] < b[r] ? b[r] : a[r];
      lo[r] = n == 0 || low < lo[r] ? low : lo[r];
      hi[r] = n == 0 || high > hi[r] ? high : hi[r];
    }
  }
  const std::int64_t cells = (hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
  if (cells > FUZZ_CELL_LIMIT) return 0;

  const cme::TextureColours colours = Colours();
  std::array<std::int64_t, 256> fixed;
  fixed.fill(-1);
  cme::PaletteTextures textures{};
  if (!cme::MatchPalette(scene.palette, colours, fixed, cme::UsedIndices(scene), textures)) {
    __builtin_trap();
  }
  cme::CubeMap map;
  cme::StartPosition start;
  if (!cme::VoxSceneToMap(scene, textures, map, start, reason)) __builtin_trap();
  for (const cme::VoxPlacement& p : scene.placements) {
    const cme::VoxModel& m = scene.models[p.model];
    for (std::size_t n = 0; n < m.voxelCount; ++n) {
      const std::uint8_t* v = m.voxels + 4 * n;
      std::int64_t w[3];
      cme::PlaceVoxel(m, p, v[0], v[1], v[2], w);
      const cme::CubeCell& cell = cme::CellAt(map, w[0] - lo[0], w[2] - lo[2], hi[1] - w[1]);
      if (v[3] != 0 && cell.solid != 1) __builtin_trap();
    }
  }

  const std::vector<std::uint8_t> again = cme::MapToVox(map, colours);
  cme::VoxScene back;
  if (!cme::DecodeVoxFile(again, back, reason)) __builtin_trap();
  cme::PaletteTextures backTextures{};
  if (!cme::MatchPalette(back.palette, colours, fixed, cme::UsedIndices(back), backTextures)) {
    __builtin_trap();
  }
  cme::CubeMap backMap;
  if (!cme::VoxSceneToMap(back, backTextures, backMap, start, reason)) __builtin_trap();
  if (!SameCells(map, backMap)) __builtin_trap();
  return 0;
}
