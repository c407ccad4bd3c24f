#include "platform/image.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/picture_decoder.h"

namespace cme {
namespace {

std::uint32_t imageSizeLimit = 16384;

// BMP layout: a 14-byte file header, then the info header whose first field
// is its own size.
constexpr std::size_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t OS2_CORE_HEADER_SIZE = 12;  // 16-bit sizes, no compression field
constexpr std::uint32_t OS2_V2_HEADER_SIZE = 64;    // compression 3 and 4 mean Huffman and RLE24
constexpr std::uint32_t INFO_HEADER_SIZE = 40;      // bit-field masks follow it
constexpr std::uint32_t COMPRESSION_NONE = 0;
constexpr std::uint32_t COMPRESSION_RLE8 = 1;
constexpr std::uint32_t COMPRESSION_RLE4 = 2;
constexpr std::uint32_t COMPRESSION_BITFIELDS = 3;

std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Header sizes of the BMP versions the decoder reads its fields from. 16 (a
// cut-down OS/2 v2 header) is left out: the decoder finds no size in it.
bool KnownHeaderSize(std::uint32_t size) {
  switch (size) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124:
      return true;
    default:
      return false;
  }
}

bool KnownBitCount(std::uint32_t bits) {
  switch (bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
      return true;
    default:
      return false;
  }
}

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t firstPixel = 0;  // word index of pixel (0, 0)
};

// The header's size, cut down to the whole rows the block holds.
ImageSize SizeOf(const Image& image) {
  ImageSize size;
  const auto& words = image.words;
  if (words.empty()) return size;
  if (words[0] == IMAGE_NEW_FORM) {
    if (words.size() < IMAGE_NEW_HEADER_WORDS) return size;
    size.width = words[2];
    size.height = words[3];
    size.firstPixel = IMAGE_NEW_HEADER_WORDS;
  } else {
    std::uint16_t halves[2];
    std::memcpy(halves, words.data(), sizeof halves);
    size.width = halves[0] >> 3;
    size.height = halves[1];
    size.firstPixel = IMAGE_OLD_HEADER_WORDS;
  }
  if (size.width == 0 || size.height == 0) return size;
  const std::uint64_t rowsPresent = (words.size() - size.firstPixel) / size.width;
  if (rowsPresent == 0) return ImageSize{};
  if (rowsPresent < size.height) size.height = static_cast<std::uint32_t>(rowsPresent);
  return size;
}

}  // namespace

void SetImageSizeLimit(std::uint32_t limit) {
  if (limit > 0) imageSizeLimit = limit;
}

std::uint32_t ImageSizeLimit() { return imageSizeLimit; }

