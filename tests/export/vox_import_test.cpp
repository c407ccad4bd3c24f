// MagicaVoxel files written by the tests' own writer, read into maps and
// compared with maps built here from the format's rules; maps taken out as
// .vox and back; grey pictures made here turned into columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "export/map_import.h"
#include "export/vox_file.h"
#include "support/vox_writer.h"

namespace cme {
namespace {

using test::Chunk;
using test::GroupChunk;
using test::RgbaChunk;
using test::ShapeChunk;
using test::SizeChunk;
using test::TestVoxel;
using test::TransformChunk;
using test::VoxBytes;
using test::VoxFile;
using test::XyziChunk;

// Ten textures of plain, far apart colours: texture t shows COLOURS[t].
constexpr std::uint32_t COLOURS[10] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000,
                                       0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080, 0x804000};

// 2 x 2 pictures whose mean is the texture's colour: two pixels a little
// above it and two a little below (black and white pixels as they are).
TextureColours PlainColours() {
  TextureColours colours;
  for (std::size_t t = 0; t < 10; ++t) {
    TextureImage image;
    image.width = 2;
    image.height = 2;
    for (int p = 0; p < 4; ++p) {
      for (int shift : {16, 8, 0}) {
        const int c = static_cast<int>((COLOURS[t] >> shift) & 0xFF);
        const int off = (c == 0 || c == 255) ? 0 : (p < 2 ? 3 : -3);
        image.rgba.push_back(static_cast<std::uint8_t>(c + off));
      }
      image.rgba.push_back(p == 0 ? 0 : 255);  // alpha plays no part
    }
    colours[t] = MeanColour(image);
  }
  return colours;
}

// Palette whose index n is the colour of texture n − 1 (n = 1..10).
std::vector<std::uint32_t> TexturePalette() {
  std::vector<std::uint32_t> palette(256, 0x123456);
  for (std::size_t n = 1; n <= 10; ++n) palette[n] = COLOURS[n - 1];
  return palette;
}

PaletteTextures Match(const VoxScene& scene) {
  std::array<std::int64_t, 256> fixed;
  fixed.fill(-1);
  PaletteTextures textures{};
  EXPECT_TRUE(MatchPalette(scene.palette, PlainColours(), fixed, UsedIndices(scene), textures));
  return textures;
}

// The map a file gives, or the reason it is refused.
struct Imported {
  bool ok = false;
  std::string reason;
  CubeMap map;
  StartPosition start;
};

Imported Import(const VoxBytes& bytes) {
  Imported result;
  VoxScene scene;
  if (!DecodeVoxFile(bytes, scene, result.reason)) return result;
  result.ok = VoxSceneToMap(scene, Match(scene), result.map, result.start, result.reason);
  return result;
}

// The expected map: cells by (i, j, k) with their texture.
using Cells = std::map<std::array<std::int64_t, 3>, int>;

Cells SolidCells(const CubeMap& map) {
  Cells cells;
  for (std::int64_t i = 0; i <= map.maxX; ++i) {
    for (std::int64_t j = 0; j <= map.maxY; ++j) {
      for (std::int64_t k = 0; k <= map.maxZ; ++k) {
        const CubeCell& cell = CellAt(map, i, j, k);
        if (cell.solid == 0) continue;
        EXPECT_EQ(cell.solid, 1);
        for (const FaceParams& face : cell.faces) {
          EXPECT_EQ(+face.texture, +cell.faces[0].texture);
          EXPECT_EQ(+face.repeatX, 1);
          EXPECT_EQ(+face.repeatY, 1);
        }
        cells[{i, j, k}] = cell.faces[0].texture;
      }
    }
  }
  return cells;
}

TEST(VoxImportTest, OneVoxelTakesTheTextureOfItsColourFromTheDefaultPalette) {
  // Without RGBA the default palette applies: index 1 is white, 216 red
  // 238, 226 green 238, 236 blue 238, 255 grey 17, 6 yellow, 31 magenta
  // (the format's table).
  const struct {
    int index;
    int texture;
  } cases[] = {{1, 3}, {216, 0}, {226, 1}, {236, 2}, {255, 4}, {6, 5}, {31, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const Imported got = Import(VoxFile({SizeChunk(1, 1, 1), XyziChunk({{0, 0, 0, c.index}})}));
    ASSERT_TRUE(got.ok) << got.reason;
    EXPECT_EQ(got.map.maxX, 0);
    EXPECT_EQ(got.map.maxY, 0);
    EXPECT_EQ(got.map.maxZ, 0);
    EXPECT_EQ(SolidCells(got.map), (Cells{{{0, 0, 0}, c.texture}}));
    // Above the middle, half a cell over the top.
    EXPECT_EQ(got.start.originX, 50);
    EXPECT_EQ(got.start.originY, 150);
    EXPECT_EQ(got.start.originZ, 50);
  }
  EXPECT_EQ(DefaultVoxPalette()[1], 0xFFFFFFFFu);
  EXPECT_EQ(DefaultVoxPalette()[2], 0xFFCCFFFFu);
  EXPECT_EQ(DefaultVoxPalette()[215], 0xFF330000u);
  EXPECT_EQ(DefaultVoxPalette()[216], 0xFF0000EEu);
  EXPECT_EQ(DefaultVoxPalette()[246], 0xFFEEEEEEu);
  EXPECT_EQ(DefaultVoxPalette()[255], 0xFF111111u);
}

TEST(VoxImportTest, RgbaEntryNHoldsIndexNPlusOne) {
  std::vector<std::uint32_t> palette(256, 0);
  palette[7] = COLOURS[2];  // blue at index 7, stored as entry 6
  palette[8] = COLOURS[0];  // red at index 8
  palette[6] = COLOURS[1];  // green at index 6
  const Imported got =
      Import(VoxFile({SizeChunk(1, 1, 1), XyziChunk({{0, 0, 0, 7}}), RgbaChunk(palette)}));
  ASSERT_TRUE(got.ok) << got.reason;
  EXPECT_EQ(SolidCells(got.map), (Cells{{{0, 0, 0}, 2}}));
}

TEST(VoxImportTest, ModelsOfEverySizeEdgeTurnZUpIntoYUp) {
  const struct {
    int x, y, z;
  } sizes[] = {{1, 1, 1}, {256, 1, 1}, {1, 256, 1}, {1, 1, 256}, {2, 3, 4}, {256, 2, 256}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.x) + " x " + std::to_string(s.y) + " x " + std::to_string(s.z));
    // A voxel at each end of every axis, with its own colour.
    const std::vector<TestVoxel> voxels = {{0, 0, 0, 1},       {s.x - 1, 0, 0, 2},
                                           {0, s.y - 1, 0, 3}, {0, 0, s.z - 1, 4},
                                           {s.x - 1, s.y - 1, s.z - 1, 5}};
    const Imported got =
        Import(VoxFile({SizeChunk(s.x, s.y, s.z), XyziChunk(voxels), RgbaChunk(TexturePalette())}));
    ASSERT_TRUE(got.ok) << got.reason;
    EXPECT_EQ(got.map.maxX, s.x - 1);
    EXPECT_EQ(got.map.maxY, s.z - 1);
    EXPECT_EQ(got.map.maxZ, s.y - 1);
    Cells want;
    // Later voxels win where a size of 1 makes two of them one.
    for (const TestVoxel& v : voxels) want[{v.x, v.z, s.y - 1 - v.y}] = v.index - 1;
    EXPECT_EQ(SolidCells(got.map), want);
  }
}

