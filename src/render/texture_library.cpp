#include "render/texture_library.h"

#include <GL/gl.h>

#include <new>
#include <vector>

namespace cme {

namespace {

// Blocks kept from one texture to the next while the library loads, so that
// each picture does not make its decoded image and its bytes for OpenGL
// afresh.
struct UploadScratch {
  Image image;
  std::vector<std::uint8_t> bytes;
};

// The bytes OpenGL receives: for each pixel from the bottom row up, left to
// right, red, green, blue and 255. The bottom row first puts t = 0 at the
// picture's bottom edge, so it stands upright on a face; alpha is not used.
void TexturePixelBytes(const ImagePixels& pixels, std::uint8_t* bytes) {
  for (std::size_t y = pixels.height; y-- > 0;) {
    const std::uint32_t* row = pixels.rows + y * pixels.width;
    for (std::size_t x = 0; x < pixels.width; ++x) {
      const std::uint32_t c = row[x];  // 0xAARRGGBB
      *bytes++ = static_cast<std::uint8_t>(c >> 16);
      *bytes++ = static_cast<std::uint8_t>(c >> 8);
      *bytes++ = static_cast<std::uint8_t>(c);
      *bytes++ = 255;
    }
  }
}

std::uint32_t Upload(const Image& image, std::vector<std::uint8_t>& bytes) {
  const ImagePixels pixels = PixelsOf(image);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Bytes the memory cannot hold leave the texture without an image, like
  // a picture that could not be read.
  bool ready = false;
  if (pixels.rows != nullptr) {
    try {
      bytes.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
      ready = true;
    } catch (const std::bad_alloc&) {
      bytes = std::vector<std::uint8_t>();
    }
  }
  if (ready) {
    TexturePixelBytes(pixels, bytes.data());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(pixels.width),
                 static_cast<GLsizei>(pixels.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return name;
}

std::uint32_t LoadFile(const std::string& fileName, bool* decoded, UploadScratch& scratch) {
  // The decoder sizes the image from the pixels it actually decodes, so
  // nothing here trusts the size fields of the file. A file that cannot be
  // read or decoded leaves the image empty.
  scratch.image.words.clear();
  const bool ok = LoadBmpImage(fileName, scratch.image) && ImageWidth(scratch.image) > 0 &&
                  ImageHeight(scratch.image) > 0;
  if (decoded != nullptr) *decoded = ok;
  return Upload(scratch.image, scratch.bytes);
}

}  // namespace

void LoadTextureLibrary(TextureTable& table) {
  UploadScratch scratch;
  for (std::int64_t n = 0; n < TEXTURE_COUNT; ++n) {
    const auto entry = static_cast<std::size_t>(n);
    table.names[entry] = LoadFile(FindTextureFile(n), &table.loaded[entry], scratch);
  }
}

std::uint32_t LoadTextureFile(const std::string& fileName, bool* decoded) {
  UploadScratch scratch;
  return LoadFile(fileName, decoded, scratch);
}

std::uint32_t UploadTexture(const Image& image) {
  std::vector<std::uint8_t> bytes;
  return Upload(image, bytes);
}

void BindTexture(std::uint32_t name) { glBindTexture(GL_TEXTURE_2D, name); }

}  // namespace cme
