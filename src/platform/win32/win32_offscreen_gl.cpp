// Windows has no off-screen context here: a picture of a map is made by the
// Linux build. The calls say so, and the map tool reports it.
#include "platform/offscreen_gl.h"

namespace cme {

bool OpenOffscreenGl(std::int64_t, std::int64_t, std::string& error) {
  error = "drawing without a window is not available on Windows";
  return false;
}

bool ReadOffscreenPixels(std::vector<std::uint8_t>&, std::string& error) {
  error = "drawing without a window is not available on Windows";
  return false;
}

void CloseOffscreenGl() {}

}  // namespace cme