// The 48 signed permutation matrices: 24 turns and 24 mirrored.
struct Turn {
  int column[3], sign[3];
  int Determinant() const {
    const int parity = (column[0] > column[1]) + (column[0] > column[2]) + (column[1] > column[2]);
    return (parity % 2 ? -1 : 1) * sign[0] * sign[1] * sign[2];
  }
};

std::vector<Turn> AllTurns() {
  std::vector<Turn> turns;
  int columns[3] = {0, 1, 2};
  do {
    for (int signs = 0; signs < 8; ++signs) {
      Turn t{{columns[0], columns[1], columns[2]},
             {signs & 1 ? -1 : 1, signs & 2 ? -1 : 1, signs & 4 ? -1 : 1}};
      turns.push_back(t);
    }
  } while (std::next_permutation(columns, columns + 3));
  return turns;
}

// Where a model voxel lands: the voxel's centre, relative to the model's
// centre point (each side's whole half), turned, moved, and floored.
std::array<std::int64_t, 3> Placed(const Turn& turn, const int size[3], const int v[3],
                                   const int t[3]) {
  double centre[3];
  for (int a = 0; a < 3; ++a) centre[a] = v[a] + 0.5 - size[a] / 2;
  std::array<std::int64_t, 3> out{};
  for (int r = 0; r < 3; ++r) {
    out[r] = static_cast<std::int64_t>(std::floor(turn.sign[r] * centre[turn.column[r]] + t[r]));
  }
  return out;
}

