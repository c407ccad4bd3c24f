#pragma once
// The editor's state: one instance of each record, owned by the main
// procedure and handed to each step by reference.
#include <cstdint>
#include <string>

#include "app/frame_counter.h"
#include "camera/camera.h"
#include "edit/edit_commands.h"
#include "render/texture_library.h"
#include "world/cube_map.h"

namespace cme {

constexpr std::int64_t WINDOW_WIDTH = 1024;
constexpr std::int64_t WINDOW_HEIGHT = 768;
constexpr const char* DEFAULT_MAP_FILE = "Mudhaven.cbm";

struct EditorState {
  CubeMap map;
  StartPosition start;
  Camera camera;
  MouseLook mouse;
  TrigTables trig;
  TextureTable textures;
  FaceClipboard clipboard;
  std::int64_t selectedFace = 0;
  FrameCounter frames;
  PixelPoint windowCentre;
  // The map opened at start-up: the one named on the command line, or the
  // default map.
  std::string mapFile = DEFAULT_MAP_FILE;
  // The map file name last typed for loading or saving.
  std::string typedMapName;
};

// Runs the editor from start-up to the end of the frame loop and gives the
// exit status.
int RunEditor(EditorState& state);

}  // namespace cme
