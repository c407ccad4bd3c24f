#include <GL/gl.h>

#include <cstdio>

#include "app/editor_state.h"
#include "camera/collision.h"
#include "platform/terminal.h"
#include "platform/window.h"
#include "render/scene_renderer.h"
#include "render/texture_library.h"
#include "status/status_panel.h"
#include "world/map_commands.h"

namespace cme {
namespace {

MapDocument Document(EditorState& state) {
  return MapDocument{state.map, state.start, state.camera, state.typedMapName};
}

// Start-up: everything the first frame needs. False when the program must
// end; `status` is then its exit status.
bool StartUp(EditorState& state, int& status) {
  ResizeCubeMap(state.map, DEFAULT_BOUND, DEFAULT_BOUND, DEFAULT_BOUND);
  FillTrigTables(state.trig);
  state.windowCentre = WindowCentre(WINDOW_WIDTH, WINDOW_HEIGHT);

  std::string error;
  if (!OpenGraphicsWindow(WINDOW_WIDTH, WINDOW_HEIGHT, 32, 2, true, error)) {
    std::fprintf(stderr, "cubemap-editor: %s\n", error.c_str());
    status = 1;
    return false;
  }
  glViewport(0, 0, static_cast<GLsizei>(WINDOW_WIDTH), static_cast<GLsizei>(WINDOW_HEIGHT));
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  if (maxTexture > 0) SetImageSizeLimit(static_cast<std::uint32_t>(maxTexture));
  ApplyGlDefaults();
  LoadTextureLibrary(state.textures);

  NewMap(state.map, state.start, state.camera);
  if (!LoadDefaultMap(state.mapFile, Document(state))) {
    status = 0;
    return false;
  }
  writeKeyHelp();
  CentrePointer(state.windowCentre, true);
  return true;
}

// One frame, from the commands to the presented image. False when Escape
// ends the program.
bool RunFrame(EditorState& state) {
  runMapFileCommands(Document(state));
  applyCameraInput(state.camera, state.mouse, state.trig, state.windowCentre);
  applyEditCommands(EditTarget{state.map, state.start, state.camera, state.trig,
                               state.clipboard, state.selectedFace});
  integrateCamera(state.camera);
  if (IsKeyHeld(SC_Q) == 0) resolveCollisions(state.camera, state.map);
  dampCamera(state.camera);

  drawScene(state.map, state.start, state.camera, state.textures);

  if (TerminalResumed()) {
    rewritePanel(state.camera, state.frames.fps, state.mouse);
  } else {
    writeLiveValues(state.camera, state.frames.fps, state.mouse);
  }
  updateFrameCounter(state.frames, ClockSeconds);
  PresentFrame();
  return IsKeyHeld(SC_ESCAPE) == 0;
}

}  // namespace

int RunEditor(EditorState& state) {
  int status = 0;
  if (!StartUp(state, status)) return status;
  while (RunFrame(state)) {
  }
  return 0;
}

}  // namespace cme
