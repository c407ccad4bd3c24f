// Grey-scale height maps to columns of cells. PNG pictures are decoded with
// stb_image (Debian's libstb-dev, compiled in privately, PNG only and from
// memory), BMP pictures with the editor's own picture decoder.
#include <climits>
#include <cstring>

#include "export/import_common.h"
#include "export/map_import.h"
#include "platform/image.h"
#include "world/map_file.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace cme {
namespace {

// Turns the bytes of a PNG or BMP picture into grey values, and those values into a grid of solid
// columns. DecodeHeightPicture picks a decoder by the leading bytes; both decoders reduce colours
// through Luma and record the value of white, against which HeightmapToMap later scales each
// pixel. Results are built in local objects and handed over only at the end, so a failed call
// leaves the caller's picture, bands or map as they were and gives the reason.
constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG stores its numbers with the high byte first: 00 00 01 00 gives 256. The caller makes sure
// that four bytes are readable.
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Luma of a colour, rounded to nearest, halves to even; a grey gives itself.
std::uint16_t Luma(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  // The weights add up to 1000, which is why equal channels come back unchanged. Even 16-bit white
  // gives only 65,535,000 before the division, well within 32 bits.
  return static_cast<std::uint16_t>(RoundRatio(299u * red + 587u * green + 114u * blue, 1000));
}

// The picture size a height map may have: one layer of the editor's grid.
bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::string& reason) {
  // The sides are tested before the product, so the multiplication only sees sides already within
  // the bound.
  if (width < 1 || height < 1 || width > MAX_MAP_BOUND + 1 || height > MAX_MAP_BOUND + 1 ||
      width * height > static_cast<std::uint64_t>(MAX_MAP_CELLS)) {
    reason = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels; a height map may have at most " + std::to_string(MAX_MAP_BOUND + 1) +
             " along a side and " + std::to_string(MAX_MAP_CELLS) + " in all";
    return false;
  }
  return true;
}

bool DecodePng(std::span<const std::uint8_t> bytes, HeightPicture& picture, std::string& reason) {
  // The size from the header, checked before the decoder allocates.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    reason = "the PNG picture has no header";
    return false;
  }
  // After the 8-byte signature come the chunk's length (4 bytes) and its type at 12, so the width
  // lies at 16 and the height at 20; the 24-byte test above covers both.
  if (!SizeAllowed(Be32(bytes.data() + 16), Be32(bytes.data() + 20), reason)) return false;
  // stb_image takes the length as an int, so a longer span is cut to INT_MAX rather than wrapping
  // to a negative number.
  const int size = bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                                     : static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  const bool deep = stbi_is_16_bit_from_memory(bytes.data(), size) != 0;
  // The final 3 asks for three channels whatever the file holds: grey is repeated in all three, so
  // Luma gives it back exactly, and alpha is dropped. `channels` receives the file's own count and
  // is not used.
  void* pixels = deep ? static_cast<void*>(stbi_load_16_from_memory(bytes.data(), size, &width,
                                                                    &height, &channels, 3))
                      : static_cast<void*>(stbi_load_from_memory(bytes.data(), size, &width,
                                                                 &height, &channels, 3));
  if (pixels == nullptr || width < 1 || height < 1 ||
      !SizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), reason)) {
    stbi_image_free(pixels);
    // A refusal by SizeAllowed has already set its own reason. This test relies on
    // DecodeHeightPicture clearing `reason` first; an old text would otherwise hide the decoding
    // failure.
    if (reason.empty()) reason = "the PNG picture cannot be decoded";
    return false;
  }
  picture.width = width;
  picture.height = height;
  // White must match the sample width read above, or HeightmapToMap would scale the columns
  // wrongly.
  picture.whiteValue = deep ? 65535 : 255;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  picture.values.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    if (deep) {
      const auto* c = static_cast<const std::uint16_t*>(pixels) + 3 * p;
      picture.values[p] = Luma(c[0], c[1], c[2]);
    } else {
      const auto* c = static_cast<const std::uint8_t*>(pixels) + 3 * p;
      picture.values[p] = Luma(c[0], c[1], c[2]);
    }
  }
  stbi_image_free(pixels);
  return true;
}

bool DecodeBmp(std::span<const std::uint8_t> bytes, HeightPicture& picture, std::string& reason) {
  Image image;
  if (!DecodeBmpImage(bytes.data(), bytes.size(), image)) {
    reason = "the BMP picture cannot be decoded";
    return false;
  }
  const ImagePixels pixels = PixelsOf(image);
  // Here the size comes from the decoded image, and is checked before the grey values are
  // allocated.
  if (!SizeAllowed(pixels.width, pixels.height, reason)) return false;
  picture.width = pixels.width;
  picture.height = pixels.height;
  picture.whiteValue = 255;
  const std::size_t count = static_cast<std::size_t>(pixels.width) * pixels.height;
  picture.values.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    // Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7; the top byte is ignored. 0x336699
    // is 51, 102, 153, which gives 92.565 and so 93.
    const std::uint32_t c = pixels.rows[p];
    picture.values[p] = Luma((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  }
  return true;
}

// Index of the band for a height of `cells` out of `full`.
std::size_t BandOf(const std::vector<HeightBand>& bands, std::int64_t cells, std::int64_t full) {
  for (std::size_t n = 0; n < bands.size(); ++n) {
    // Multiplying both sides avoids a rounded division, and a band's limit belongs to the band.
    // With limits 60, 85, 100 and a full height of 16, 9 cells give 900 <= 960, band 0; 10 cells
    // give 1000, above 960 but within 1360, band 1.
    if (cells * 100 <= bands[n].upToPercent * full) return n;
  }
  // Reached when the height lies above the last limit. The list must not be empty, since size() -
  // 1 would wrap; HeightmapToMap refuses empty lists.
  return bands.size() - 1;
}

}  // namespace

