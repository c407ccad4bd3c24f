#pragma once
// 32-bit images as the texture library consumes them.
//
// An image is a block of 32-bit words: a header, then the pixels row by row,
// row 0 at the top, each pixel 0xAARRGGBB. Two header forms exist, told apart
// by the first word:
//   new form: word 0 is 7, the width is the word at byte 8, the height the
//             word at byte 12; pixels follow from byte 16.
//   old form: the first 16-bit word shifted right by 3 is the width (its low
//             3 bits hold the pixel size), the second 16-bit word the height;
//             pixels follow from byte 4.
// LoadBmpImage writes the new form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cme {

constexpr std::uint32_t IMAGE_NEW_FORM = 7;
constexpr std::size_t IMAGE_NEW_HEADER_WORDS = 4;
constexpr std::size_t IMAGE_OLD_HEADER_WORDS = 1;

struct Image {
  std::vector<std::uint32_t> words;
};

// Largest width or height accepted for a decoded picture; the program sets
// it to the OpenGL texture size limit once a context exists. 16384 until
// then; a limit of 0 is ignored.
void SetImageSizeLimit(std::uint32_t limit);
std::uint32_t ImageSizeLimit();

// Largest picture decoded, in pixels (4096 x 4096, 64 MB as 32-bit
// words): no face needs more. A BMP claiming more is refused from its header
// before any pixel is decoded, however few bytes its runs take in the file.
constexpr std::uint64_t MAX_IMAGE_PIXELS = std::uint64_t{4096} * 4096;

// A zero-filled new-form image of that size. False (image untouched) when a
// side is 0 or above the size limit, or the image above MAX_IMAGE_PIXELS.
bool PrepareImage(Image& image, std::uint32_t width, std::uint32_t height);

// Width and height from the header, either form; 0 for an image with no
// header. Never more than the pixels the block actually holds allow: when
// the block is short, the height counts only the whole rows present, and an
// image without one whole row is 0 x 0.
std::uint32_t ImageWidth(const Image& image);
std::uint32_t ImageHeight(const Image& image);

// The pixel at column x, row y (row 0 at the top) as 0xAARRGGBB; 0 for a
// position outside the image.
std::uint32_t ImagePixel(const Image& image, std::int64_t x, std::int64_t y);

// The pixels of an image all at once, for walks over every pixel that
// should not read the header again for each: `width` × `height` as
// ImageWidth and ImageHeight give them, and `rows`, row 0 (the top) first,
// each `width` words (null for a 0 x 0 image).
struct ImagePixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint32_t* rows = nullptr;
};
ImagePixels PixelsOf(const Image& image);

// Decodes a BMP file into a new-form image. On failure the image is left as
// it was and false is returned. The image's block is reused when it is
// large enough.
bool LoadBmpImage(const std::string& fileName, Image& image);
// The same from bytes already in memory. The bytes first pass
// CheckBmpHeader; only a file that passes reaches the pixel decoder, so no
// allocation follows from sizes the file cannot back with data.
bool DecodeBmpImage(const std::uint8_t* data, std::size_t size, Image& image);

// The file's bytes that LoadBmpImage decodes: the file from its start, as
// far as the largest picture the decoder accepts can need. `bytes` is
// replaced (its block reused when large enough); false, with `bytes` empty,
// when the file cannot be read.
bool ReadBmpFileBytes(const std::string& fileName, std::vector<std::uint8_t>& bytes);

// The pixels of a BMP file stored in a form that needs no decoding: 24 bits
// a pixel (blue, green, red bytes), no compression, rows from the bottom
// up, each row padded to a multiple of 4 bytes.
struct BmpStoredRows {
  const std::uint8_t* rows = nullptr;  // the bottom row's first byte
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// True, with `rows` pointing into `data`, when the file passes
// CheckBmpHeader and holds its pixels in that form (a Windows info header
// of 40 bytes or a later version, 24 bits, no compression, a positive
// height, the pixels right after the headers): its rows, bottom first, hold
// the same red, green and blue as the picture DecodeBmpImage gives. False,
// `rows` untouched, for any other file.
bool StoredBmpRows(const std::uint8_t* data, std::size_t size, BmpStoredRows& rows);

// What the header check of a BMP file found; Ok lets it be decoded.
enum class BmpVerdict {
  Ok,
  Truncated,        // shorter than its own headers
  NotBmp,           // no "BM" signature (OS/2 bitmap arrays included)
  BadHeaderSize,    // info header size other than 12, 40, 52, 56, 64, 108, 124
  BadPlanes,        // planes other than 1
  BadBitCount,      // bits per pixel other than 1, 2, 4, 8, 16, 24, 32
  BadCompression,   // a code other than none, RLE8 (8 bpp), RLE4 (4 bpp) or
                    // bit fields (16/32 bpp, not in the OS/2 header where 3
                    // means Huffman); or RLE rows stored top-down
  BadSize,          // width or height outside 1 to ImageSizeLimit()
  DataOutsideFile,  // pixel offset inside the headers or past the end, or
                    // the colour table or the uncompressed pixel rows
                    // (offset + row stride * height) not wholly in the file
  RleDataTooShort,  // more pixels claimed than the RLE bytes present could
                    // hold: more than BMP_RLE_PIXELS_PER_BYTE per byte
  TooManyPixels,    // more than MAX_IMAGE_PIXELS pixels, however well backed
};

// A run code is two bytes for at most 255 pixels, so a picture drawn by runs
// has fewer than 128 pixels per byte of RLE data. Pictures that leave most
// pixels undefined through skip and end codes are refused.
constexpr std::uint64_t BMP_RLE_PIXELS_PER_BYTE = 128;

// The header check that DecodeBmpImage applies before decoding; reads only
// the headers, allocates nothing.
BmpVerdict CheckBmpHeader(const std::uint8_t* data, std::size_t size);

}  // namespace cme
