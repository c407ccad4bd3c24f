// MagicaVoxel scenes to maps and back, and the colour matching between a
// palette and the textures.
#include <algorithm>
#include <cmath>
#include <new>

#include "export/import_common.h"
#include "export/map_import.h"
#include "world/face_geometry.h"
#include "world/map_file.h"

namespace cme {
namespace {

// Palette colour MapToVox stores at UNTEXTURED_INDEX: opaque, with all three channels full.
constexpr std::uint32_t WHITE = 0xFFFFFFFFu;
// Colour index of faces naming a texture above 24 in an exported file.
constexpr std::uint8_t UNTEXTURED_INDEX = EXPORT_TEXTURES + 1;

// Undoes the sRGB curve, giving linear light from 0 to 1. Dark channels use the straight part: 10
// / 255 is about 0.0392, below the limit, and is divided by 12.92; 11 / 255 is about 0.0431 and
// takes the power.
double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The cube root of CIE Lab, with a straight line near zero where the root would be too steep. Both
// branches give 6/29 at t = (6/29)³, so the curve has no jump there.
double LabF(double t) {
  constexpr double delta = 6.0 / 29.0;
  return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

// Red goes in the low byte, as in VoxScene's palette, and alpha is full: red 255, green 128, blue
// 0 gives 0xFF0080FF.
std::uint32_t Packed(const TextureColour& c) {
  return 0xFF000000u | std::uint32_t{c.blue} << 16 | std::uint32_t{c.green} << 8 | c.red;
}

}  // namespace

// Makes a finished grid the map by swapping the cells instead of copying them, so a large grid is
// not held twice. The start is proposed over the middle column, one layer above the top: with maxX
// = 9 the x is four cells and a half. NearestStorableStart then turns that into the start that is
// kept.
void TakeImportedGrid(CubeMap& grid, CubeMap& map, StartPosition& start) {
  map.maxX = grid.maxX;
  map.maxY = grid.maxY;
  map.maxZ = grid.maxZ;
  map.cells.swap(grid.cells);
  // After the swap this holds the former map's cells; resetting it lets them go and leaves no
  // bounds behind that disagree with the cells.
  grid = CubeMap{};
  StartPosition above;
  above.originX = (map.maxX / 2) * CELL_SIZE + CELL_SIZE / 2;
  above.originY = (map.maxY + 1) * CELL_SIZE + CELL_SIZE / 2;
  above.originZ = (map.maxZ / 2) * CELL_SIZE + CELL_SIZE / 2;
  start = NearestStorableStart(above);
}

// Averages the stored channel values over all pixels. Alpha is not read, so a transparent pixel
// weighs as much as an opaque one.
TextureColour MeanColour(const TextureImage& image) {
  TextureColour colour;
  const std::uint64_t pixels = static_cast<std::uint64_t>(image.width) *
                               static_cast<std::uint64_t>(image.height);
  // The pixel loop indexes by width times height, so the buffer must hold exactly four bytes a
  // pixel; otherwise the colour goes back as it was constructed.
  if (!image.Present() || image.rgba.size() != pixels * 4) return colour;
  std::uint64_t sum[3] = {0, 0, 0};
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < 3; ++c) sum[c] += image.rgba[4 * p + static_cast<std::size_t>(c)];
  }
  colour.present = true;
  colour.red = static_cast<std::uint8_t>(RoundRatio(sum[0], pixels));
  colour.green = static_cast<std::uint8_t>(RoundRatio(sum[1], pixels));
  colour.blue = static_cast<std::uint8_t>(RoundRatio(sum[2], pixels));
  return colour;
}