TEST(VoxImportTest, SceneGraphPlacesModelsWithEveryTurnAndMirror) {
  const std::vector<Turn> turns = AllTurns();
  ASSERT_EQ(turns.size(), 48u);
  ASSERT_EQ(std::count_if(turns.begin(), turns.end(), [](const Turn& t) { return t.Determinant() > 0; }), 24);
  // Two models with odd and even sides, each voxel its own colour.
  const int sizeA[3] = {3, 2, 5}, sizeB[3] = {4, 4, 1};
  const std::vector<TestVoxel> voxelsA = {{0, 0, 0, 1}, {2, 0, 0, 2}, {0, 1, 0, 3}, {0, 0, 4, 4}, {2, 1, 4, 5}};
  const std::vector<TestVoxel> voxelsB = {{0, 0, 0, 6}, {3, 0, 0, 7}, {0, 3, 0, 8}, {3, 3, 0, 9}};

  std::vector<VoxBytes> chunks = {SizeChunk(sizeA[0], sizeA[1], sizeA[2]), XyziChunk(voxelsA),
                                  SizeChunk(sizeB[0], sizeB[1], sizeB[2]), XyziChunk(voxelsB)};
  std::vector<int> groupChildren;
  int node = 2;
  struct Placement {
    Turn turn;
    int model;
    int t[3];
  };
  std::vector<Placement> placements;
  for (std::size_t n = 0; n < turns.size(); ++n) {
    for (int model = 0; model < 2; ++model) {
      Placement p{turns[n], model, {static_cast<int>(n) * 9 - 100, model * 11 + 3, -7 + model}};
      const std::string translation = std::to_string(p.t[0]) + " " + std::to_string(p.t[1]) + " " +
                                      std::to_string(p.t[2]);
      chunks.push_back(TransformChunk(node, node + 1,
                                      std::to_string(test::RotationByte(p.turn.column, p.turn.sign)),
                                      translation));
      chunks.push_back(ShapeChunk(node + 1, model));
      groupChildren.push_back(node);
      node += 2;
      placements.push_back(p);
    }
  }
  chunks.push_back(TransformChunk(0, 1, "", ""));
  chunks.push_back(GroupChunk(1, groupChildren));
  chunks.push_back(RgbaChunk(TexturePalette()));
  const Imported got = Import(VoxFile(chunks, 200));
  ASSERT_TRUE(got.ok) << got.reason;

  // The grid spans every placed model's box.
  std::array<std::int64_t, 3> lo{}, hi{};
  bool first = true;
  std::vector<std::pair<std::array<std::int64_t, 3>, int>> voxels;
  for (const Placement& p : placements) {
    const int* size = p.model == 0 ? sizeA : sizeB;
    for (int corner = 0; corner < 8; ++corner) {
      const int v[3] = {corner & 1 ? size[0] - 1 : 0, corner & 2 ? size[1] - 1 : 0,
                        corner & 4 ? size[2] - 1 : 0};
      const auto w = Placed(p.turn, size, v, p.t);
      for (int a = 0; a < 3; ++a) {
        lo[a] = first ? w[a] : std::min(lo[a], w[a]);
        hi[a] = first ? w[a] : std::max(hi[a], w[a]);
      }
      first = false;
    }
    for (const TestVoxel& tv : p.model == 0 ? voxelsA : voxelsB) {
      const int v[3] = {tv.x, tv.y, tv.z};
      voxels.push_back({Placed(p.turn, size, v, p.t), tv.index - 1});
    }
  }
  EXPECT_EQ(got.map.maxX, hi[0] - lo[0]);
  EXPECT_EQ(got.map.maxY, hi[2] - lo[2]);
  EXPECT_EQ(got.map.maxZ, hi[1] - lo[1]);
  Cells want;
  for (const auto& [w, texture] : voxels) want[{w[0] - lo[0], w[2] - lo[2], hi[1] - w[1]}] = texture;
  EXPECT_EQ(want.size(), voxels.size()) << "placements overlap; the test would not see every voxel";
  EXPECT_EQ(SolidCells(got.map), want);
}

