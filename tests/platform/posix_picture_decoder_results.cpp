/*
 * Supplies the results expected where SDL decodes the pictures: one file refused with its reason,
 * and single pixel colours from two 16-bit files.
 */
#include "picture_decoder_results.h"

namespace cme::test {

const PictureDecoderResults& ThisPictureDecoder() {
  static const PictureDecoderResults results = {
      true,
      {{"g/rgb32bf.bmp", "SDL has no pixel format for 8-8-8 bit fields in this channel order"}},
      {
          {"g/rgb16.bmp", 126, 0, 0xFF9C9CBD},
          {"g/rgb16-565.bmp", 126, 63, 0xFF62617B},  // 5-bit 12 scales to 12 * 255 / 31 = 98
      },
  };
  return results;
}

}  // namespace cme::test
