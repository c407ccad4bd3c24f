// Grey pictures made here (PNG of 8 and 16 bits, stored without
// compression; 24-bit BMP) turned into columns of cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "export/map_import.h"
#include "support/bmp_writer.h"

namespace cme {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The most significant byte goes first, as PNG wants for chunk lengths, CRCs, picture sides and
// the Adler-32 sum: 65536 becomes 0, 1, 0, 0.
void PutBe32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// CRC-32 worked out bit by bit over the bytes from index `from` to the end, so a chunk already
// appended to a longer buffer can be summed in place.
std::uint32_t Crc32(const Bytes& bytes, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t n = from; n < bytes.size(); ++n) {
    crc ^= bytes[n];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Exactly four characters of `type` are copied, so it must hold at least that many.
void PngChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written: a chunk's CRC covers its type and data but not its length.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, Crc32(out, start));
}

// A PNG of grey (colour type 0) or RGB (2) pixels, 8 or 16 bits a channel,
// its rows stored as one uncompressed deflate block.
Bytes Png(int width, int height, int depth, int colourType, const std::vector<std::uint32_t>& samples) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBe32(header, static_cast<std::uint32_t>(width));
  PutBe32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
  PngChunk(out, "IHDR", header);
  // `samples` must hold width × height × channels values, row by row; they are read without a
  // bounds check.
  const int channels = colourType == 2 ? 3 : 1;
  Bytes raw;
  std::size_t s = 0;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width * channels; ++x) {
      const std::uint32_t v = samples[s++];
      if (depth == 16) raw.push_back(static_cast<std::uint8_t>(v >> 8));
      raw.push_back(static_cast<std::uint8_t>(v));
    }
  }
  // Two bytes of zlib header, then 1: the last block, stored. The block's length and its
  // complement follow as 16-bit numbers, low byte first, so the raw rows may take at most 65,535
  // bytes; 200 x 200 grey pixels need 200 × 201 = 40,200.
  Bytes z = {0x78, 0x01, 1};
  z.push_back(static_cast<std::uint8_t>(raw.size()));
  z.push_back(static_cast<std::uint8_t>(raw.size() >> 8));
  z.push_back(static_cast<std::uint8_t>(~raw.size()));
  z.push_back(static_cast<std::uint8_t>(~raw.size() >> 8));
  z.insert(z.end(), raw.begin(), raw.end());
  std::uint32_t a = 1, b = 0;
  // Adler-32 over the uncompressed rows. The order matters: b must add the a that already includes
  // this byte.
  for (std::uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  PutBe32(z, b << 16 | a);
  PngChunk(out, "IDAT", z);
  PngChunk(out, "IEND", {});
  return out;
}

// A 24-bit BMP of these 0xRRGGBB pixels.
Bytes Bmp(int width, int height, const std::vector<std::uint32_t>& rgb) {
  return test::Bmp24(width, height, rgb);
}

// Column height (cells) at each picture position.
std::vector<std::int64_t> Heights(const CubeMap& map) {
  std::vector<std::int64_t> heights;
  // Rows outside, columns inside: the heights come out in the order of the picture's samples and
  // compare directly with a list of them.
  for (std::int64_t k = 0; k <= map.maxZ; ++k) {
    for (std::int64_t i = 0; i <= map.maxX; ++i) {
      std::int64_t h = 0;
      while (h <= map.maxY && CellAt(map, i, h, k).solid == 1) ++h;
      // h stops at the first cell that is not solid, so a solid cell above a gap would otherwise
      // go unnoticed.
      for (std::int64_t j = h; j <= map.maxY; ++j) EXPECT_EQ(CellAt(map, i, j, k).solid, 0);
      heights.push_back(h);
    }
  }
  return heights;
}

bool Decode(const Bytes& bytes, HeightPicture& picture, std::string& reason) {
  return DecodeHeightPicture(bytes, picture, reason);
}

TEST(HeightmapTest, GreyValuesBecomeColumnsOfScaledHeight) {
  // 4 x 2 pixels; height 10 cells for white. v × 10 / 255 rounded, halves
  // to even: 0 → 0, 13 → 0.51 → 1, 51 → 2, 102 → 4, 127 → 4.98 → 5,
  // 140 → 5.49 → 5, 204 → 8, 255 → 10.
  const std::vector<std::uint32_t> grey = {0, 13, 51, 102, 127, 140, 204, 255};
  const std::vector<std::int64_t> want = {0, 1, 2, 4, 5, 5, 8, 10};
  std::vector<std::uint32_t> rgb;
  for (std::uint32_t g : grey) rgb.push_back(g << 16 | g << 8 | g);
  std::vector<std::uint32_t> rgbSamples;
  for (std::uint32_t g : grey) rgbSamples.insert(rgbSamples.end(), {g, g, g});
  std::vector<std::uint32_t> deep;
  // 255 × 257 = 65535, so each 16-bit sample is the same fraction of white as its 8-bit one and
  // must give the same height.
  for (std::uint32_t g : grey) deep.push_back(g * 257);
  const struct {
    const char* what;
    Bytes bytes;
  } pictures[] = {
      {"8-bit grey PNG", Png(4, 2, 8, 0, grey)},
      {"16-bit grey PNG", Png(4, 2, 16, 0, deep)},
      {"8-bit RGB PNG", Png(4, 2, 8, 2, rgbSamples)},
      {"24-bit BMP", Bmp(4, 2, rgb)},
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.what);
    HeightPicture picture;
    std::string reason;
    ASSERT_TRUE(Decode(p.bytes, picture, reason)) << reason;
    HeightmapOptions options;
    options.height = 10;
    CubeMap map;
    StartPosition start;
    ASSERT_TRUE(HeightmapToMap(picture, options, map, start, reason)) << reason;
    EXPECT_EQ(map.maxX, 3);
    EXPECT_EQ(map.maxY, 9);
    EXPECT_EQ(map.maxZ, 1);
    EXPECT_EQ(Heights(map), want);
    // At 100 units a cell this is the centre of column 1 of 0..3 and row 0 of 0..1, half a cell
    // above the ten layers.
    EXPECT_EQ(start.originX, 150);
    EXPECT_EQ(start.originY, 1050);
    EXPECT_EQ(start.originZ, 50);
  }
}

