#pragma once
// The pixel decoder behind DecodeBmpImage, one per system: it is given only
// bytes that passed CheckBmpHeader.
#include <cstddef>
#include <cstdint>

#include "platform/image.h"

namespace cme {

// Decodes the BMP in `data` into a new-form image (0xAARRGGBB, row 0 at the
// top). On failure the image is left as it was and false is returned.
bool DecodeCheckedBmp(const std::uint8_t* data, std::size_t size, Image& image);

}  // namespace cme
