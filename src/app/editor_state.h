#pragma once
// The editor's state: one instance of each record, owned by the main
// procedure and handed to each step by reference.
#include <cstdint>
#include <string>

#include "app/frame_counter.h"
#include "camera/camera.h"
#include "world/cube_map.h"

namespace cme {

constexpr std::int64_t WINDOW_WIDTH = 1024;
constexpr std::int64_t WINDOW_HEIGHT = 768;
constexpr const char* DEFAULT_MAP_FILE = "Mudhaven.cbm";

// A pixel of the window's client area.
struct PixelPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The centre pixel of a window of that size: (511, 383) for 1024 × 768.
constexpr PixelPoint WindowCentre(std::int64_t width, std::int64_t height) {
  return PixelPoint{(width - 1) / 2, (height - 1) / 2};
}

struct EditorState {
  CubeMap map;
  StartPosition start;
  Camera camera;
  MouseLook mouse;
  FrameCounter frames;
  PixelPoint windowCentre;
  // The map file name last typed for loading or saving.
  std::string typedMapName;
};

// Runs the editor from start-up to the end of the frame loop and gives the
// exit status.
int RunEditor(EditorState& state);

}  // namespace cme
