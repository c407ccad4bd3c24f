#include "render/texture_files.h"

#include "platform/run_files.h"

namespace cme {

std::string TextureFileName(std::int64_t index) {
  if (index < 0 || index >= TEXTURE_COUNT) return std::string();
  const std::string folder = std::string("Textures") + FolderSeparator();
  if (index == 23) return folder + "TestPic256.BMP";
  if (index == 24) return folder + "TestPic500.BMP";
  std::string digits = std::to_string(index);
  return folder + "CAPT" + std::string(4 - digits.size(), '0') + digits + ".BMP";
}

std::string FindTextureFile(std::int64_t index) {
  const std::string name = TextureFileName(index);
  if (name.empty()) return name;
  return RunFilesPrefix("Textures") + name;
}

}  // namespace cme