TEST(VoxImportTest, NestedTransformsTurnTheirChildrenAndUnknownChunksAreSkipped) {
  // A group turned a quarter about z (x to y) holding the model moved 10
  // along its own x: the model lands 10 along the scene's y. A second,
  // unturned copy at the origin gives the reference point.
  const int quarter[3] = {1, 0, 2}, signs[3] = {-1, 1, 1};  // rows: −y, x, z
  const std::string r = std::to_string(test::RotationByte(quarter, signs));
  auto file = [&](bool extras) {
    std::vector<VoxBytes> chunks;
    if (extras) chunks.push_back(Chunk("PACK", {2, 0, 0, 0}));
    chunks.push_back(SizeChunk(1, 1, 1));
    chunks.push_back(XyziChunk({{0, 0, 0, 1}}));
    if (extras) {
      chunks.push_back(Chunk("MATL", {1, 0, 0, 0, 0, 0, 0, 0}));
      chunks.push_back(Chunk("ZZZZ", {9, 9, 9}, Chunk("SIZE", {1})));  // children are skipped too
      chunks.push_back(Chunk("LAYR", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    chunks.push_back(TransformChunk(0, 1, "", "3 4 5"));
    chunks.push_back(GroupChunk(1, {2, 4}));
    chunks.push_back(TransformChunk(2, 3, r, "0 0 0"));
    chunks.push_back(GroupChunk(3, {6}));
    chunks.push_back(TransformChunk(6, 7, "", "10 0 0"));
    chunks.push_back(ShapeChunk(7, 0));
    chunks.push_back(TransformChunk(4, 5, "", "0 0 0"));
    chunks.push_back(ShapeChunk(5, 0));
    if (extras) chunks.push_back(Chunk("rOBJ", {0, 0, 0, 0}));
    chunks.push_back(RgbaChunk(TexturePalette()));
    return VoxFile(chunks, 200);
  };
  const Imported plain = Import(file(false));
  ASSERT_TRUE(plain.ok) << plain.reason;
  // The unturned copy at scene voxel (3, 4, 5); the turned one's centre
  // (½, ½, ½) turns to (−½, ½, ½), so it lands on (3 − 1, 4 + 10, 5): x
  // 2..3, y 4..14, z 5.
  EXPECT_EQ(plain.map.maxX, 1);
  EXPECT_EQ(plain.map.maxY, 0);
  EXPECT_EQ(plain.map.maxZ, 10);
  EXPECT_EQ(SolidCells(plain.map), (Cells{{{1, 0, 10}, 0}, {{0, 0, 0}, 0}}));
  const Imported extras = Import(file(true));
  ASSERT_TRUE(extras.ok) << extras.reason;
  EXPECT_EQ(SolidCells(extras.map), SolidCells(plain.map));
}

TEST(VoxImportTest, HostileFilesAreRefusedWithTheirReason) {
  const VoxBytes one = SizeChunk(1, 1, 1);
  const VoxBytes voxel = XyziChunk({{0, 0, 0, 1}});
  // Offsets: "VOX " and version 0..7, MAIN's header 8..19, SIZE's header
  // 20..31 (content size at 24), its content 32..43, XYZI's header 44..55,
  // its voxel count 56..59.
  VoxBytes truncated = VoxFile({one, voxel});
  truncated.resize(truncated.size() - 3);
  VoxBytes hugeChunk = VoxFile({one, voxel});
  hugeChunk[24] = 0xFF;
  VoxBytes negativeChunk = VoxFile({one, voxel});
  negativeChunk[27] = 0x80;
  VoxBytes countPastChunk = VoxFile({one, voxel});
  countPastChunk[56] = 2;
  std::vector<VoxBytes> deep = {one, voxel};
  for (int n = 0; n < 100; ++n) deep.push_back(TransformChunk(2 * n, 2 * n + 1, "", ""));
  for (int n = 0; n < 100; ++n) deep.push_back(GroupChunk(2 * n + 1, {2 * n + 2}));
  deep.push_back(ShapeChunk(200, 0));
  std::vector<VoxBytes> wide = {one, voxel, TransformChunk(0, 1, "", "")};
  // Ten groups of ten children each reaching the next: 10^10 paths.
  for (int n = 0; n < 10; ++n) {
    wide.push_back(GroupChunk(1 + 2 * n, std::vector<int>(10, 2 + 2 * n)));
    wide.push_back(TransformChunk(2 + 2 * n, 3 + 2 * n, "", ""));
  }
  wide.push_back(GroupChunk(21, {}));
  // One model placed by 65,537 shapes, all through one shared transform.
  std::vector<VoxBytes> many = {one, voxel, TransformChunk(0, 1, "", ""),
                                GroupChunk(1, std::vector<int>(65537, 2)),
                                TransformChunk(2, 3, "", ""), ShapeChunk(3, 0)};
  // A model of 4,096 voxels placed 32,769 times: 134,221,824 voxels.
  std::vector<TestVoxel> full;
  for (int n = 0; n < 4096; ++n) full.push_back({n % 16, n / 16 % 16, n / 256, 1});
  std::vector<VoxBytes> heavy = {SizeChunk(16, 16, 16), XyziChunk(full), TransformChunk(0, 1, "", ""),
                                 GroupChunk(1, std::vector<int>(32769, 2)),
                                 TransformChunk(2, 3, "", ""), ShapeChunk(3, 0)};
  auto placedAt = [&](const std::string& second) {
    return VoxFile({one, voxel, TransformChunk(0, 1, "", ""), GroupChunk(1, {2, 4}),
                    TransformChunk(2, 3, "", "0 0 0"), ShapeChunk(3, 0),
                    TransformChunk(4, 5, "", second), ShapeChunk(5, 0)});
  };
  auto rooted = [&](std::vector<VoxBytes> nodes) {
    std::vector<VoxBytes> chunks = {one, voxel};
    chunks.insert(chunks.end(), nodes.begin(), nodes.end());
    return VoxFile(chunks);
  };

  const struct {
    const char* what;
    VoxBytes bytes;
    const char* reason;
  } cases[] = {
      {"no magic", VoxBytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, "not a MagicaVoxel file"},
      {"empty", VoxBytes{}, "not a MagicaVoxel file"},
      {"no MAIN", VoxBytes{'V', 'O', 'X', ' ', 150, 0, 0, 0}, "has no MAIN chunk"},
      {"MAIN past the end", truncated, "the MAIN chunk claims"},
      {"chunk past MAIN", hugeChunk, "the SIZE chunk claims 255 bytes, more than MAIN holds after it"},
      {"negative chunk size", negativeChunk, "the SIZE chunk claims"},
      {"voxels past their chunk", countPastChunk, "run past the end of their XYZI chunk"},
      {"side 0", VoxFile({SizeChunk(4, 0, 2), voxel}), "model 0 is 4 x 0 x 2 voxels; each side must be 1 to 256"},
      {"side 257", VoxFile({SizeChunk(1, 1, 257), voxel}), "each side must be 1 to 256"},
      {"negative side", VoxFile({SizeChunk(-1, 1, 1), voxel}), "each side must be 1 to 256"},
      {"voxel outside", VoxFile({SizeChunk(2, 3, 2), XyziChunk({{1, 1, 1, 1}, {1, 3, 0, 1}})}),
       "model 0 (2 x 3 x 2) has a voxel at 1, 3, 0, outside it"},
      {"voxels without size", VoxFile({voxel}), "an XYZI chunk has no SIZE chunk before it"},
      {"no model", VoxFile({}), "the file holds no model"},
      {"short palette", VoxFile({one, voxel, Chunk("RGBA", VoxBytes(1020, 0))}), "fewer than 256 colours"},
      {"cycle", rooted({TransformChunk(0, 1, "", ""), GroupChunk(1, {2}), TransformChunk(2, 1, "", "")}),
       "a cycle through node 1"},
      {"self", rooted({TransformChunk(0, 0, "", "")}), "a cycle through node 0"},
      {"deep", VoxFile(deep), "deeper than 64 nodes"},
      {"wide", VoxFile(wide), "more than 1048576 nodes on its paths"},
      {"many placements", VoxFile(many), "places more than 65536 models"},
      {"many voxels", VoxFile(heavy), "places more than 134217728 voxels in all"},
      {"missing node", rooted({TransformChunk(0, 5, "", "")}), "refers to node 5, which it does not hold"},
      {"missing model", rooted({TransformChunk(0, 1, "", ""), ShapeChunk(1, 3)}),
       "shape node 1 names model 3, but the file holds 1"},
      {"twice", rooted({TransformChunk(0, 1, "", ""), ShapeChunk(1, 0), ShapeChunk(1, 0)}),
       "holds node 1 twice"},
      {"rotation index 3", rooted({TransformChunk(0, 1, "3", ""), ShapeChunk(1, 0)}), "no rotation byte"},
      {"rotation indices equal", rooted({TransformChunk(0, 1, "0", ""), ShapeChunk(1, 0)}), "no rotation byte"},
      {"rotation not a number", rooted({TransformChunk(0, 1, "x", ""), ShapeChunk(1, 0)}), "no rotation byte"},
      {"rotation above a byte", rooted({TransformChunk(0, 1, "260", ""), ShapeChunk(1, 0)}), "no rotation byte"},
      {"translation of two", rooted({TransformChunk(0, 1, "", "1 2"), ShapeChunk(1, 0)}), "the translation \"1 2\""},
      {"translation far", rooted({TransformChunk(0, 1, "", "1 2 99999999999"), ShapeChunk(1, 0)}),
       "the translation"},
      {"wider than the grid", placedAt("40000 0 0"),
       "the model is 40001 x 1 x 1 voxels (x, y, z up); the editor's grid allows at most 32768"},
      {"more cells than the grid", placedAt("300 300 300"), "301 x 301 x 301 voxels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Imported got = Import(c.bytes);
    EXPECT_FALSE(got.ok);
    EXPECT_NE(got.reason.find(c.reason), std::string::npos) << got.reason;
  }
  // The same files cut short anywhere are refused or read, never a fault
  // (the small ones: the two large ones only repeat their scene graphs).
  for (const auto& c : cases) {
    if (c.bytes.size() > 4096) continue;
    for (std::size_t n = 0; n < c.bytes.size(); n += 1 + c.bytes.size() / 64) {
      Import(VoxBytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n)));
    }
  }
}

TEST(VoxImportTest, RotationBytesPackAndUnpackAsTheFormatSays) {
  // The format's own example: rows (0 1 0), (0 0 −1), (−1 0 0).
  VoxRotation r;
  ASSERT_TRUE(UnpackVoxRotation((1 << 0) | (2 << 2) | (0 << 4) | (1 << 5) | (1 << 6), r));
  const int want[3][3] = {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r.rows[row][c], want[row][c]);
  }
  int valid = 0;
  for (int b = 0; b < 128; ++b) {
    VoxRotation u;
    if (!UnpackVoxRotation(static_cast<std::uint8_t>(b), u)) continue;
    ++valid;
    EXPECT_EQ(PackVoxRotation(u), b);
  }
  EXPECT_EQ(valid, 48);
}

// A map with a cell of each of the ten textures, some empty cells and a
// cell whose faces disagree.
CubeMap MixedMap(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ) {
  CubeMap map;
  EXPECT_TRUE(ResizeCubeMap(map, maxX, maxY, maxZ));
  std::uint32_t x = 99;
  for (std::int64_t i = 0; i <= maxX; ++i) {
    for (std::int64_t j = 0; j <= maxY; ++j) {
      for (std::int64_t k = 0; k <= maxZ; ++k) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        if (x % 3 == 0) continue;
        SetCellSolid(map, i, j, k, static_cast<std::int64_t>(x % 10));
      }
    }
  }
  return map;
}

