// The window's text channel: prompts, typed answers and messages of the map
// commands. While a prompt or a key wait holds the program, the window shows
// the last image of the scene, dimmed under a panel with the channel's
// recent lines, drawn with a system font (found through fontconfig).
#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/sdl_window_state.h"
#include "platform/terminal.h"
#include "platform/text_items.h"
#include "platform/window.h"

namespace cme {
namespace {

constexpr std::size_t KEPT_LINES = 64;
constexpr std::size_t SHOWN_LINES = 14;
constexpr std::size_t MAX_TYPED_BYTES = 240;
constexpr int FONT_PIXELS = 18;
constexpr int PANEL_MARGIN = 24;
constexpr int PANEL_PADDING = 14;
const char* const KEY_HINT = "(press a key to continue)";
const char* const PROMPT_HINT = "Enter: accept    Esc: cancel    Backspace: erase";

struct Channel {
  std::deque<std::string> lines;
  TTF_Font* font = nullptr;
  bool fontTried = false;
  TTF_Font* overlayFont = nullptr;
  bool overlayFontTried = false;
  std::vector<std::uint8_t> scene;  // the frozen scene, RGBA rows bottom-up
  bool sceneValid = false;
  std::uint64_t frozenAtFrame = ~std::uint64_t{0};
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

void AddLine(const std::string& text) {
  Channel& c = TheChannel();
  c.lines.push_back(text);
  while (c.lines.size() > KEPT_LINES) c.lines.pop_front();
}

// The file of the first of these font families that fontconfig matches.
std::string FindFontFile(std::initializer_list<const char*> families) {
  std::string path;
  if (!FcInit()) return path;
  for (const char* family : families) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (pattern == nullptr) continue;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) continue;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
    if (!path.empty()) break;
  }
  return path;
}

TTF_Font* OpenFont(std::initializer_list<const char*> families) {
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  const std::string file = FindFontFile(families);
  return file.empty() ? nullptr : TTF_OpenFont(file.c_str(), FONT_PIXELS);
}

// The channel's font: monospace, so that typed text lines up.
TTF_Font* Font() {
  Channel& c = TheChannel();
  if (!c.fontTried) {
    c.fontTried = true;
    c.font = OpenFont({"DejaVu Sans Mono", "monospace", "sans-serif"});
  }
  return c.font;
}

// The overlays' font: a plain sans whose zero has no dot or slash, so that
// numbers read at a glance (and by text recognition in the tests).
TTF_Font* OverlayFont() {
  Channel& c = TheChannel();
  if (!c.overlayFontTried) {
    c.overlayFontTried = true;
    c.overlayFont = OpenFont({"DejaVu Sans", "sans-serif", "monospace"});
  }
  return c.overlayFont;
}

// Keeps the image the user was looking at, so the panel can be drawn over it
// for as long as the program waits. Several prompts in a row keep the image
// taken before the first of them. The image is read from the back buffer:
// Mesa keeps the presented frame there, while its front buffer reads back
// black; a driver that flips buffers holds the frame before, which looks
// the same to the user.
void FreezeScene() {
  Channel& c = TheChannel();
  const sdl::WindowState& w = sdl::Window();
  if (c.frozenAtFrame == w.framesPresented) return;
  c.frozenAtFrame = w.framesPresented;
  const std::size_t bytes = static_cast<std::size_t>(w.width) * w.height * 4;
  c.scene.resize(bytes);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w.width, w.height, GL_RGBA, GL_UNSIGNED_BYTE, c.scene.data());
  glReadBuffer(GL_BACK);
  glPopClientAttrib();
  c.sceneValid = glGetError() == GL_NO_ERROR;
}

// The text in a font as an RGBA surface (bytes red, green, blue, alpha in
// memory), or null for an empty text or without a font.
SDL_Surface* RenderedLine(TTF_Font* font, const char* text, SDL_Color colour) {
  if (font == nullptr || text == nullptr || text[0] == '\0') return nullptr;
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text, colour);
  if (rendered == nullptr) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(rendered);
  return rgba;
}