bool DecodeHeightPicture(std::span<const std::uint8_t> bytes, HeightPicture& picture,
                         std::string& reason) {
  HeightPicture decoded;
  reason.clear();
  bool ok = false;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), PNG_SIGNATURE, 8) == 0) {
    ok = DecodePng(bytes, decoded, reason);
  } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    ok = DecodeBmp(bytes, decoded, reason);
  } else {
    reason = "not a PNG or BMP picture";
  }
  if (ok) picture = std::move(decoded);
  return ok;
}

bool ParseHeightBands(const std::string& text, std::vector<HeightBand>& bands,
                      std::string& reason) {
  std::vector<HeightBand> parsed;
  std::size_t at = 0;
  // One band per turn. "4:60,16:85,12" gives 4 up to 60, 16 up to 85, then 12, which ends the text
  // and so closes the list. An empty text or a trailing comma fails, because a texture number must
  // follow.
  for (;;) {
    HeightBand band;
    bool ok = ParseWhole(text, at, EXPORT_TEXTURES - 1, band.texture);
    const bool last = ok && (at == text.size());
    if (ok && !last) {
      // `at` steps over the colon before the percent is read. Each percent must exceed the one
      // before, as BandOf takes the first band that fits.
      ok = text[at] == ':' && ParseWhole(text, ++at, 99, band.upToPercent) && band.upToPercent >= 1 &&
           (parsed.empty() || band.upToPercent > parsed.back().upToPercent) &&
           at < text.size() && text[at] == ',';
      ++at;
    }
    if (!ok) {
      reason = "\"" + text +
               "\" is not a list of bands TEXTURE:PERCENT,...,TEXTURE (textures 0 to 24, "
               "percents rising from 1 to 99)";
      return false;
    }
    if (last) {
      band.upToPercent = 100;
      parsed.push_back(band);
      break;
    }
    parsed.push_back(band);
  }
  bands = std::move(parsed);
  return true;
}

bool HeightmapToMap(const HeightPicture& picture, const HeightmapOptions& options, CubeMap& map,
                    StartPosition& start, std::string& reason) {
  const std::int64_t full = options.height;
  // The later steps rest on these tests: the pixel index needs a value for each pixel, BandOf
  // needs a band, and the white value is a divisor.
  if (full < 1 || picture.values.size() != static_cast<std::size_t>(picture.width * picture.height) ||
      options.top.empty() || options.sides.empty() || picture.whiteValue == 0) {
    reason = "the height must be at least 1 cell";
    return false;
  }
  // The bounds are highest indices, not sizes, hence the - 1: a height of 16 cells has levels 0 to
  // 15. The picture's height becomes the third axis.
  if (!MapBoundsAllowed(picture.width - 1, full - 1, picture.height - 1)) {
    reason = "a grid of " + std::to_string(picture.width) + " x " + std::to_string(full) + " x " +
             std::to_string(picture.height) + " cells (picture width, height, picture height) " +
             "exceeds the editor's bounds: at most " + std::to_string(MAX_MAP_BOUND + 1) +
             " along an axis and " + std::to_string(MAX_MAP_CELLS) + " cells in all";
    return false;
  }
  CubeMap grid;
  if (!ResizeCubeMap(grid, picture.width - 1, full - 1, picture.height - 1)) {
    reason = "the grid does not fit in the memory";
    return false;
  }
  for (std::int64_t y = 0; y < picture.height; ++y) {
    for (std::int64_t x = 0; x < picture.width; ++x) {
      const std::uint64_t value = picture.values[static_cast<std::size_t>(y * picture.width + x)];
      // With height 16 and white 255, value 7 gives 112 / 255 and rounds to 0, 8 gives 128 / 255
      // and rounds to 1, and 255 gives the full 16.
      const auto cells = static_cast<std::int64_t>(
          RoundRatio(value * static_cast<std::uint64_t>(full), picture.whiteValue));
      if (cells == 0) continue;
      // Chosen once from the whole column's height, so every cell in the column gets the same top
      // texture.
      const std::uint16_t top =
          static_cast<std::uint16_t>(options.top[BandOf(options.top, cells, full)].texture);
      // The second test keeps j inside the grid when a pixel's value is above the picture's white
      // value.
      for (std::int64_t j = 0; j < cells && j < full; ++j) {
        // j + 1 is the level of the cell's upper face. With the default sides and height 16,
        // levels 1 to 9 get texture 3 and level 10 gets 16.
        const std::uint16_t side = static_cast<std::uint16_t>(
            options.sides[BandOf(options.sides, j + 1, full)].texture);
        CubeCell& cell = CellAt(grid, x, j, y);
        cell.solid = 1;
        for (FaceParams& face : cell.faces) face = FaceParams{side, 1, 1};
        // Slot 5 is the top face; it must be set after the loop, which gives all six faces the
        // side texture.
        cell.faces[5].texture = top;
      }
    }
  }
  TakeImportedGrid(grid, map, start);
  return true;
}

}  // namespace cme