bool PrepareImage(Image& image, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > imageSizeLimit || height > imageSizeLimit ||
      std::uint64_t{width} * height > MAX_IMAGE_PIXELS) {
    return false;
  }
  std::vector<std::uint32_t> words;
  try {
    words.assign(IMAGE_NEW_HEADER_WORDS + static_cast<std::size_t>(width) * height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  words[0] = IMAGE_NEW_FORM;
  words[2] = width;
  words[3] = height;
  image.words.swap(words);
  return true;
}

std::uint32_t ImageWidth(const Image& image) { return SizeOf(image).width; }

std::uint32_t ImageHeight(const Image& image) { return SizeOf(image).height; }

ImagePixels PixelsOf(const Image& image) {
  const ImageSize size = SizeOf(image);
  ImagePixels pixels;
  if (size.width == 0 || size.height == 0) return pixels;
  pixels.width = size.width;
  pixels.height = size.height;
  pixels.rows = image.words.data() + size.firstPixel;
  return pixels;
}

std::uint32_t ImagePixel(const Image& image, std::int64_t x, std::int64_t y) {
  const ImageSize size = SizeOf(image);
  if (x < 0 || y < 0 || x >= size.width || y >= size.height) return 0;
  return image.words[size.firstPixel + static_cast<std::size_t>(y) * size.width +
                     static_cast<std::size_t>(x)];
}

BmpVerdict CheckBmpHeader(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < FILE_HEADER_SIZE + 4) return BmpVerdict::Truncated;
  if (data[0] != 'B' || data[1] != 'M') return BmpVerdict::NotBmp;
  const std::uint64_t pixelOffset = Le32(data + 10);
  const std::uint32_t headerSize = Le32(data + 14);
  if (!KnownHeaderSize(headerSize)) return BmpVerdict::BadHeaderSize;
  if (size < FILE_HEADER_SIZE + headerSize) return BmpVerdict::Truncated;

  std::int64_t width, height;
  std::uint32_t planes, bits, compression = COMPRESSION_NONE, coloursUsed = 0;
  if (headerSize == OS2_CORE_HEADER_SIZE) {
    width = Le16(data + 18);
    height = Le16(data + 20);
    planes = Le16(data + 22);
    bits = Le16(data + 24);
  } else {
    width = static_cast<std::int32_t>(Le32(data + 18));
    height = static_cast<std::int32_t>(Le32(data + 22));
    planes = Le16(data + 26);
    bits = Le16(data + 28);
    compression = Le32(data + 30);
    coloursUsed = Le32(data + 46);
  }
  if (planes != 1) return BmpVerdict::BadPlanes;
  if (!KnownBitCount(bits)) return BmpVerdict::BadBitCount;

  const bool rle = compression == COMPRESSION_RLE8 || compression == COMPRESSION_RLE4;
  switch (compression) {
    case COMPRESSION_NONE: break;
    case COMPRESSION_RLE8: if (bits != 8) return BmpVerdict::BadCompression; break;
    case COMPRESSION_RLE4: if (bits != 4) return BmpVerdict::BadCompression; break;
    case COMPRESSION_BITFIELDS:
      if (headerSize == OS2_V2_HEADER_SIZE || (bits != 16 && bits != 32)) {
        return BmpVerdict::BadCompression;
      }
      break;
    default: return BmpVerdict::BadCompression;
  }
  const bool topDown = height < 0;
  if (rle && topDown) return BmpVerdict::BadCompression;
  const std::int64_t rows = topDown ? -height : height;
  if (width < 1 || width > imageSizeLimit || rows < 1 || rows > imageSizeLimit) {
    return BmpVerdict::BadSize;
  }

  // Everything before the pixels: headers, the masks that follow a 40-byte
  // header, and the colour table of up to 2^bits entries (the decoder reads
  // no more, whatever the colours-used field says).
  std::uint64_t headersEnd = FILE_HEADER_SIZE + headerSize;
  if (compression == COMPRESSION_BITFIELDS && headerSize == INFO_HEADER_SIZE) headersEnd += 12;
  std::uint64_t tableEnd = headersEnd;
  if (bits <= 8) {
    const std::uint64_t maxEntries = std::uint64_t{1} << bits;
    const std::uint64_t entries =
        coloursUsed == 0 || coloursUsed > maxEntries ? maxEntries : coloursUsed;
    tableEnd += entries * (headerSize == OS2_CORE_HEADER_SIZE ? 3 : 4);
  }
  if (pixelOffset < headersEnd || pixelOffset >= size || tableEnd > size) {
    return BmpVerdict::DataOutsideFile;
  }

  // Compared by division, so that no product can overflow.
  const std::uint64_t dataBytes = size - pixelOffset;
  if (rle) {
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows);
    if ((pixels + BMP_RLE_PIXELS_PER_BYTE - 1) / BMP_RLE_PIXELS_PER_BYTE > dataBytes) {
      return BmpVerdict::RleDataTooShort;
    }
  } else {
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    if (stride > dataBytes / static_cast<std::uint64_t>(rows)) return BmpVerdict::DataOutsideFile;
  }
  // Both sides are at most 2^31, so the product fits 64 bits.
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows) > MAX_IMAGE_PIXELS) {
    return BmpVerdict::TooManyPixels;
  }
  return BmpVerdict::Ok;
}

bool DecodeBmpImage(const std::uint8_t* data, std::size_t size, Image& image) {
  if (CheckBmpHeader(data, size) != BmpVerdict::Ok) return false;
  return DecodeCheckedBmp(data, size, image);
}

bool ReadBmpFileBytes(const std::string& fileName, std::vector<std::uint8_t>& bytes) {
  // No BMP that passes the header check needs more than its headers, a
  // colour table and MAX_IMAGE_PIXELS pixels of 32 bits; a longer file is
  // read only that far.
  const std::uint64_t wanted = (std::uint64_t{1} << 20) + MAX_IMAGE_PIXELS * 4;
  const std::size_t maxBytes =
      wanted > static_cast<std::uint64_t>(SIZE_MAX) ? SIZE_MAX : static_cast<std::size_t>(wanted);
  std::uint64_t fileLength = 0;
  try {
    return ReadFileBytes(fileName, maxBytes, bytes, fileLength) == FileReadStatus::Ok;
  } catch (const std::bad_alloc&) {
    bytes.clear();
    return false;
  }
}

bool StoredBmpRows(const std::uint8_t* data, std::size_t size, BmpStoredRows& rows) {
  if (CheckBmpHeader(data, size) != BmpVerdict::Ok) return false;
  // The check has made sure the headers, and the rows from the pixel
  // offset on, lie in the file.
  const std::uint32_t headerSize = Le32(data + 14);
  if (headerSize < INFO_HEADER_SIZE || headerSize == OS2_V2_HEADER_SIZE) return false;
  // The pixels right after the headers: a colour table beside true colour
  // is a form one system's decoder refuses, so it is left to the decoder.
  if (Le32(data + 10) != FILE_HEADER_SIZE + headerSize) return false;
  const auto height = static_cast<std::int32_t>(Le32(data + 22));
  if (Le16(data + 28) != 24 || Le32(data + 30) != COMPRESSION_NONE || height <= 0) return false;
  rows.rows = data + Le32(data + 10);
  rows.width = Le32(data + 18);
  rows.height = static_cast<std::uint32_t>(height);
  return true;
}

bool LoadBmpImage(const std::string& fileName, Image& image) {
  std::vector<std::uint8_t> bytes;
  if (!ReadBmpFileBytes(fileName, bytes)) return false;
  return DecodeBmpImage(bytes.data(), bytes.size(), image);
}

}  // namespace cme
