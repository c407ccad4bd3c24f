#pragma once
// State shared by the SDL implementation of the window services: the window
// itself, the context, and what the window events have told us.
#include <SDL.h>

#include <cstdint>

namespace cme::sdl {

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  int width = 0;
  int height = 0;
  // Pointer position from the latest motion event or placement.
  std::int64_t pointerX = 0;
  std::int64_t pointerY = 0;
  std::int64_t wheel = 0;
  // Frames presented so far; tells a prompt whether the image on screen is
  // still the scene.
  std::uint64_t framesPresented = 0;
};

WindowState& Window();

// Handles one window event: keys into the keyboard record, pointer motion,
// focus. `channelHasKeyboard` marks keys pressed while a prompt or a key
// wait reads the keyboard, so that commands do not see them.
void HandleWindowEvent(const SDL_Event& event, bool channelHasKeyboard);

}  // namespace cme::sdl
