#pragma once
// Bringing content in and taking it out as voxels: MagicaVoxel scenes and
// grey-scale height maps become maps; a map becomes a MagicaVoxel file.
// Works over the world records, decoded pictures and file bytes already in
// memory; reads and writes no file itself.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "export/map_export.h"
#include "export/vox_file.h"
#include "world/cube_map.h"

namespace cme {

// The colour a texture shows on average: the mean of each channel of its
// picture (red, green, blue as the editor shows them, alpha not used),
// rounded to the nearest whole value, halves to even. A texture without a
// picture is white, as the editor draws it, and not `present`.
struct TextureColour {
  bool present = false;
  std::uint8_t red = 255, green = 255, blue = 255;
};
using TextureColours = std::array<TextureColour, EXPORT_TEXTURES>;
TextureColour MeanColour(const TextureImage& image);

// CIELAB (D65 white) of an sRGB colour.
struct LabColour {
  double l = 0, a = 0, b = 0;
};
LabColour LabOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The present texture whose mean colour lies nearest to the colour
// (0xAABBGGRR, alpha not used) in CIELAB (the straight distance, ΔE 1976);
// on a tie the lower number. -1 when no texture is present.
std::int64_t NearestTexture(std::uint32_t colour, const TextureColours& colours);

// Texture of each palette index (1..255; index 0 holds no voxel).
using PaletteTextures = std::array<std::uint16_t, 256>;

// Every palette index that `used` marks matched by colour (NearestTexture),
// except those that `fixed` gives (a texture 0..24; -1 for "by colour");
// the others get texture 0. False when an index must be matched by colour
// but no texture is present.
bool MatchPalette(const std::array<std::uint32_t, 256>& palette, const TextureColours& colours,
                  const std::array<std::int64_t, 256>& fixed, const std::array<bool, 256>& used,
                  PaletteTextures& textures);

// The palette indices that the scene's placed voxels use.
std::array<bool, 256> UsedIndices(const VoxScene& scene);

// Reads a palette file: one "INDEX TEXTURE" pair a line (index 1..255,
// texture 0..24), blank lines and lines starting with "#" ignored. Other
// indices stay -1. False with the reason (naming the line) otherwise.
bool ParsePaletteFile(std::span<const std::uint8_t> text, std::array<std::int64_t, 256>& fixed,
                      std::string& reason);

// Places every model of the scene into a new grid that just holds the
// placed models' boxes: scene x becomes the grid's i, scene z (up) its j,
// and scene y runs against k (the turn that keeps both right-handed). One
// voxel is one cell, solid with its index's texture on all six faces,
// repeats 1 x 1; where models overlap, the later one wins. The start point
// lies above the middle of the grid, half a cell over its top, angles 0.
// False with the reason when the grid would exceed the editor's bounds or
// the memory; `map` and `start` change only on success.
bool VoxSceneToMap(const VoxScene& scene, const PaletteTextures& textures, CubeMap& map,
                   StartPosition& start, std::string& reason);

// The map's solid cells (solid byte exactly 1) as a MagicaVoxel file: one
// model, or one per 256-cell piece of every axis that is longer, placed by
// the scene graph so that importing the file again gives back the grid.
// A cell's colour index is texture + 1 of the texture most of its faces
// show (the top face's on a tie); textures above 24 share index 26, white.
// The palette holds each texture's mean colour at its index, the default
// palette's colours elsewhere.
std::vector<std::uint8_t> MapToVox(const CubeMap& map, const TextureColours& colours);

// A grey-scale picture: one value per pixel, row 0 (the top) first, and
// the value of white.
struct HeightPicture {
  std::int64_t width = 0, height = 0;
  std::uint32_t whiteValue = 255;
  std::vector<std::uint16_t> values;
};

// Decodes a PNG (8 or 16 bits a channel, any colour type) or a BMP (the
// editor's picture decoder) into grey values: the picture's own grey, or
// for colour pixels the luma 0.299 red + 0.587 green + 0.114 blue, rounded
// to the nearest whole value, halves to even. Pictures larger than the
// editor's grid could hold as one layer are refused before decoding.
bool DecodeHeightPicture(std::span<const std::uint8_t> bytes, HeightPicture& picture,
                         std::string& reason);

// One band of textures by height: used up to `upToPercent` of the full
// height (the last band up to 100).
struct HeightBand {
  std::int64_t texture = 0;
  std::int64_t upToPercent = 100;
};

// Parses "TEX:PERCENT,TEX:PERCENT,...,TEX": textures 0..24, percents rising
// from 1 to 99, the last band without one. False with the reason.
bool ParseHeightBands(const std::string& text, std::vector<HeightBand>& bands,
                      std::string& reason);

struct HeightmapOptions {
  std::int64_t height = 16;                 // cells for the white value
  std::vector<HeightBand> top = {{4, 60}, {16, 85}, {12, 100}};   // grass, granite, marble
  std::vector<HeightBand> sides = {{3, 60}, {16, 85}, {12, 100}};  // mud, granite, marble
};

// Each pixel (x, y) becomes the column of cells i = x, k = y, j from 0 up
// to the pixel's height, value × height / white rounded to the nearest
// cell (halves to even): black leaves the column empty. The top face of
// every cell of a column has the top band of the column's height; its
// other five faces the side band of the cell's own level (the height of
// its top). The grid is the picture's width × `height` × its height. False
// with the reason when that grid exceeds the editor's bounds or the memory.
bool HeightmapToMap(const HeightPicture& picture, const HeightmapOptions& options, CubeMap& map,
                    StartPosition& start, std::string& reason);

}  // namespace cme
