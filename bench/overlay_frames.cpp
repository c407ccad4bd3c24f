// A fixed number of frames of the demo map's start view, drawn and
// presented as render_bench's BM_DemoMapStartViewOverlayOnVsOff draws them,
// for instruction counts: under valgrind's callgrind tool a count does not
// move with the machine's load, as times do. The cost of one frame is the
// difference of two runs that draw different numbers of frames (start-up,
// the first frame's text and the ending cancel out):
//
//   cd build/bench/run-files
//   export LP_NUM_THREADS=0
//   xvfb-run -a -s "-screen 0 1024x768x24" valgrind --tool=callgrind
//       --callgrind-out-file=/dev/null ../bench/overlay_frames on 20   (one line)
//
// LP_NUM_THREADS=0 has Mesa's software renderer draw on the calling
// thread. Modes: "off", the scene alone (the overlay hidden); "on", the
// scene under the overlay's box and the overlay, as the editor draws them;
// "over", the whole scene with the overlay drawn over it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/camera.h"
#include "camera/start_placement.h"
#include "edit/edit_commands.h"
#include "platform/window.h"
#include "render/info_overlay.h"
#include "render/scene_renderer.h"
#include "render/texture_library.h"
#include "world/cube_map.h"
#include "world/map_file.h"

int main(int argc, char** argv) {
  const char* mode = argc == 3 ? argv[1] : "";
  const bool off = std::strcmp(mode, "off") == 0, on = std::strcmp(mode, "on") == 0,
             over = std::strcmp(mode, "over") == 0;
  const long frames = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (!(off || on || over) || frames <= 0) {
    std::fprintf(stderr, "usage: overlay_frames off|on|over FRAMES\n");
    return 2;
  }
  std::string error;
  if (!cme::OpenGraphicsWindow(1024, 768, 32, 2, true, error)) {
    std::fprintf(stderr, "no OpenGL window: %s\n", error.c_str());
    return 1;
  }
  cme::ApplyGlDefaults();
  cme::TextureTable textures;
  cme::LoadTextureLibrary(textures);
  cme::CubeMap map;
  cme::StartPosition start;
  if (cme::ReadMapFile("Mudhaven.cbm", map, start) != cme::MapFileStatus::Ok) {
    std::fprintf(stderr, "Mudhaven.cbm not found in the working folder\n");
    return 1;
  }
  cme::Camera camera;
  cme::PutCameraAtStart(camera, start, cme::StartPlacement::PointAndAngles);
  cme::TrigTables tables;
  cme::FillTrigTables(tables);
  const cme::FaceClipboard clipboard;
  const std::string name = "Mudhaven.cbm";
  cme::OverlayCache cache;
  for (long frame = 0; frame < frames; ++frame) {
    if (off) {
      cme::drawScene(map, start, camera, textures);
    } else {
      const cme::OverlayContent content =
          cme::OverlayContentFor(name, false, map, camera, tables, 0, textures, clipboard);
      if (on) {
        cme::DrawSceneUnderInfoOverlay(content, nullptr, map, start, camera, textures, 1024, 768,
                                       cache);
      } else {
        cme::drawScene(map, start, camera, textures);
        cme::DrawInfoOverlay(content, camera, textures, 1024, 768, cache);
      }
    }
    cme::PresentFrame();
  }
  return 0;
}
