// Fuzz target: BMP bytes of any shape through DecodeBmpImage. A refused file
// must leave the image exactly as it was; a decoded one must hold exactly
// width x height pixels within the size limit and the pixel cap, every one of them readable.
#include <cstddef>
#include <cstdint>

#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cme::Image image;
  if (!cme::PrepareImage(image, 3, 2)) __builtin_trap();
  image.words[5] = 0xDEADBEEF;
  const cme::Image before = image;

  if (!cme::DecodeBmpImage(data, size, image)) {
    if (image.words != before.words) __builtin_trap();
    return 0;
  }
  if (cme::CheckBmpHeader(data, size) != cme::BmpVerdict::Ok) __builtin_trap();
  const std::uint32_t width = cme::ImageWidth(image);
  const std::uint32_t height = cme::ImageHeight(image);
  if (image.words.size() < cme::IMAGE_NEW_HEADER_WORDS || image.words[0] != cme::IMAGE_NEW_FORM ||
      width == 0 || height == 0 || width > cme::ImageSizeLimit() || height > cme::ImageSizeLimit() ||
      std::uint64_t{width} * height > cme::MAX_IMAGE_PIXELS ||
      image.words.size() != cme::IMAGE_NEW_HEADER_WORDS + std::size_t{width} * height) {
    __builtin_trap();
  }
  // Read every pixel, so that the sanitizers see each word.
  std::uint32_t mix = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) mix ^= cme::ImagePixel(image, x, y);
  volatile std::uint32_t sink = mix;
  (void)sink;
  return 0;
}
