#pragma once
// What the system's picture decoder gives where decoders differ, so that
// the picture tests pin each system's own results: SDL's surface code on
// Linux, stb_image on Windows.
#include <cstdint>
#include <vector>

namespace cme::test {

struct RefusedPicture {
  const char* file;    // in the BMP suite, "g/rgb32bf.bmp"
  const char* reason;
};

struct PixelResult {
  const char* file;
  std::int64_t x, y;
  std::uint32_t colour;  // 0xAARRGGBB
};

struct PictureDecoderResults {
  // Run-length pictures (RLE4, RLE8) are decoded.
  bool readsRunLengths;
  // Good and questionable files of the suite (g/, q/) that the decoder
  // refuses although the other system's decoder reads them, with the
  // reason.
  std::vector<RefusedPicture> goodButRefused;
  // Pixels where this decoder's result is its own (a channel of fewer than
  // eight bits widened its own way).
  std::vector<PixelResult> ownPixels;
};

const PictureDecoderResults& ThisPictureDecoder();

}  // namespace cme::test