TEST(VoxExportTest, ExportedMapsComeBackCellForCell) {
  const struct {
    std::int64_t maxX, maxY, maxZ;
  } shapes[] = {{3, 2, 4}, {299, 1, 2}, {2, 260, 1}, {1, 2, 511}, {0, 0, 0}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(std::to_string(s.maxX) + ", " + std::to_string(s.maxY) + ", " + std::to_string(s.maxZ));
    CubeMap map = MixedMap(s.maxX, s.maxY, s.maxZ);
    if (s.maxX == 0) SetCellSolid(map, 0, 0, 0, 6);
    const std::vector<std::uint8_t> bytes = MapToVox(map, PlainColours());
    VoxScene scene;
    std::string reason;
    ASSERT_TRUE(DecodeVoxFile(bytes, scene, reason)) << reason;
    EXPECT_EQ(scene.version, 200);
    const std::size_t pieces = static_cast<std::size_t>(((s.maxX + 256) / 256) * ((s.maxY + 256) / 256) *
                                                        ((s.maxZ + 256) / 256));
    EXPECT_EQ(scene.models.size(), pieces);
    for (const VoxModel& m : scene.models) {
      EXPECT_LE(std::max({m.sizeX, m.sizeY, m.sizeZ}), 256);
    }
    // The palette holds each texture's mean colour at texture + 1.
    for (std::size_t t = 0; t < 10; ++t) EXPECT_EQ(scene.palette[t + 1], 0xFF000000u | ((COLOURS[t] & 0xFF) << 16) | (COLOURS[t] & 0xFF00) | (COLOURS[t] >> 16)) << t;
    CubeMap back;
    StartPosition start;
    ASSERT_TRUE(VoxSceneToMap(scene, Match(scene), back, start, reason)) << reason;
    EXPECT_EQ(back.maxX, map.maxX);
    EXPECT_EQ(back.maxY, map.maxY);
    EXPECT_EQ(back.maxZ, map.maxZ);
    EXPECT_EQ(SolidCells(back), SolidCells(map));
  }
}

