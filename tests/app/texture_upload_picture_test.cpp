// Textures as a real OpenGL driver holds them (an off-screen context): a
// picture file loaded by the texture library gives the texels of its
// decoded picture, bottom row first, whichever way the library hands the
// pixels over (on OpenGL 1.2 and later a 24-bit file's rows as the file
// stores them, other pictures' decoded words; bytes otherwise).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/offscreen_gl.h"
#include "render/texture_library.h"
#include "support/working_folder.h"

namespace cme {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& out, std::uint32_t value, int bytes) {
  for (int n = 0; n < bytes; ++n) out.push_back(static_cast<std::uint8_t>(value >> (8 * n)));
}

// A 24-bit BMP file (rows bottom-up, padded to four bytes) of pixel
// (x, y) = red x * 7 + y, green 255 - y * 5, blue (x * y) % 256, y from the
// top row.
Bytes Bmp24(int width, int height) {
  const int stride = (width * 3 + 3) / 4 * 4;
  Bytes out = {'B', 'M'};
  Put(out, static_cast<std::uint32_t>(54 + stride * height), 4);
  Put(out, 0, 4);
  Put(out, 54, 4);
  Put(out, 40, 4);
  Put(out, static_cast<std::uint32_t>(width), 4);
  Put(out, static_cast<std::uint32_t>(height), 4);
  Put(out, 1, 2);
  Put(out, 24, 2);
  for (int n = 0; n < 6; ++n) Put(out, 0, 4);
  for (int row = height - 1; row >= 0; --row) {
    for (int x = 0; x < width; ++x) {
      out.push_back(static_cast<std::uint8_t>((x * row) % 256));  // blue
      out.push_back(static_cast<std::uint8_t>(255 - row * 5));    // green
      out.push_back(static_cast<std::uint8_t>(x * 7 + row));      // red
    }
    for (int pad = width * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

// The texels of a texture as the driver holds them, rows as OpenGL counts
// them (t = 0 first), red, green, blue, alpha.
Bytes Texels(std::uint32_t name, int width, int height) {
  Bytes texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

class TextureUploadPicture : public test::WorkingFolderTest {
 protected:
  void SetUp() override {
    WorkingFolderTest::SetUp();
#if defined(__SANITIZE_ADDRESS__)
    // As in frame_picture_test: the software driver's code generator frees
    // memory with its own allocator, which the allocation watch's operator
    // delete would see as a mismatch.
    GTEST_SKIP() << "the software driver's allocations under AddressSanitizer";
#endif
    std::string error;
    if (!OpenOffscreenGl(16, 16, error)) GTEST_SKIP() << "no OpenGL context: " << error;
    opened_ = true;
  }
  void TearDown() override {
    if (opened_) CloseOffscreenGl();
    WorkingFolderTest::TearDown();
  }
  bool opened_ = false;
};

TEST_F(TextureUploadPicture, ALoadedFileHoldsItsPictureBottomRowFirst) {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  int major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2) << version;
  // The file's rows are handed over only from OpenGL 1.2 on; Mesa gives
  // more.
  EXPECT_TRUE(major > 1 || minor >= 2) << version;

  // Odd and even heights: the middle row of an odd one stays in place.
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {3, 2}, {5, 3}, {37, 23}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const Bytes file = Bmp24(size.width, size.height);
    {
      std::ofstream out("picture.bmp", std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    bool decoded = false;
    const std::uint32_t loaded = LoadTextureFile("picture.bmp", &decoded);
    ASSERT_TRUE(decoded);
    Bytes expected;
    for (int t = 0; t < size.height; ++t) {
      const int row = size.height - 1 - t;  // the picture's row from the top
      for (int x = 0; x < size.width; ++x) {
        expected.push_back(static_cast<std::uint8_t>(x * 7 + row));
        expected.push_back(static_cast<std::uint8_t>(255 - row * 5));
        expected.push_back(static_cast<std::uint8_t>((x * row) % 256));
        expected.push_back(255);
      }
    }
    EXPECT_EQ(Texels(loaded, size.width, size.height), expected);

    // The same picture handed over as bytes gives the same texture.
    Image image;
    ASSERT_TRUE(LoadBmpImage("picture.bmp", image));
    const std::uint32_t fromBytes = UploadTexture(image);
    EXPECT_EQ(Texels(fromBytes, size.width, size.height), expected);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
}  // namespace cme
