#pragma once
// State shared by the Win32 implementation of the window services: the
// window, its device and OpenGL contexts, and what the window messages have
// told us.
#include <cstdint>
#include <string>

#include "platform/window.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace cme::win32gui {

// A line being typed at a prompt: the window procedure edits it in the
// order the messages come.
struct TypedLine {
  std::string typed;
  bool done = false;
  bool cancelled = false;
  bool changed = false;  // the panel must show the line again
};

struct WindowState {
  HWND window = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
  // Client area in pixels (the process is aware of each monitor's density,
  // so window units are pixels), as the latest WM_SIZE left it; never 0 (a
  // minimised window keeps its last size).
  int width = 0;
  int height = 0;
  // The density of the window's monitor as a multiple of normal density
  // (DensityScale).
  double densityScale = 1.0;
  // Full screen: the window's style and placement before it, brought back
  // after it.
  bool fullScreen = false;
  LONG windowedStyle = 0;
  WINDOWPLACEMENT windowedPlacement{};
  // Pointer position from the latest pointer message or placement, in
  // client pixels.
  std::int64_t pointerX = 0;
  std::int64_t pointerY = 0;
  // Where the system's pointer stood on the screen at the latest reading
  // (GetCursorPos, or a placement since), and in which frame: a placement
  // onto that very pixel in the same frame is left out.
  POINT pointerOnScreen{0, 0};
  std::uint64_t pointerOnScreenFrame = 0;
  bool pointerOnScreenKnown = false;
  std::int64_t wheel = 0;
  int wheelRemainder = 0;  // wheel movement short of a whole step
  bool confined = false;   // confinement asked for; applied while active
  bool cursorHidden = false;
  std::string title;
  // Frames presented so far; tells a prompt whether the image on screen is
  // still the scene.
  std::uint64_t framesPresented = 0;
  // While a prompt or a key wait reads the keyboard: keys pressed then are
  // consumed, and the wait learns of them here.
  bool channelHasKeyboard = false;
  TypedLine* typing = nullptr;     // the prompt's line, while one is read
  bool keyPressedInWait = false;   // a key went down during a key wait
  bool exposed = false;            // the window must be drawn again
  char16_t highSurrogate = 0;      // first half of a character in two WM_CHARs
};

WindowState& Window();

// Dispatches every message waiting for this thread (keys, pointer, focus,
// typed characters) to the window procedure.
void PumpMessages();

// Waits up to `timeoutMs` for a message, then pumps what came.
void WaitForMessages(int timeoutMs);

// UTF-8 text as UTF-16 for the system's wide functions.
std::wstring Widen(const std::string& text);

}  // namespace cme::win32gui
