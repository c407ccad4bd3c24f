#pragma once
// The 25 pictures that cube faces can show, as OpenGL texture objects.
// A face's `texture` field is an index into the TextureTable.
#include <array>
#include <cstdint>
#include <string>

#include "platform/image.h"
#include "render/texture_files.h"

namespace cme {

// OpenGL texture names, filled in index order at start-up and kept until the
// process ends. An entry whose file could not be read names a texture
// without an image: faces that use it are drawn in the current colour.
struct TextureTable {
  std::array<std::uint32_t, TEXTURE_COUNT> names{};
  // Whether each entry's file was read and decoded (its texture holds a
  // picture); shown to the user, never needed for drawing.
  std::array<bool, TEXTURE_COUNT> loaded{};
};

// Loads all 25 entries, entry 0 first, from FindTextureFile. Needs a
// current OpenGL context.
// Missing or unreadable files are not reported and never created.
void LoadTextureLibrary(TextureTable& table);

// Decodes one BMP file and uploads it; the texture has no image when the
// file cannot be decoded, and `decoded` (when given) tells which it was.
std::uint32_t LoadTextureFile(const std::string& fileName, bool* decoded = nullptr);

// A new texture holding the image at its own size (rows bottom first, so the
// picture stands upright, alpha ignored, linear filters, no mipmaps); it is
// left bound to GL_TEXTURE_2D. An image of 0 x 0, or one whose bytes for
// OpenGL the memory cannot hold, gives a texture without an image.
std::uint32_t UploadTexture(const Image& image);

// glBindTexture(GL_TEXTURE_2D, name).
void BindTexture(std::uint32_t name);

// The texture a face's `texture` index selects; 0, OpenGL's default texture
// that holds no image, for an index beyond the table, so such a face is
// drawn untextured.
inline std::uint32_t FaceTexture(const TextureTable& table, std::uint16_t index) {
  return index < TEXTURE_COUNT ? table.names[index] : 0;
}

}  // namespace cme
