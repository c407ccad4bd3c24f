#pragma once
// Platform services: the graphics window with its OpenGL context, keys,
// pointer, clock, the window's text channel, files and images.
//
// Everything that depends on the window system lives behind this header.
// The program links the SDL implementation; tests link a scripted stand-in
// with the same functions.
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/image.h"
#include "platform/keys.h"

namespace cme {

// Opens a window designed for a client area of width × height pixels, with
// a current, double-buffered OpenGL context (fixed function, depth buffer).
// On an ordinary screen the client area is exactly that size; a screen of
// higher density gets a window of the same physical size, drawn with all
// its pixels, and a screen too small for the window and its frame the
// largest window of the same shape that fits (WindowSizeFor). The user may
// resize, maximise and (ToggleFullScreen) fill the screen with it. Vertical
// sync is asked for where the driver offers it. On failure returns false and
// puts the reason into `error`; the caller must not go on without a window.
bool OpenGraphicsWindow(std::int64_t width, std::int64_t height,
                        std::int64_t bitsPerPixel, std::int64_t pages,
                        bool openGl, std::string& error);

struct PointerReading {
  std::int64_t x = -1;        // client pixels
  std::int64_t y = -1;
  std::int64_t wheel = -1;    // wheel steps since the window opened
  std::int64_t buttons = -1;  // bit 0 left, bit 1 right, bit 2 middle
  std::int64_t confined = -1; // 1 while confined to the client area, else 0
};

// The pointer; all five values −1 while the window is not the active window
// or the pointer is not over its client area.
PointerReading ReadPointer();

// Moves the pointer to client pixel (x, y), clamped to the client area, after
// which it counts as inside. visibility: 0 hides, positive shows, negative
// leaves as is. confinement: 0 releases, positive confines, negative leaves.
void SetPointer(std::int64_t x, std::int64_t y, std::int64_t visibility,
                std::int64_t confinement);

// The window as it is now. `width` × `height`: its client area in window
// units, in which pointer positions are given (ReadPointer, SetPointer);
// `pixelWidth` × `pixelHeight`: its drawable in pixels, which OpenGL draws
// (the viewport); the two differ only where the window system scales windows
// itself. `textZoom`: the whole-number magnification at which text and
// panels drawn in pixels keep their physical size (TextZoomFor), 1 on a
// screen of normal density.
struct WindowMetrics {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pixelWidth = 0;
  std::int64_t pixelHeight = 0;
  std::int64_t textZoom = 1;
};
WindowMetrics CurrentWindowMetrics();

// Switches between the window and desktop full screen (the whole screen at
// its own resolution, no mode change). Leaving full screen brings back the
// window's size and place from before.
void ToggleFullScreen();

// Sets the window's title. Calls that repeat the title shown change nothing.
void SetWindowTitle(const std::string& title);

// Shows the frame just drawn, then gathers the window events of the next
// frame (keys, pointer, window state). A close request is noted and ignored.
void PresentFrame();

// Seconds from a fixed origin (system start), never decreasing.
double ClockSeconds();

// Blocks until a key is pressed in the window. The window stays responsive
// and shows the text channel with a hint that a key is awaited. The key is
// consumed: commands do not see it held. A signal that asks the program to
// end (EndRequestedBySignal) ends the wait as a key would.
void WaitForKey();

// Ends the process with this status, leaving the terminal usable.
[[noreturn]] void EndProgram(int status);

// --- The window's text channel -------------------------------------------
// Prompts, typed answers and messages of the map commands. While a prompt
// or a key wait is active the window shows the channel's recent lines on a
// panel; during normal frames the channel is not shown.

void TextWriteLine(const std::string& text);
void TextClear();

enum class TextEntry { Entered, Cancelled };

// Writes the prompt (followed by "? " when questionMark is set), reads a line
// with echo and editing (Backspace edits, Enter ends, Escape cancels) and
// gives its first item as a whole number. On Cancelled `value` is untouched.
// A signal that asks the program to end cancels the line.
TextEntry TextReadInteger(const std::string& prompt, bool questionMark,
                          std::int64_t& value);
// The same for the first text item of the line.
TextEntry TextReadLine(const std::string& prompt, std::string& item);

// --- Text as pixels --------------------------------------------------------
// Text for overlays that the renderer draws itself, in a plain sans font of
// the text channel's size (found the same way as the channel's own font).

// Draws one line of UTF-8 text into `pixels`: width × height pixels of four
// bytes (red, green, blue, alpha), rows from the top. The box is cleared to
// transparent first; the glyphs are white with their coverage in alpha,
// from the left edge, cut at the right and bottom edges. Gives the width in
// pixels that the text covers (at most `width`); 0 for an empty text or when
// no font could be opened. Meant for text that changed: it may allocate.
std::int64_t RenderTextLine(const char* text, std::uint8_t* pixels, std::int64_t width,
                            std::int64_t height);

// The distance in pixels from one line of that font to the next.
std::int64_t TextLineHeight();

}  // namespace cme
