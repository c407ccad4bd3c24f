// The window's text channel over Win32: text drawn with GDI in system fonts
// (a monospace one for the channel, a plain sans for the overlays) into
// device-independent bitmaps, and the waits for a typed line or a key, which
// show the shared panel over the frozen scene.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gui/gui_text_channel.h"
#include "platform/terminal.h"
#include "platform/window.h"
// <windows.h> last, through the layer's own header (see there).
#include "platform/win32/win32_gui_window_state.h"

namespace cme {
namespace {

constexpr int FONT_PIXELS = 18;

// A font and a drawing surface that grows to the widest line drawn so far.
struct GdiText {
  HDC dc = nullptr;
  HFONT font = nullptr;
  bool tried = false;
  int lineHeight = FONT_PIXELS + 4;
  HBITMAP bitmap = nullptr;
  std::uint8_t* bits = nullptr;  // blue, green, red, unused; rows from the top
  int bitmapWidth = 0;
  int bitmapHeight = 0;
  std::vector<std::uint8_t> rgba;  // the last line drawn, as RGBA
};

GdiText& ChannelText() {
  static GdiText text;
  return text;
}

GdiText& OverlayText() {
  static GdiText text;
  return text;
}

// Opens the font on first use. The channel's font is monospace, so that
// typed text lines up; the overlays' a plain sans whose zero has no dot or
// slash, so that numbers read at a glance. Where the named face is missing
// the system's font mapper picks one of the same pitch and family.
bool OpenFont(GdiText& t, const wchar_t* face, DWORD pitchAndFamily) {
  if (t.tried) return t.font != nullptr;
  t.tried = true;
  t.dc = CreateCompatibleDC(nullptr);
  if (t.dc == nullptr) return false;
  t.font = CreateFontW(-FONT_PIXELS, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, pitchAndFamily,
                       face);
  if (t.font == nullptr) return false;
  SelectObject(t.dc, t.font);
  TEXTMETRICW metrics{};
  if (GetTextMetricsW(t.dc, &metrics)) t.lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  return true;
}

bool ChannelFont() {
  return OpenFont(ChannelText(), L"Consolas", FIXED_PITCH | FF_MODERN);
}

bool OverlayFont() {
  return OpenFont(OverlayText(), L"Segoe UI", VARIABLE_PITCH | FF_SWISS);
}

// A drawing surface of at least width × height pixels.
bool EnsureBitmap(GdiText& t, int width, int height) {
  if (t.bitmap != nullptr && t.bitmapWidth >= width && t.bitmapHeight >= height) return true;
  if (t.bitmap != nullptr) DeleteObject(t.bitmap);
  t.bitmap = nullptr;
  t.bits = nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = std::max(width, t.bitmapWidth);
  info.bmiHeader.biHeight = -std::max(height, t.bitmapHeight);  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  t.bitmap = CreateDIBSection(t.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (t.bitmap == nullptr || bits == nullptr) {
    t.bitmapWidth = t.bitmapHeight = 0;
    return false;
  }
  t.bits = static_cast<std::uint8_t*>(bits);
  t.bitmapWidth = static_cast<int>(info.bmiHeader.biWidth);
  t.bitmapHeight = static_cast<int>(-info.bmiHeader.biHeight);
  SelectObject(t.dc, t.bitmap);
  return true;
}

// Draws the text white on black and keeps it in `t.rgba` (width × the
// line height, rows from the top) in this colour, with the glyphs' coverage
// as alpha. False for an empty text or without a font.
bool DrawLine(GdiText& t, const char* text, gui::Rgba colour, int& width, int& height) {
  if (text == nullptr || text[0] == '\0' || t.font == nullptr) return false;
  const std::wstring wide = win32gui::Widen(text);
  if (wide.empty()) return false;
  SIZE extent{};
  if (!GetTextExtentPoint32W(t.dc, wide.c_str(), static_cast<int>(wide.size()), &extent)) {
    return false;
  }
  width = std::max<int>(1, extent.cx);
  height = std::max<int>(1, t.lineHeight);
  if (!EnsureBitmap(t, width, height)) return false;
  GdiFlush();
  std::fill(t.bits, t.bits + static_cast<std::size_t>(t.bitmapWidth) * t.bitmapHeight * 4,
            std::uint8_t{0});
  SetBkMode(t.dc, TRANSPARENT);
  SetTextColor(t.dc, RGB(255, 255, 255));
  TextOutW(t.dc, 0, 0, wide.c_str(), static_cast<int>(wide.size()));
  GdiFlush();
  t.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = t.bits + static_cast<std::size_t>(y) * t.bitmapWidth * 4;
    std::uint8_t* target = t.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, source += 4, target += 4) {
      const int coverage = std::max({source[0], source[1], source[2]});
      target[0] = colour.r;
      target[1] = colour.g;
      target[2] = colour.b;
      target[3] = static_cast<std::uint8_t>(coverage * colour.a / 255);
    }
  }
  return true;
}

// The frozen scene under the channel's panel, shown at once.
void ShowChannel(const std::string* openLine, const char* hint) {
  const win32gui::WindowState& w = win32gui::Window();
  if (w.window == nullptr) return;
  gui::DrawChannel(w.width, w.height, static_cast<int>(CurrentWindowMetrics().textZoom), openLine,
                   hint);
  SwapBuffers(w.dc);
}

void FreezeShownScene() {
  const win32gui::WindowState& w = win32gui::Window();
  gui::FreezeScene(w.width, w.height, w.framesPresented);
}

}  // namespace

