/*
 * Implements the platform functions without a window, clock or console, so tests can script input
 * and inspect what the program did. Everything goes through the one Platform held by State():
 * inputs such as clock readings and typed lines are taken from it, and calls are counted or
 * recorded in it. It outlives a single test, so Reset is needed to keep one test's script from
 * reaching the next.
 */
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text_items.h"

namespace cme {
namespace fake {

Platform& State() {
  static Platform platform;
  return platform;
}

void Reset() {
  State() = Platform{};
  // Key state is reached through Keyboard() and not through Platform, so it is released
  // separately.
  ReleaseAllKeys(Keyboard());
}

}  // namespace fake

bool OpenGraphicsWindow(std::int64_t, std::int64_t, std::int64_t, std::int64_t, bool,
                        std::string&) {
  return true;
}

WindowMetrics CurrentWindowMetrics() { return fake::State().window; }

void ToggleFullScreen() { ++fake::State().fullScreenToggles; }

PointerReading ReadPointer() { return fake::State().pointer; }

void SetPointer(std::int64_t x, std::int64_t y, std::int64_t visibility,
                std::int64_t confinement) {
  fake::State().placements.push_back({x, y, visibility, confinement});
  // The pointer moves as well, so the next ReadPointer reports the position just set.
  fake::State().pointer.x = x;
  fake::State().pointer.y = y;
}

void SetWindowTitle(const std::string& title) { fake::State().titles.push_back(title); }

void PresentFrame() {
  ++fake::State().framesPresented;
  BeginKeyFrame(Keyboard());
}

double ClockSeconds() {
  auto& clock = fake::State().clock;
  if (clock.empty()) {
    ADD_FAILURE() << "the scripted clock has no reading left";
    return 0;
  }
  const double value = clock.front();
  // The last reading stays in the queue and repeats: a script of 1 and 2 yields 1, 2, 2 and so on.
  if (clock.size() > 1) clock.pop_front();
  return value;
}

void WaitForKey() { ++fake::State().keyWaits; }

// Throwing keeps control from returning to the caller, and a test can catch the status.
void EndProgram(int status) { throw fake::ProgramEnded{status}; }

void TextWriteLine(const std::string& text) { fake::State().written.push_back(text); }

void TextClear() { ++fake::State().clears; }

namespace {

// The next scripted line, written to the channel as a prompt and its answer.
bool NextLine(const std::string& prompt, std::string& line) {
  auto& lines = fake::State().typedLines;
  if (lines.empty()) {
    ADD_FAILURE() << "no typed line scripted for prompt: " << prompt;
    return false;
  }
  const fake::TypedLine typed = lines.front();
  lines.pop_front();
  fake::State().written.push_back(prompt + typed.text);
  line = typed.text;
  // A cancelled line is still consumed and recorded with its prompt; only the result tells the
  // callers to leave their output untouched.
  return !typed.cancelled;
}

}  // namespace

std::int64_t RenderTextLine(const char* text, std::uint8_t* pixels, std::int64_t width,
                            std::int64_t height) {
  // A stand-in font: each character a cell of fake::GLYPH_WIDTH pixels, a
  // printable one drawn as a solid block of its cell's left part.
  ++fake::State().textLinesRendered;
  // A call without a usable bitmap is counted but draws nothing and returns zero width.
  if (pixels == nullptr || width <= 0 || height <= 0) return 0;
  std::fill(pixels, pixels + width * height * 4, std::uint8_t{0});
  std::int64_t x = 0;
  for (const char* c = text; c != nullptr && *c != '\0' && x < width; ++c, x += fake::GLYPH_WIDTH) {
    if (*c == ' ') continue;
    for (std::int64_t y = 2; y < std::min<std::int64_t>(height, fake::LINE_HEIGHT - 2); ++y) {
      for (std::int64_t dx = 0; dx < fake::GLYPH_WIDTH - 2 && x + dx < width; ++dx) {
        std::uint8_t* p = pixels + (y * width + x + dx) * 4;
        p[0] = p[1] = p[2] = p[3] = 255;
      }
    }
  }
  // Spaces and unprinted margins count towards the width, which is cut to the bitmap when the text
  // runs past it.
  return std::min(x, width);
}

std::int64_t TextLineHeight() { return fake::LINE_HEIGHT; }

TextEntry TextReadInteger(const std::string& prompt, bool questionMark, std::int64_t& value) {
  std::string line;
  // The question mark becomes part of the prompt, so it also appears in the recorded text.
  if (!NextLine(prompt + (questionMark ? "? " : ""), line)) return TextEntry::Cancelled;
  value = FirstIntegerItem(line);
  return TextEntry::Entered;
}

TextEntry TextReadLine(const std::string& prompt, std::string& item) {
  std::string line;
  if (!NextLine(prompt, line)) return TextEntry::Cancelled;
  item = FirstTextItem(line);
  return TextEntry::Entered;
}

}  // namespace cme
