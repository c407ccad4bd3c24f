#pragma once
// The window's text channel as both window layers share it: the channel's
// lines, the typed line's editing, and the panel drawn with OpenGL over the
// frozen scene while a prompt or a key wait holds the program. Each window
// layer gives the text as pixels in its channel font and runs the wait for
// keys and typed text in its own event loop.
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace cme::gui {

constexpr const char* KEY_HINT = "(press a key to continue)";
constexpr const char* PROMPT_HINT = "Enter: accept    Esc: cancel    Backspace: erase";

// How often a wait redraws the panel when no event came, in milliseconds:
// keeps the window fresh after it was covered.
constexpr int REDRAW_PERIOD_MS = 250;

struct Rgba {
  std::uint8_t r, g, b, a;
};

// One line of text as pixels: four bytes per pixel (red, green, blue,
// alpha), `pitch` bytes from one row to the next, rows from the top.
struct TextImage {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  void* owner = nullptr;  // the window layer's own record of the image
};

// --- Given by each window layer -------------------------------------------

// The text in the channel's monospace font and this colour; false for an
// empty text or without a font. The image stays valid until released.
bool RenderChannelText(const char* text, Rgba colour, TextImage& image);
void ReleaseChannelText(TextImage& image);

// The distance in pixels from one line of the channel's font to the next.
int ChannelLineHeight();

// Reads one line in the window, with echo and editing, showing the panel
// (ShowChannel) with `prompt` and the typed text as its open line. Cancelled
// on Escape and when a signal asks the program to end; the line is written
// to the channel as typed (EndTypedLine).
TextEntry ReadChannelLine(const std::string& prompt, std::string& line);

// --- Shared ------------------------------------------------------------------

// Keeps the image the user was looking at (read from the back buffer of a
// drawable of width × height pixels), so the panel can be drawn over it for as
// long as the program waits. Several prompts in a row keep the image taken
// before the first of them: `framesPresented` tells whether a new frame was
// shown since.
void FreezeScene(int width, int height, std::uint64_t framesPresented);

// Draws the frozen scene (stretched over the drawable when the window has
// been resized since), a dark panel at the bottom of the drawable and the
// channel's recent lines into the back buffer of a drawable of pixelWidth ×
// pixelHeight; the panel and its text are magnified `zoom` times (the
// window's textZoom), so that they keep their physical size on a screen of
// high density, and keep their size in pixels when the window is resized.
// The last shown line may be an open prompt with the typed text and a
// caret. The caller presents the buffer.
void DrawChannel(int pixelWidth, int pixelHeight, int zoom, const std::string* openLine,
                 const char* hint);

// The finished line written to the channel, marked when cancelled.
void EndTypedLine(const std::string& prompt, const std::string& typed, TextEntry outcome);

}  // namespace cme::gui
