#include <GL/gl.h>

#include <cstdio>

#include "app/editor_state.h"
#include "camera/collision.h"
#include "platform/window.h"
#include "status/status_panel.h"

namespace cme {
namespace {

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

  NewMap(state.map, state.start, state.camera);
  writeKeyHelp();
  CentrePointer(state.windowCentre, true);
  return true;
}

// One frame, from the commands to the presented image. False when Escape
// ends the program.
bool RunFrame(EditorState& state) {
  applyCameraInput(state.camera, state.mouse, state.trig, state.windowCentre);
  applyEditCommands(EditTarget{state.map, state.start, state.camera, state.trig,
                               state.clipboard, state.selectedFace});
  integrateCamera(state.camera);
  if (IsKeyHeld(SC_Q) == 0) resolveCollisions(state.camera, state.map);
  dampCamera(state.camera);

  // Until the scene renderer draws the map, a frame is a cleared image.
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  writeLiveValues(state.camera, state.frames.fps, state.mouse);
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