TextEntry gui::ReadChannelLine(const std::string& prompt, std::string& line) {
  win32gui::WindowState& w = win32gui::Window();
  win32gui::TypedLine typing;
  TextEntry outcome = TextEntry::Entered;
  if (w.window != nullptr) {
    FreezeShownScene();
    w.typing = &typing;
    w.channelHasKeyboard = true;
    bool redraw = true;
    while (!typing.done) {
      if (EndRequestedBySignal() != 0) {
        typing.cancelled = true;
        break;
      }
      if (redraw || typing.changed || w.exposed) {
        const std::string open = prompt + typing.typed;
        ShowChannel(&open, gui::PROMPT_HINT);
        redraw = typing.changed = w.exposed = false;
      }
      const std::uint64_t before = GetTickCount64();
      win32gui::WaitForMessages(gui::REDRAW_PERIOD_MS);
      // Nothing came for a whole period: keep the window fresh.
      if (GetTickCount64() - before >= static_cast<std::uint64_t>(gui::REDRAW_PERIOD_MS)) {
        redraw = true;
      }
    }
    w.typing = nullptr;
    w.channelHasKeyboard = false;
  } else {
    typing.cancelled = true;  // no window to type in
  }
  if (typing.cancelled) outcome = TextEntry::Cancelled;
  gui::EndTypedLine(prompt, typing.typed, outcome);
  line = typing.typed;
  return outcome;
}

std::int64_t RenderTextLine(const char* text, std::uint8_t* pixels, std::int64_t width,
                            std::int64_t height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return 0;
  std::fill(pixels, pixels + width * height * 4, std::uint8_t{0});
  GdiText& t = OverlayText();
  int lineWidth = 0, lineHeight = 0;
  if (!OverlayFont() || !DrawLine(t, text, gui::Rgba{255, 255, 255, 255}, lineWidth, lineHeight)) {
    return 0;
  }
  const std::int64_t covered = std::min<std::int64_t>(lineWidth, width);
  const std::int64_t rows = std::min<std::int64_t>(lineHeight, height);
  for (std::int64_t y = 0; y < rows; ++y) {
    const std::uint8_t* source = t.rgba.data() + y * lineWidth * 4;
    std::copy(source, source + covered * 4, pixels + y * width * 4);
  }
  return covered;
}

std::int64_t TextLineHeight() {
  OverlayFont();
  return OverlayText().lineHeight;
}

bool gui::RenderChannelText(const char* text, gui::Rgba colour, gui::TextImage& image) {
  GdiText& t = ChannelText();
  int width = 0, height = 0;
  if (!ChannelFont() || !DrawLine(t, text, colour, width, height)) return false;
  image.pixels = t.rgba.data();
  image.width = width;
  image.height = height;
  image.pitch = width * 4;
  image.owner = nullptr;
  return true;
}

void gui::ReleaseChannelText(gui::TextImage& image) { image = gui::TextImage{}; }

int gui::ChannelLineHeight() {
  ChannelFont();
  return ChannelText().lineHeight;
}

void WaitForKey() {
  win32gui::WindowState& w = win32gui::Window();
  if (w.window == nullptr) return;
  FreezeShownScene();
  w.channelHasKeyboard = true;
  w.keyPressedInWait = false;
  bool redraw = true;
  while (!w.keyPressedInWait) {
    if (EndRequestedBySignal() != 0) break;  // the program is to end
    if (redraw || w.exposed) {
      ShowChannel(nullptr, gui::KEY_HINT);
      redraw = w.exposed = false;
    }
    const std::uint64_t before = GetTickCount64();
    win32gui::WaitForMessages(gui::REDRAW_PERIOD_MS);
    if (GetTickCount64() - before >= static_cast<std::uint64_t>(gui::REDRAW_PERIOD_MS)) {
      redraw = true;
    }
  }
  w.channelHasKeyboard = false;
  w.keyPressedInWait = false;
}

}  // namespace cme
