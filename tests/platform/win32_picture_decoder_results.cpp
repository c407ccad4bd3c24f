/*
 * Holds what the picture tests are to expect of a decoder built on stb_image: the pictures it
 * refuses, each with the reason, and the colours that come out differently by its rounding.
 */
#include "picture_decoder_results.h"

namespace cme::test {

const PictureDecoderResults& ThisPictureDecoder() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The 6-bit channel of the last entry widens likewise: 24 << 2 | 24 >> 4 = 97, the 0x61
  // in 0xFF63617B.
  static const PictureDecoderResults results = {
      false,
      {
          {"g/pal4rle.bmp", "stb_image reads no run-length pictures"},
          {"g/pal8rle.bmp", "stb_image reads no run-length pictures"},
          {"g/rgb16-565pal.bmp", "stb_image refuses a colour table beside bit fields"},
          {"g/rgb24pal.bmp", "stb_image refuses a colour table beside true colour"},
          {"q/pal8offs.bmp", "stb_image refuses pixels that do not follow the colour table"},
          {"q/pal8os2v2.bmp", "stb_image reads no 64-byte OS/2 header"},
          {"q/pal8oversizepal.bmp", "stb_image refuses a colour table of more than 256 entries"},
          {"q/rgb24largepal.bmp", "stb_image refuses a colour table beside true colour"},
      },
      {
          // Channels of 5 and 6 bits are widened by repeating their top
          // bits: 5-bit 12 gives 12 << 3 | 12 >> 2 = 99.
          {"g/rgb16.bmp", 126, 0, 0xFF9C9CBD},
          {"g/rgb16-565.bmp", 126, 63, 0xFF63617B},
      },
  };
  return results;
}

}  // namespace cme::test
