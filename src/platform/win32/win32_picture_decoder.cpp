// Pictures decoded with stb_image (Debian's libstb-dev, compiled in
// privately, BMP only and from memory). It reads uncompressed BMPs of 2 to
// 32 bits per pixel, bit fields included; 1-bit pictures and RLE runs it
// refuses, and they are drawn white like any undecodable texture.
#include <climits>
#include <new>
#include <vector>

#include "platform/picture_decoder.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_FAILURE_STRINGS
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace cme {

bool DecodeCheckedBmp(const std::uint8_t* data, std::size_t size, Image& image) {
  const int readable = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  int width = 0;
  int height = 0;
  int channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(data, readable, &width, &height, &channels, 4);
  if (rgba == nullptr) return false;
  bool ok = width > 0 && height > 0;
  std::vector<std::uint32_t> words;
  if (ok) {
    try {
      words.resize(IMAGE_NEW_HEADER_WORDS + static_cast<std::size_t>(width) * height);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok) {
    words[0] = IMAGE_NEW_FORM;
    words[2] = static_cast<std::uint32_t>(width);
    words[3] = static_cast<std::uint32_t>(height);
    // Rows come from the top, each pixel red, green, blue, alpha.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < pixels; ++i) {
      const stbi_uc* p = rgba + i * 4;
      words[IMAGE_NEW_HEADER_WORDS + i] = std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 |
                                         std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]};
    }
    image.words.swap(words);
  }
  stbi_image_free(rgba);
  return ok;
}

}  // namespace cme
