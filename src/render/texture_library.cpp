#include "render/texture_library.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "render/gl_names.h"


namespace cme {

namespace {

// Blocks kept from one texture to the next while the library loads, so that
// each picture does not make its decoded image and its bytes for OpenGL
// afresh.
struct UploadScratch {
  std::vector<std::uint8_t> file;  // the picture's file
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

// A new texture with linear filtering, holding `pixels` in the given form
// (none: a texture without an image, which draws white).
std::uint32_t NewTexture(std::size_t width, std::size_t height, GLenum format, GLenum type,
                         const void* pixels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  if (pixels != nullptr) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), 0, format, type, pixels);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return name;
}

std::uint32_t Upload(const Image& image, std::vector<std::uint8_t>& bytes) {
  const ImagePixels pixels = PixelsOf(image);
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
  if (ready) TexturePixelBytes(pixels, bytes.data());
  return NewTexture(pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    ready ? bytes.data() : nullptr);
}

// True when the context takes OpenGL 1.2's pixel forms: whole 0xAARRGGBB
// words (GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV), the decoded image's own
// form, and blue, green, red bytes (GL_BGR), a 24-bit BMP file's own.
bool TakesOpenGl12Forms() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0, minor = 0;
  if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > 1 || (major == 1 && minor >= 2);
}

// Uploads a decoded image that is no longer needed straight from its words:
// the rows are put bottom first in place, so no bytes are made for OpenGL.
// The texture holds the same red, green and blue as one Upload makes.
std::uint32_t UploadWordsInPlace(Image& image) {
  const ImagePixels pixels = PixelsOf(image);
  std::uint32_t* rows = image.words.data() + (pixels.rows - image.words.data());
  for (std::size_t top = 0, bottom = pixels.height; top + 1 < bottom; ++top) {
    --bottom;
    std::swap_ranges(rows + top * pixels.width, rows + (top + 1) * pixels.width,
                     rows + bottom * pixels.width);
  }
  return NewTexture(pixels.width, pixels.height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows);
}

std::uint32_t LoadFile(const std::string& fileName, bool* decoded, UploadScratch& scratch) {
  const bool read = ReadBmpFileBytes(fileName, scratch.file);
  const std::uint8_t* file = scratch.file.data();
  const std::size_t size = scratch.file.size();
  // A 24-bit picture stored bottom row first is what OpenGL 1.2 takes as
  // GL_BGR: its rows go up straight from the file, with no decoding and no
  // copy (each row padded to 4 bytes, OpenGL's unpack alignment).
  BmpStoredRows stored;
  if (read && StoredBmpRows(file, size, stored) && TakesOpenGl12Forms()) {
    if (decoded != nullptr) *decoded = true;
    return NewTexture(stored.width, stored.height, GL_BGR, GL_UNSIGNED_BYTE, stored.rows);
  }
  // The decoder sizes the image from the pixels it actually decodes, so
  // nothing here trusts the size fields of the file. A file that cannot be
  // read or decoded gives a texture without an image: the image, kept from
  // the previous picture, is not used then.
  const bool ok = read && DecodeBmpImage(file, size, scratch.image) &&
                  ImageWidth(scratch.image) > 0 && ImageHeight(scratch.image) > 0;
  if (decoded != nullptr) *decoded = ok;
  if (!ok) return NewTexture(0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The image is scratch: it may be turned upside down for the upload.
  if (TakesOpenGl12Forms()) return UploadWordsInPlace(scratch.image);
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
