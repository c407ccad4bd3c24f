/*
 * Turns a texture index into a path in three layers, each built on the one before: the bare name,
 * the name under its folder, and that behind a run prefix. An index out of range passes up as
 * null, then as an empty string.
 */
#include "render/texture_files.h"

#include "platform/run_files.h"

namespace cme {

const char* TextureBaseName(std::int64_t index) {
  static constexpr const char* NAMES[TEXTURE_COUNT] = {
      "CAPT0000.BMP", "CAPT0001.BMP", "CAPT0002.BMP", "CAPT0003.BMP", "CAPT0004.BMP",
      "CAPT0005.BMP", "CAPT0006.BMP", "CAPT0007.BMP", "CAPT0008.BMP", "CAPT0009.BMP",
      "CAPT0010.BMP", "CAPT0011.BMP", "CAPT0012.BMP", "CAPT0013.BMP", "CAPT0014.BMP",
      "CAPT0015.BMP", "CAPT0016.BMP", "CAPT0017.BMP", "CAPT0018.BMP", "CAPT0019.BMP",
      "CAPT0020.BMP", "CAPT0021.BMP", "CAPT0022.BMP", "TestPic256.BMP", "TestPic500.BMP"};
  if (index < 0 || index >= TEXTURE_COUNT) return nullptr;
  return NAMES[index];
}

std::string TextureFileName(std::int64_t index) {
  const char* name = TextureBaseName(index);
  // A std::string must not be given a null pointer, so the null ends here.
  if (name == nullptr) return std::string();
  return std::string("Textures") + FolderSeparator() + name;
}

std::string FindTextureFile(std::int64_t index) {
  const std::string name = TextureFileName(index);
  if (name.empty()) return name;
  return RunFilesPrefix("Textures") + name;
}

}  // namespace cme