TEST(VoxExportTest, ACellTakesTheTextureMostOfItsFacesShow) {
  CubeMap map;
  ASSERT_TRUE(ResizeCubeMap(map, 3, 0, 0));
  auto faces = [&](std::int64_t i, std::array<std::uint16_t, 6> textures, std::uint8_t solid = 1) {
    CubeCell& cell = CellAt(map, i, 0, 0);
    cell.solid = solid;
    for (int s = 0; s < 6; ++s) cell.faces[s] = FaceParams{textures[static_cast<std::size_t>(s)], 2, 3};
  };
  faces(0, {1, 2, 2, 3, 2, 1});  // 2 on three faces
  faces(1, {1, 1, 1, 7, 7, 7});  // a tie: the top face's (slot 6) 7
  faces(2, {300, 300, 300, 300, 300, 300});  // drawn white: white's index
  faces(3, {4, 4, 4, 4, 4, 4}, 2);  // not drawn: not exported
  const std::vector<std::uint8_t> bytes = MapToVox(map, PlainColours());
  VoxScene scene;
  std::string reason;
  ASSERT_TRUE(DecodeVoxFile(bytes, scene, reason)) << reason;
  ASSERT_EQ(scene.models.size(), 1u);
  std::map<int, int> indexAtX;
  for (std::size_t n = 0; n < scene.models[0].voxelCount; ++n) {
    indexAtX[scene.models[0].voxels[4 * n]] = scene.models[0].voxels[4 * n + 3];
  }
  EXPECT_EQ(indexAtX, (std::map<int, int>{{0, 3}, {1, 8}, {2, 26}}));
  EXPECT_EQ(scene.palette[26], 0xFFFFFFFFu);
}

