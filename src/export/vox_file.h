#pragma once
// MagicaVoxel files (".vox"): the "VOX " magic, a version number, and a tree
// of chunks (id, content size, children size) under one MAIN chunk. Models
// are SIZE and XYZI chunk pairs; RGBA is the palette (entry n holds colour
// index n + 1; without it the program's default palette applies); the scene
// graph (nTRN transforms, nGRP groups, nSHP shapes) places the models, each
// transform with a translation and a rotation packed into one byte. The
// file's z axis is up. Chunks of other kinds are skipped.
//
// The reader is defensive: every size is checked against the bytes that
// hold it before it is used, and a file that would place a model outside
// what it describes is refused with the reason.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cme {

// Largest model side a SIZE chunk may give.
constexpr std::int64_t VOX_MAX_MODEL_SIDE = 256;
// Deepest scene graph walked, counting every node from the root.
constexpr int VOX_MAX_SCENE_DEPTH = 64;
// Most models placed by a scene graph, counting each placement.
constexpr std::size_t VOX_MAX_PLACEMENTS = 65536;
// Most nodes walked in all, counting a node once for each path to it.
constexpr std::uint64_t VOX_MAX_NODE_VISITS = std::uint64_t{1} << 20;
// Most voxels written in all, over every placement (eight grids full).
constexpr std::uint64_t VOX_MAX_PLACED_VOXELS = std::uint64_t{1} << 27;
// Largest translation along an axis taken from a transform.
constexpr std::int64_t VOX_MAX_TRANSLATION = 1 << 20;

// One model: its size and its voxels, four bytes each (x, y, z, colour
// index), as they stand in the file's bytes (`voxels` points into them).
struct VoxModel {
  std::int64_t sizeX = 0, sizeY = 0, sizeZ = 0;
  const std::uint8_t* voxels = nullptr;
  std::size_t voxelCount = 0;
};

// A rotation (or mirror) of the voxel grid: a signed permutation matrix,
// `rows[r][c]` being -1, 0 or 1.
struct VoxRotation {
  int rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// The matrix of a packed rotation byte: bits 0-1 the column of the non-zero
// entry of the first row, bits 2-3 that of the second row (the third row's
// is the one left), bits 4, 5, 6 the signs of rows one, two, three (set:
// negative). False for a byte whose two indices are equal or above 2.
bool UnpackVoxRotation(std::uint8_t packed, VoxRotation& rotation);
// The byte of a signed permutation matrix (bit 7 clear).
std::uint8_t PackVoxRotation(const VoxRotation& rotation);

// One model placed in the scene: voxel v of the model lands on the scene
// voxel translation + floor(rotation · (v − size/2 + ½)), size/2 being the
// whole-number half of each side: the rotation turns the voxel's centre
// about the model's centre point, and the translation moves that point.
struct VoxPlacement {
  std::size_t model = 0;
  VoxRotation rotation;
  std::int64_t translation[3] = {0, 0, 0};
};

// What a file holds, ready to be placed.
struct VoxScene {
  std::int64_t version = 0;
  std::vector<VoxModel> models;
  // Colour of each index as 0xAABBGGRR (red in the low byte, as the file
  // stores it); index 0 is never drawn.
  std::array<std::uint32_t, 256> palette{};
  bool paletteInFile = false;
  // Every model's placements. A file without a scene graph places each
  // model once, unturned, with its corner at the origin.
  std::vector<VoxPlacement> placements;
};

// The program's own palette, used when a file has no RGBA chunk: index 1
// to 215 a 6 x 6 x 6 cube of the channel values 255, 204, 153, 102, 51, 0
// (blue fastest, then green, then red; black left out), then ramps of red,
// green, blue and grey through 238, 221, 187, 170, 136, 119, 85, 68, 34,
// 17. Index 0 is 0.
const std::array<std::uint32_t, 256>& DefaultVoxPalette();

// Decodes a whole file. On failure returns false with the reason (a
// sentence for "FILE: reason") and leaves `scene` empty. The scene's models
// point into `bytes`, which must outlive it.
bool DecodeVoxFile(std::span<const std::uint8_t> bytes, VoxScene& scene, std::string& reason);

// The scene voxel of model voxel (x, y, z) under a placement.
void PlaceVoxel(const VoxModel& model, const VoxPlacement& placement, std::int64_t x,
                std::int64_t y, std::int64_t z, std::int64_t out[3]);

// One model as a writer takes it: its size, voxels (x, y, z, colour index)
// and where its centre lands (no rotation).
struct VoxOutModel {
  std::int64_t sizeX = 0, sizeY = 0, sizeZ = 0;
  std::vector<std::uint8_t> voxels;
  std::int64_t translation[3] = {0, 0, 0};
};

// The bytes of a version 200 file: the models, a scene graph placing each
// with its translation under one group, and the palette (index n's colour,
// 0xAABBGGRR, for n = 1..255).
std::vector<std::uint8_t> EncodeVoxFile(const std::vector<VoxOutModel>& models,
                                        const std::array<std::uint32_t, 256>& palette);

}  // namespace cme