TEST(HeightmapTest, TopFacesByTheColumnsBandAndSidesByTheCellsLevel) {
  // Heights 2, 5, 6, 9, 10 of 10 cells.
  const std::vector<std::uint32_t> grey = {51, 127, 153, 230, 255};
  HeightPicture picture;
  std::string reason;
  ASSERT_TRUE(Decode(Png(5, 1, 8, 0, grey), picture, reason)) << reason;
  HeightmapOptions options;
  options.height = 10;
  // Each band is texture:percent, its bound included, and the last runs to 100. Height 5 of 10 is
  // 50 % and still takes 7, 6 takes 8, 9 is 90 % and still takes 8, and 10 takes 9.
  ASSERT_TRUE(ParseHeightBands("7:50,8:90,9", options.top, reason)) << reason;
  ASSERT_TRUE(ParseHeightBands("20:30,21", options.sides, reason)) << reason;
  CubeMap map;
  StartPosition start;
  ASSERT_TRUE(HeightmapToMap(picture, options, map, start, reason)) << reason;
  const std::int64_t heights[5] = {2, 5, 6, 9, 10};
  const int tops[5] = {7, 7, 8, 8, 9};
  for (std::int64_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    for (std::int64_t j = 0; j < heights[i]; ++j) {
      const CubeCell& cell = CellAt(map, i, j, 0);
      ASSERT_EQ(cell.solid, 1);
      // Slot 5 is the top face. Its texture follows the height of the whole column, so buried
      // cells carry it too, whatever their level j.
      EXPECT_EQ(+cell.faces[5].texture, tops[i]) << j;
      // Sides go by the cell's own upper edge: j = 2 gives 300 <= 300 and texture 20, j = 3 gives
      // 400 and texture 21.
      const int side = (j + 1) * 100 <= 30 * 10 ? 20 : 21;
      for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(+cell.faces[slot].texture, side) << j;
        EXPECT_EQ(+cell.faces[slot].repeatX, 1);
        EXPECT_EQ(+cell.faces[slot].repeatY, 1);
      }
    }
  }
  // The defaults: grass, granite (rock) and marble (snow) on top; mud,
  // granite and marble aside.
  const HeightmapOptions defaults;
  ASSERT_EQ(defaults.top.size(), 3u);
  EXPECT_EQ(defaults.top[0].texture, 4);
  EXPECT_EQ(defaults.top[2].upToPercent, 100);
}

TEST(HeightmapTest, BadPicturesBandsAndSizesAreRefused) {
  HeightPicture picture;
  std::string reason;
  EXPECT_FALSE(Decode(Bytes{'G', 'I', 'F', '8'}, picture, reason));
  EXPECT_EQ(reason, "not a PNG or BMP picture");
  Bytes cut = Png(4, 2, 8, 0, std::vector<std::uint32_t>(8, 9));
  // The 30 bytes are IEND (12), the CRC of IDAT (4), the Adler-32 sum (4) and all ten raw bytes of
  // the two rows, so the stored block announces pixels that are not there.
  cut.resize(cut.size() - 30);
  EXPECT_FALSE(Decode(cut, picture, reason));
  EXPECT_NE(reason.find("cannot be decoded"), std::string::npos) << reason;
  // A header that claims more pixels than a grid layer: refused unread.
  Bytes huge = Png(1, 1, 8, 0, {0});
  // The width starts at byte 16, after the signature (8), the chunk length (4) and its type (4).
  // The header's CRC is left as it was, yet the reason expected is the size.
  huge[16] = 0, huge[17] = 0x01, huge[18] = 0, huge[19] = 0;  // width 65536
  EXPECT_FALSE(Decode(huge, picture, reason));
  EXPECT_NE(reason.find("65536 x 1 pixels"), std::string::npos) << reason;
  Bytes bmp = Bmp(1, 1, {0});
  bmp[28] = 7;  // 7 bits a pixel
  EXPECT_FALSE(Decode(bmp, picture, reason));

  // The picture itself must decode, so that the refusal below comes from the height chosen for it.
  ASSERT_TRUE(Decode(Png(200, 200, 8, 0, std::vector<std::uint32_t>(40000, 255)), picture, reason));
  HeightmapOptions options;
  options.height = 420;  // 200 x 420 x 200 = 16.8 million cells
  CubeMap map;
  StartPosition start;
  EXPECT_FALSE(HeightmapToMap(picture, options, map, start, reason));
  EXPECT_NE(reason.find("a grid of 200 x 420 x 200 cells"), std::string::npos) << reason;

  std::vector<HeightBand> bands;
  // Refused in turn: no band, a last band with a percent, a trailing comma, percents that fall,
  // texture 25, bounds of 0 and 100, a letter, and a wrong separator.
  for (const char* bad : {"", "4:60", "4:60,", "4:60,1:50,2", "25", "4:0,1", "4:100,1", "a", "4;60,1"}) {
    EXPECT_FALSE(ParseHeightBands(bad, bands, reason)) << bad;
  }
  // 24 is still a valid texture, and a lone band without a percent covers the full height.
  ASSERT_TRUE(ParseHeightBands("24", bands, reason));
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].upToPercent, 100);
}

}  // namespace
}  // namespace cme
