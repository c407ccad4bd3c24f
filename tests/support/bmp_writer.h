#pragma once
// A 24-bit BMP made in a test: rows bottom-up, each padded to four bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cme::test {

// `rgb` holds width × height pixels as 0xRRGGBB, top row first.
inline std::vector<std::uint8_t> Bmp24(int width, int height,
                                       const std::vector<std::uint32_t>& rgb) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> out(54 + static_cast<std::size_t>(stride * height), 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int n = 0; n < 4; ++n) out[at + static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(v >> (8 * n));
  };
  out[0] = 'B', out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  out[26] = 1, out[28] = 24;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = rgb[static_cast<std::size_t>(y * width + x)];
      const std::size_t at = 54 + static_cast<std::size_t>((height - 1 - y) * stride + x * 3);
      out[at] = static_cast<std::uint8_t>(c), out[at + 1] = static_cast<std::uint8_t>(c >> 8),
      out[at + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return out;
}

}  // namespace cme::test
