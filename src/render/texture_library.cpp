#include "render/texture_library.h"

#include <GL/gl.h>

#include <new>
#include <vector>

namespace cme {

namespace {

// The bytes OpenGL receives: for each pixel from the bottom row up, left to
// right, red, green, blue and 255. The bottom row first puts t = 0 at the
// picture's bottom edge, so it stands upright on a face; alpha is not used.
void TexturePixelBytes(const Image& image, std::uint8_t* bytes) {
  const std::int64_t w = ImageWidth(image);
  const std::int64_t h = ImageHeight(image);
  for (std::int64_t y = h - 1; y >= 0; --y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const std::uint32_t c = ImagePixel(image, x, y);  // 0xAARRGGBB
      *bytes++ = static_cast<std::uint8_t>(c >> 16);
      *bytes++ = static_cast<std::uint8_t>(c >> 8);
      *bytes++ = static_cast<std::uint8_t>(c);
      *bytes++ = 255;
    }
  }
}

}  // namespace

void LoadTextureLibrary(TextureTable& table) {
  for (std::int64_t n = 0; n < TEXTURE_COUNT; ++n) {
    const auto entry = static_cast<std::size_t>(n);
    table.names[entry] = LoadTextureFile(FindTextureFile(n), &table.loaded[entry]);
  }
}

std::uint32_t LoadTextureFile(const std::string& fileName, bool* decoded) {
  // The decoder sizes the image from the pixels it actually decodes, so
  // nothing here trusts the size fields of the file. A file that cannot be
  // read or decoded leaves the image empty.
  Image image;
  const bool ok = LoadBmpImage(fileName, image) && ImageWidth(image) > 0 && ImageHeight(image) > 0;
  if (decoded != nullptr) *decoded = ok;
  return UploadTexture(image);
}

std::uint32_t UploadTexture(const Image& image) {
  const std::uint32_t w = ImageWidth(image);
  const std::uint32_t h = ImageHeight(image);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Bytes the memory cannot hold leave the texture without an image, like
  // a picture that could not be read.
  std::vector<std::uint8_t> bytes;
  if (w > 0 && h > 0) {
    try {
      bytes.resize(static_cast<std::size_t>(w) * h * 4);
    } catch (const std::bad_alloc&) {
      bytes = std::vector<std::uint8_t>();
    }
  }
  if (!bytes.empty()) {
    TexturePixelBytes(image, bytes.data());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return name;
}

void BindTexture(std::uint32_t name) { glBindTexture(GL_TEXTURE_2D, name); }

}  // namespace cme
