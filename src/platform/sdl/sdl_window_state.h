#pragma once
// State shared by the SDL implementation of the window services: the window
// itself, the context, and what the window events have told us.
#include <SDL.h>

#include <cstdint>

namespace cme::sdl {

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  // Client area in window units (pointer positions) and the drawable in
  // pixels, as the latest size event left them; never 0 (a minimised
  // window keeps its last size).
  int width = 0;
  int height = 0;
  int pixelWidth = 0;
  int pixelHeight = 0;
  // The screen's density as a multiple of normal density (DensityScale).
  double densityScale = 1.0;
  // What the window was opened for, kept until its frame is known
  // (FitFrameOnce).
  std::int64_t designedWidth = 0;
  std::int64_t designedHeight = 0;
  double pixelsPerUnitAtOpening = 1.0;
  bool framePending = false;
  // The window's size and place before full screen, brought back after it.
  int windowedWidth = 0;
  int windowedHeight = 0;
  int windowedX = 0;
  int windowedY = 0;
  // Pointer position from the latest motion event or placement.
  std::int64_t pointerX = 0;
  std::int64_t pointerY = 0;
  std::int64_t wheel = 0;
  // Frames presented so far; tells a prompt whether the image on screen is
  // still the scene.
  std::uint64_t framesPresented = 0;
};

WindowState& Window();

// Once the window manager has told the frame's size: a window too large
// for the usable area with its frame is made to fit. Called once a frame.
void FitFrameOnce();

// Reads the window's client size and drawable size anew (after a size
// event, a change of full screen).
void MeasureWindow();

// Handles one window event: keys into the keyboard record, pointer motion,
// focus. `channelHasKeyboard` marks keys pressed while a prompt or a key
// wait reads the keyboard, so that commands do not see them.
void HandleWindowEvent(const SDL_Event& event, bool channelHasKeyboard);

}  // namespace cme::sdl