// Goes from sRGB through linear light and XYZ to Lab, where distance follows seen difference
// better than in RGB. The divisors are the sums of their matrix rows, so white gives x = y = z = 1
// and hence l = 100, a = b = 0.
LabColour LabOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const double r = Linear(red), g = Linear(green), b = Linear(blue);
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = LabF(x), fy = LabF(y), fz = LabF(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Returns the present texture with the smallest Lab distance, or -1 when none is present. Squared
// distances order the same way as distances, so no root is taken; on a tie the lower texture
// number stays.
std::int64_t NearestTexture(std::uint32_t colour, const TextureColours& colours) {
  const LabColour want = LabOf(static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                               static_cast<std::uint8_t>(colour >> 16));
  std::int64_t best = -1;
  double bestDistance = 0;
  for (std::size_t t = 0; t < colours.size(); ++t) {
    if (!colours[t].present) continue;
    const LabColour have = LabOf(colours[t].red, colours[t].green, colours[t].blue);
    const double d = (want.l - have.l) * (want.l - have.l) + (want.a - have.a) * (want.a - have.a) +
                     (want.b - have.b) * (want.b - have.b);
    if (best < 0 || d < bestDistance) {
      best = static_cast<std::int64_t>(t);
      bestDistance = d;
    }
  }
  return best;
}

// An entry of `fixed` that is not negative wins over colour matching, whether or not that texture
// is present in `colours`. Indices not in use stay 0 and cannot cause a failure. On false,
// `textures` may be partly filled.
bool MatchPalette(const std::array<std::uint32_t, 256>& palette, const TextureColours& colours,
                  const std::array<std::int64_t, 256>& fixed, const std::array<bool, 256>& used,
                  PaletteTextures& textures) {
  textures.fill(0);
  for (std::size_t n = 1; n < 256; ++n) {
    if (!used[n]) continue;
    std::int64_t texture = fixed[n];
    if (texture < 0) texture = NearestTexture(palette[n], colours);
    if (texture < 0) return false;
    textures[n] = static_cast<std::uint16_t>(texture);
  }
  return true;
}

// Marks the placed models first and then reads each of them once, however many placements it has.
// Models that are never placed do not ask for a texture.
std::array<bool, 256> UsedIndices(const VoxScene& scene) {
  std::array<bool, 256> used{};
  std::vector<bool> placed(scene.models.size(), false);
  for (const VoxPlacement& p : scene.placements) placed[p.model] = true;
  for (std::size_t m = 0; m < scene.models.size(); ++m) {
    if (!placed[m]) continue;
    const VoxModel& model = scene.models[m];
    for (std::size_t n = 0; n < model.voxelCount; ++n) used[model.voxels[4 * n + 3]] = true;
  }
  // A voxel may carry index 0, but VoxSceneToMap skips it, so it needs no match.
  used[0] = false;
  return used;
}

// Fills `fixed` for MatchPalette, -1 meaning that the colour decides. A later line for the same
// index replaces the earlier one; after a failure the lines already read remain in `fixed`.
bool ParsePaletteFile(std::span<const std::uint8_t> text, std::array<std::int64_t, 256>& fixed,
                      std::string& reason) {
  fixed.fill(-1);
  std::size_t at = 0;
  for (std::int64_t line = 1; at < text.size(); ++line) {
    std::string row;
    while (at < text.size() && text[at] != '\n') row += static_cast<char>(text[at++]);
    // Steps over the newline. On a last line without one this ends one past the size, which the
    // loop condition allows for.
    ++at;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    std::size_t p = 0;
    while (p < row.size() && (row[p] == ' ' || row[p] == '\t')) ++p;
    if (p == row.size() || row[p] == '#') continue;
    std::int64_t index = 0, texture = 0;
    const bool ok = ParseWhole(row, p, 255, index) && ParseWhole(row, p, EXPORT_TEXTURES - 1, texture);
    while (p < row.size() && (row[p] == ' ' || row[p] == '\t')) ++p;
    // ParseWhole is given only an upper limit, so index 0 is refused here, as is anything left on
    // the row after the second number.
    if (!ok || p != row.size() || index < 1) {
      reason = "line " + std::to_string(line) + ": \"" + row +
               "\" is not a palette index (1 to 255) and a texture (0 to 24)";
      return false;
    }
    fixed[static_cast<std::size_t>(index)] = texture;
  }
  return true;
}

// Measures the scene, checks its size, fills a separate grid and hands it over last, so a refused
// scene leaves `map` and `start` as they were.
bool VoxSceneToMap(const VoxScene& scene, const PaletteTextures& textures, CubeMap& map,
                   StartPosition& start, std::string& reason) {
  if (scene.placements.empty()) {
    reason = "the file places no model";
    return false;
  }
  // The box of every placed model, in scene voxels.
  std::int64_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (std::size_t n = 0; n < scene.placements.size(); ++n) {
    const VoxPlacement& p = scene.placements[n];
    const VoxModel& m = scene.models[p.model];
    // Two opposite corners are enough, because a signed permutation turns a box into a box. A
    // mirrored axis swaps which corner is lower, hence the min and max.
    std::int64_t a[3], b[3];
    PlaceVoxel(m, p, 0, 0, 0, a);
    PlaceVoxel(m, p, m.sizeX - 1, m.sizeY - 1, m.sizeZ - 1, b);
    for (int r = 0; r < 3; ++r) {
      const std::int64_t low = std::min(a[r], b[r]), high = std::max(a[r], b[r]);
      lo[r] = n == 0 ? low : std::min(lo[r], low);
      hi[r] = n == 0 ? high : std::max(hi[r], high);
    }
  }
  const std::int64_t across = hi[0] - lo[0] + 1, deep = hi[1] - lo[1] + 1, up = hi[2] - lo[2] + 1;
  const std::string shape = std::to_string(across) + " x " + std::to_string(deep) + " x " +
                            std::to_string(up) + " voxels (x, y, z up)";
  // Bounds are highest indices, one less than the counts, and the scene's z becomes the map's y:
  // the order is across, up, deep.
  if (!MapBoundsAllowed(across - 1, up - 1, deep - 1)) {
    reason = "the model is " + shape + "; the editor's grid allows at most " +
             std::to_string(MAX_MAP_BOUND + 1) + " cells along an axis and " +
             std::to_string(MAX_MAP_CELLS) + " cells in all";
    return false;
  }
  CubeMap grid;
  if (!ResizeCubeMap(grid, across - 1, up - 1, deep - 1)) {
    reason = "the grid of " + shape + " does not fit in the memory";
    return false;
  }

  // One ready cell for each colour index, so that writing a voxel is a single copy.
  std::array<CubeCell, 256> cells{};
  for (std::size_t n = 1; n < 256; ++n) {
    cells[n].solid = 1;
    for (FaceParams& face : cells[n].faces) face = FaceParams{textures[n], 1, 1};
  }
  // Record number of a scene voxel: i = x − lo, j = z − lo, k = hi − y.
  const std::int64_t strideI = (grid.maxY + 1) * (grid.maxZ + 1), strideJ = grid.maxZ + 1;
  // With maxY = 1 and maxZ = 2 the strides are 6 and 3; a voxel one above lo in x, one above lo in
  // z and two below hi in y gets 6 + 3 + 2 = 11.
  auto record = [&](const std::int64_t w[3]) {
    return (w[0] - lo[0]) * strideI + (w[2] - lo[2]) * strideJ + (hi[1] - w[1]);
  };
  CubeCell* const block = grid.cells.data();
  const std::uint64_t cellCount = grid.cells.size();
  for (const VoxPlacement& p : scene.placements) {
    const VoxModel& m = scene.models[p.model];
    // The placement is linear in the voxel: a step along one model axis is
    // a step along the rotation's column for it.
    std::int64_t origin[3];
    PlaceVoxel(m, p, 0, 0, 0, origin);
    const std::int64_t base = record(origin);
    std::int64_t step[3];
    for (int c = 0; c < 3; ++c) {
      // The y row is subtracted because k falls as y grows. Unturned, with strides 6 and 3, the
      // steps for x, y and z are 6, -1 and 3.
      step[c] = p.rotation.rows[0][c] * strideI + p.rotation.rows[2][c] * strideJ -
                p.rotation.rows[1][c];
    }
    const std::uint8_t* v = m.voxels;
    for (std::size_t n = 0; n < m.voxelCount; ++n, v += 4) {
      if (v[3] == 0) continue;  // index 0 is no colour
      // Inside the box by construction; checked all the same, so that no
      // file can make a write land outside the grid.
      const auto at =
          static_cast<std::uint64_t>(base + v[0] * step[0] + v[1] * step[1] + v[2] * step[2]);
      // The cast made a negative number huge, so this one comparison covers both ends. Where
      // placements overlap, the later one overwrites.
      if (at >= cellCount) continue;
      block[at] = cells[v[3]];
    }
  }
  TakeImportedGrid(grid, map, start);
  return true;
}

// Cuts the map into models no larger than the format's side limit, each shown cell becoming one
// voxel. Texture t is written as index t + 1, since index 0 is not drawn.
std::vector<std::uint8_t> MapToVox(const CubeMap& map, const TextureColours& colours) {
  std::array<std::uint32_t, 256> palette = DefaultVoxPalette();
  for (std::size_t t = 0; t < colours.size(); ++t) palette[t + 1] = Packed(colours[t]);
  palette[UNTEXTURED_INDEX] = WHITE;

  // Scene axes: x = i, y = maxZ − k, z = j.
  const std::int64_t size[3] = {map.maxX + 1, map.maxZ + 1, map.maxY + 1};
  std::int64_t pieces[3];
  // Rounds up: 256 cells make one piece, 257 make two, the second one cell wide.
  for (int a = 0; a < 3; ++a) pieces[a] = (size[a] + VOX_MAX_MODEL_SIDE - 1) / VOX_MAX_MODEL_SIDE;
  std::vector<VoxOutModel> models;
  for (std::int64_t px = 0; px < pieces[0]; ++px) {
    for (std::int64_t py = 0; py < pieces[1]; ++py) {
      for (std::int64_t pz = 0; pz < pieces[2]; ++pz) {
        const std::int64_t from[3] = {px * VOX_MAX_MODEL_SIDE, py * VOX_MAX_MODEL_SIDE,
                                      pz * VOX_MAX_MODEL_SIDE};
        VoxOutModel model;
        model.sizeX = std::min(VOX_MAX_MODEL_SIDE, size[0] - from[0]);
        model.sizeY = std::min(VOX_MAX_MODEL_SIDE, size[1] - from[1]);
        model.sizeZ = std::min(VOX_MAX_MODEL_SIDE, size[2] - from[2]);
        // The translation is where the centre lands, using the same whole-number half as
        // PlaceVoxel. A side of 5 from 0 gets 2, and voxel 0 lands on 2 + floor(-2 + ½) = 0.
        model.translation[0] = from[0] + model.sizeX / 2;
        model.translation[1] = from[1] + model.sizeY / 2;
        model.translation[2] = from[2] + model.sizeZ / 2;
        for (std::int64_t x = 0; x < model.sizeX; ++x) {
          for (std::int64_t z = 0; z < model.sizeZ; ++z) {
            for (std::int64_t y = 0; y < model.sizeY; ++y) {
              const std::int64_t i = from[0] + x, j = from[2] + z, k = map.maxZ - (from[1] + y);
              const CubeCell& cell = CellAt(map, i, j, k);
              if (!CellShown(cell)) continue;
              // The texture most faces show; the top face's on a tie.
              std::uint16_t best = cell.faces[5].texture;
              int bestCount = 0;
              for (const FaceParams& a : cell.faces) bestCount += a.texture == best;
              for (const FaceParams& a : cell.faces) {
                int count = 0;
                for (const FaceParams& b : cell.faces) count += b.texture == a.texture;
                // Only a strictly larger count replaces the top face's texture: 3, 3, 3, 7, 7, 7
                // keeps 7, while 4, 4, 4, 4, 9, 9 changes to 4.
                if (count > bestCount) best = a.texture, bestCount = count;
              }
              const std::uint8_t index =
                  best < EXPORT_TEXTURES ? static_cast<std::uint8_t>(best + 1) : UNTEXTURED_INDEX;
              model.voxels.insert(model.voxels.end(),
                                  {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(z), index});
            }
          }
        }
        // A piece without voxels is kept too: VoxSceneToMap measures model sizes, not voxels, so
        // empty borders still count towards the map's extent.
        models.push_back(std::move(model));
      }
    }
  }
  return EncodeVoxFile(models, palette);
}

}  // namespace cme