void DrawTextLine(const std::string& text, int x, int top, SDL_Color colour) {
  SDL_Surface* rgba = RenderedLine(Font(), text.c_str(), colour);
  if (rgba == nullptr) return;
  const sdl::WindowState& w = sdl::Window();
  const int visibleWidth = std::min(rgba->w, w.width - x);
  if (visibleWidth > 0) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelZoom(1.0f, -1.0f);  // surface rows run downward from the top
    glRasterPos2i(x, w.height - top);
    glDrawPixels(visibleWidth, rgba->h, GL_RGBA, GL_UNSIGNED_BYTE, rgba->pixels);
  }
  SDL_FreeSurface(rgba);
}

// Draws the frozen scene, a dark panel and the channel's recent lines; the
// last shown line may be an open prompt with the typed text and a caret.
void ShowChannel(const std::string* openLine, const char* hint) {
  Channel& c = TheChannel();
  const sdl::WindowState& w = sdl::Window();
  if (w.window == nullptr) return;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, w.width, 0, w.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glViewport(0, 0, w.width, w.height);

  glClearColor(0.05f, 0.06f, 0.08f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (c.sceneValid) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelZoom(1.0f, 1.0f);
    glRasterPos2i(0, 0);
    glDrawPixels(w.width, w.height, GL_RGBA, GL_UNSIGNED_BYTE, c.scene.data());
  }

  std::vector<const std::string*> shown;
  const std::size_t historyRoom = SHOWN_LINES - (openLine ? 1 : 0);
  const std::size_t first = c.lines.size() > historyRoom ? c.lines.size() - historyRoom : 0;
  for (std::size_t i = first; i < c.lines.size(); ++i) shown.push_back(&c.lines[i]);

  TTF_Font* font = Font();
  const int lineHeight = font ? TTF_FontLineSkip(font) : FONT_PIXELS + 4;
  const int rows = static_cast<int>(shown.size()) + (openLine ? 1 : 0) + 2;
  const int panelHeight = rows * lineHeight + 2 * PANEL_PADDING;
  const int panelTop = w.height - PANEL_MARGIN - panelHeight;

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The panel: a dark translucent box with a light frame.
  auto panelCorners = [&](GLenum mode) {
    glBegin(mode);
    glVertex2i(PANEL_MARGIN, w.height - panelTop);
    glVertex2i(w.width - PANEL_MARGIN, w.height - panelTop);
    glVertex2i(w.width - PANEL_MARGIN, PANEL_MARGIN);
    glVertex2i(PANEL_MARGIN, PANEL_MARGIN);
    glEnd();
  };
  glColor4f(0.0f, 0.0f, 0.0f, 0.78f);
  panelCorners(GL_QUADS);
  glColor4f(0.55f, 0.75f, 1.0f, 0.9f);
  panelCorners(GL_LINE_LOOP);

  const int x = PANEL_MARGIN + PANEL_PADDING;
  int top = panelTop + PANEL_PADDING;
  for (const std::string* line : shown) {
    DrawTextLine(*line, x, top, SDL_Color{225, 228, 235, 255});
    top += lineHeight;
  }
  if (openLine) {
    DrawTextLine(*openLine + "_", x, top, SDL_Color{255, 230, 120, 255});
    top += lineHeight;
  }
  top += lineHeight;
  DrawTextLine(hint, x, top, SDL_Color{120, 200, 255, 255});

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  SDL_GL_SwapWindow(w.window);
}

// Waits up to `timeoutMs` for the next window event; false when none came.
// It polls in short sleeps instead of using SDL_WaitEventTimeout, whose
// wake-up path sends events to the window through a second connection to the
// X server: an X error on that connection ends the program on the spot, with
// the map unsaved, and one was seen while a key wait was open.
bool NextEvent(SDL_Event& event, Uint32 timeoutMs) {
  const Uint64 start = SDL_GetTicks64();
  for (;;) {
    if (SDL_PollEvent(&event)) return true;
    if (SDL_GetTicks64() - start >= timeoutMs) return false;
    SDL_Delay(5);
  }
}