TEST(PaletteTest, NearestMeanColourInCielabAndPaletteFiles) {
  const TextureColours colours = PlainColours();
  EXPECT_EQ(colours[0].red, 255);
  EXPECT_EQ(colours[8].red, 128);  // 131, 131, 125, 125
  // Near colours go to the perceptually nearest texture: a dark olive is
  // nearer black (4) than grey (8) in CIELAB; a light grey nearer white.
  EXPECT_EQ(NearestTexture(0xFF003030u, colours), 4);
  EXPECT_EQ(NearestTexture(0xFFD0D0D0u, colours), 3);
  EXPECT_EQ(NearestTexture(0xFF0000F0u, colours), 0);
  EXPECT_EQ(NearestTexture(0xFF0060C0u, colours), 9);  // brown
  TextureColours none;
  EXPECT_EQ(NearestTexture(0xFF0000F0u, none), -1);
  LabColour white = LabOf(255, 255, 255);
  EXPECT_NEAR(white.l, 100.0, 1e-3);
  EXPECT_NEAR(white.a, 0.0, 1e-3);
  EXPECT_NEAR(white.b, 0.0, 1e-3);
  LabColour red = LabOf(255, 0, 0);
  EXPECT_NEAR(red.l, 53.24, 0.01);
  EXPECT_NEAR(red.a, 80.09, 0.01);
  EXPECT_NEAR(red.b, 67.20, 0.01);

  std::array<std::int64_t, 256> fixed;
  std::string reason;
  const std::string text = "# index texture\n12 4\r\n\n  200\t24  \n1 0";
  ASSERT_TRUE(ParsePaletteFile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                               fixed, reason)) << reason;
  EXPECT_EQ(fixed[12], 4);
  EXPECT_EQ(fixed[200], 24);
  EXPECT_EQ(fixed[1], 0);
  EXPECT_EQ(fixed[2], -1);
  for (const char* bad : {"0 3", "256 3", "3 25", "3", "3 4 5", "x 1", "-1 2"}) {
    const std::string t = std::string("1 1\n") + bad + "\n";
    EXPECT_FALSE(ParsePaletteFile(std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()),
                                  fixed, reason)) << bad;
    EXPECT_NE(reason.find("line 2: \"" + std::string(bad) + "\""), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace cme
