#pragma once
// Rules of the window services that every window layer shares.
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace cme::gui {

// The window the program may ask for: double-buffered OpenGL, each side
// 1..16384 pixels. False with the reason in `error` otherwise.
bool WindowRequestAllowed(std::int64_t width, std::int64_t height, std::int64_t pages,
                          bool openGl, std::string& error);

// A client pixel brought inside a client area of width × height.
struct ClientPixel {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

ClientPixel ClampToClient(std::int64_t x, std::int64_t y, std::int64_t width,
                          std::int64_t height);

// True when (x, y) lies inside a client area of width × height.
bool InsideClient(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// The pointer reading of a window that has the focus and the pointer: the
// last known pointer pixel with the buttons held (bit 0 left, 1 right, 2
// middle), the wheel count and whether the pointer is confined; all -1 when
// that pixel is outside the client area.
PointerReading ReadingInside(std::int64_t pointerX, std::int64_t pointerY, std::int64_t width,
                             std::int64_t height, bool left, bool right, bool middle,
                             std::int64_t wheel, bool confined);

}  // namespace cme::gui
