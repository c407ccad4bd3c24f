/*
 * Stateless checks on window requests and pointer positions, with pixels counted from 0, so the
 * last one is at width - 1 and height - 1.
 */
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
  // Both sides must be at least 1, since std::clamp needs its low bound no higher than its high
  // one. With width 800, x = 800 becomes 799.
  return ClientPixel{std::clamp<std::int64_t>(x, 0, width - 1),
                     std::clamp<std::int64_t>(y, 0, height - 1)};
}

bool InsideClient(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return x >= 0 && y >= 0 && x < width && y < height;
}

PointerReading ReadingInside(std::int64_t pointerX, std::int64_t pointerY, std::int64_t width,
                             std::int64_t height, bool left, bool right, bool middle,
                             std::int64_t wheel, bool confined) {
  if (!InsideClient(pointerX, pointerY, width, height)) return PointerReading{};
  PointerReading r;
  r.x = pointerX;
  r.y = pointerY;
  // Left and middle held together give 1 | 4 = 5.
  r.buttons = (left ? 1 : 0) | (right ? 2 : 0) | (middle ? 4 : 0);
  r.wheel = wheel;
  r.confined = confined ? 1 : 0;
  return r;
}

}  // namespace cme::gui
