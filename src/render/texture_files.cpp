#include "render/texture_files.h"

#include "platform/run_files.h"

namespace cme {

std::string TextureFileName(std::int64_t index) {
  if (index < 0 || index >= TEXTURE_COUNT) return std::string();
  if (index == 23) return "Textures/TestPic256.BMP";
  if (index == 24) return "Textures/TestPic500.BMP";
  std::string digits = std::to_string(index);
  return "Textures/CAPT" + std::string(4 - digits.size(), '0') + digits + ".BMP";
}

std::string FindTextureFile(std::int64_t index) {
  const std::string name = TextureFileName(index);
  if (name.empty()) return name;
  return RunFilesPrefix("Textures") + name;
}

}  // namespace cme
