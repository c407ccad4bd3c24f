#pragma once
// The status panel: fixed rows of coloured text in the terminal.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "camera/camera.h"
#include "world/cube_map.h"
#include "world/map_file.h"

namespace cme {

constexpr std::int64_t LIVE_ATTR = 10;  // bright green
constexpr std::int64_t INFO_ATTR = 7;   // light grey
constexpr std::int64_t HELP_ATTR = 11;  // bright cyan

// Number texts of the panel.
// floatText: the float widened to double in the C library's "%.7g" (seven
// significant digits, exponent form below 1e-4 and from 1e7 on).
// intText: decimal, "-" before a negative value, no padding.
// The span forms write at most out.size() characters, no terminator, and
// return how many they wrote; NUMBER_TEXT_SIZE holds any value's text.
constexpr std::size_t NUMBER_TEXT_SIZE = 32;
std::size_t floatText(float value, std::span<char> out);
std::size_t intText(std::int64_t value, std::span<char> out);
std::string floatText(float value);
std::string intText(std::int64_t value);

// The key help, rows 10 to 29; written once at start-up.
void writeKeyHelp();
// Bounds and start position of the map just read, rows 6 to 8.
void writeMapInfo(std::int64_t maxX, std::int64_t maxY, std::int64_t maxZ,
                  const StartPosition& start);
// The map reader's error line: "Error leyendo mapa" on row 15 for
// LoadUnreadable, "Mapa incorrecto" on row 16 for LoadNotCubeMap; nothing
// for other results.
void writeLoadError(MapLoadResult result);
// Camera position, frame rate, angles and pointer, rows 1 to 5; every frame.
// Allocates nothing.
void writeLiveValues(const Camera& camera, std::int64_t fps,
                     const MouseLook& mouse);

// The whole panel again, as it last stood: its rows are emptied, then the
// map information and key help are written as they were last written (each
// only if it was), then the live values. For a terminal whose rows the shell
// wrote over or scrolled while the program was stopped.
void rewritePanel(const Camera& camera, std::int64_t fps, const MouseLook& mouse);

}  // namespace cme
