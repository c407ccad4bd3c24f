#pragma once
// The status panel: fixed rows of coloured text in the terminal.
#include <cstdint>
#include <string_view>

#include "camera/camera.h"
#include "world/cube_map.h"

namespace cme {

constexpr std::int64_t LIVE_ATTR = 10;  // bright green
constexpr std::int64_t INFO_ATTR = 7;   // light grey
constexpr std::int64_t HELP_ATTR = 11;  // bright cyan

// The key help, rows 10 to 29; written once at start-up.
void writeKeyHelp();
// Bounds and start position of the map just read, rows 6 to 8.
void writeMapInfo(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ,
                  const StartPosition& start);
// Camera position, frame rate, angles and pointer, rows 1 to 5; every frame.
void writeLiveValues(const Camera& camera, std::int64_t fps,
                     const MouseLook& mouse);

}  // namespace cme
