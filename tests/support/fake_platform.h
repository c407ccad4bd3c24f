#pragma once
// Scripted stand-in for the window-system layer, linked into the tests in
// place of the SDL implementation. Keys are the real keyboard record
// (set it through Keyboard()); everything else is scripted here.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/window.h"

namespace cme::fake {

// One typed line for the text channel: entered with Enter, or cancelled
// with Escape.
struct TypedLine {
  std::string text;
  bool cancelled = false;
};

struct PointerPlacement {
  std::int64_t x, y, visibility, confinement;
};

// Thrown by EndProgram so that a test can see that the program would end.
struct ProgramEnded {
  int status;
};

struct Platform {
  std::deque<TypedLine> typedLines;   // consumed by TextRead*
  std::vector<std::string> written;   // every channel line, prompts included
  int clears = 0;                     // TextClear calls
  int keyWaits = 0;                   // WaitForKey calls
  PointerReading pointer;             // what ReadPointer gives
  std::vector<PointerPlacement> placements;  // SetPointer calls
  std::deque<double> clock;           // ClockSeconds readings
  int framesPresented = 0;
  std::vector<std::string> titles;    // SetWindowTitle calls
  WindowMetrics window{1024, 768, 1024, 768, 1};  // what CurrentWindowMetrics gives
  int fullScreenToggles = 0;          // ToggleFullScreen calls

  int textLinesRendered = 0;          // RenderTextLine calls
};

// The stand-in font of RenderTextLine: every character takes GLYPH_WIDTH
// pixels; lines are LINE_HEIGHT apart.
constexpr std::int64_t GLYPH_WIDTH = 8;
constexpr std::int64_t LINE_HEIGHT = 16;

// The stand-in's state; Reset() before each test.
Platform& State();
void Reset();

}  // namespace cme::fake
