#include "platform/gui/gui_window.h"

#include <algorithm>

namespace cme::gui {

bool WindowRequestAllowed(std::int64_t width, std::int64_t height, std::int64_t pages,
                          bool openGl, std::string& error) {
  if (!openGl || pages != 2) {
    error = "only a double-buffered OpenGL window is supported";
    return false;
  }
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    error = "window size out of range";
    return false;
  }
  return true;
}

ClientPixel ClampToClient(std::int64_t x, std::int64_t y, std::int64_t width,
                          std::int64_t height) {
  return ClientPixel{std::clamp<std::int64_t>(x, 0, width - 1),
                     std::clamp<std::int64_t>(y, 0, height - 1)};
}

bool InsideClient(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return x >= 0 && y >= 0 && x < width && y < height;
}

}  // namespace cme::gui