// Reads one line in the window. Returns Cancelled on Escape, and when a
// signal asks the program to end.
TextEntry ReadLine(const std::string& prompt, std::string& line) {
  FreezeScene();
  std::string typed;
  SDL_StartTextInput();
  TextEntry outcome = TextEntry::Entered;
  bool done = false;
  bool redraw = true;
  while (!done) {
    if (EndRequestedBySignal() != 0) {
      outcome = TextEntry::Cancelled;
      break;
    }
    if (redraw) {
      const std::string open = prompt + typed;
      ShowChannel(&open, PROMPT_HINT);
      redraw = false;
    }
    SDL_Event event;
    if (!NextEvent(event, 250)) {
      redraw = true;  // keep the window fresh after exposure
      continue;
    }
    sdl::HandleWindowEvent(event, true);
    if (event.type == SDL_TEXTINPUT) {
      const std::size_t room = MAX_TYPED_BYTES - std::min(MAX_TYPED_BYTES, typed.size());
      typed.append(event.text.text, std::min(room, SDL_strlen(event.text.text)));
      redraw = true;
    } else if (event.type == SDL_KEYDOWN) {
      const SDL_Scancode key = event.key.keysym.scancode;
      if (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) {
        done = true;
      } else if (key == SDL_SCANCODE_ESCAPE) {
        outcome = TextEntry::Cancelled;
        done = true;
      } else if (key == SDL_SCANCODE_BACKSPACE && !typed.empty()) {
        // Remove one whole UTF-8 character.
        std::size_t cut = typed.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(typed[cut]) & 0xC0) == 0x80) --cut;
        typed.erase(cut);
        redraw = true;
      }
    } else if (event.type == SDL_WINDOWEVENT) {
      redraw = true;
    }
  }
  SDL_StopTextInput();
  AddLine(prompt + typed + (outcome == TextEntry::Cancelled ? "  (cancelled)" : ""));
  line = typed;
  return outcome;
}

}  // namespace

std::int64_t RenderTextLine(const char* text, std::uint8_t* pixels, std::int64_t width,
                            std::int64_t height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return 0;
  std::fill(pixels, pixels + width * height * 4, std::uint8_t{0});
  SDL_Surface* rgba = RenderedLine(OverlayFont(), text, SDL_Color{255, 255, 255, 255});
  if (rgba == nullptr) return 0;
  const std::int64_t covered = std::min<std::int64_t>(rgba->w, width);
  const std::int64_t rows = std::min<std::int64_t>(rgba->h, height);
  const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
  for (std::int64_t y = 0; y < rows; ++y) {
    std::copy(source + y * rgba->pitch, source + y * rgba->pitch + covered * 4,
              pixels + y * width * 4);
  }
  SDL_FreeSurface(rgba);
  return covered;
}

std::int64_t TextLineHeight() {
  TTF_Font* font = OverlayFont();
  return font ? TTF_FontLineSkip(font) : FONT_PIXELS + 4;
}

void TextWriteLine(const std::string& text) { AddLine(text); }

void TextClear() { TheChannel().lines.clear(); }

TextEntry TextReadInteger(const std::string& prompt, bool questionMark,
                          std::int64_t& value) {
  std::string line;
  const TextEntry outcome = ReadLine(prompt + (questionMark ? "? " : ""), line);
  if (outcome == TextEntry::Entered) value = FirstIntegerItem(line);
  return outcome;
}

TextEntry TextReadLine(const std::string& prompt, std::string& item) {
  std::string line;
  const TextEntry outcome = ReadLine(prompt, line);
  if (outcome == TextEntry::Entered) item = FirstTextItem(line);
  return outcome;
}

void WaitForKey() {
  if (sdl::Window().window == nullptr) return;
  FreezeScene();
  bool redraw = true;
  for (;;) {
    if (EndRequestedBySignal() != 0) return;  // the program is to end
    if (redraw) {
      ShowChannel(nullptr, KEY_HINT);
      redraw = false;
    }
    SDL_Event event;
    if (!NextEvent(event, 250)) {
      redraw = true;
      continue;
    }
    sdl::HandleWindowEvent(event, true);
    if (event.type == SDL_KEYDOWN && !event.key.repeat) return;
    if (event.type == SDL_WINDOWEVENT) redraw = true;
  }
}

}  // namespace cme
