// The window's text channel over SDL: its text drawn with a system font
// (found through fontconfig), and the waits for a typed line or a key, which
// show the shared panel over the frozen scene.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "platform/font_path_cache.h"
#include "platform/gui/gui_text_channel.h"
#include "platform/sdl/sdl_window_state.h"
#include "platform/terminal.h"
#include "platform/typed_text.h"
#include "platform/window.h"

namespace cme {
namespace {

constexpr int FONT_PIXELS = 18;

struct Channel {
  TTF_Font* font = nullptr;
  bool fontTried = false;
  TTF_Font* overlayFont = nullptr;
  bool overlayFontTried = false;
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

// The file of the first of these font families that fontconfig matches.
std::string LookUpFontFile(std::initializer_list<const char*> families) {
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

// The families as the font cache names them: "DejaVu Sans,sans-serif".
std::string FamiliesKey(std::initializer_list<const char*> families) {
  std::string key;
  for (const char* family : families) {
    if (!key.empty()) key += ',';
    key += family;
  }
  return key;
}

// The font of the first family found: the file kept from an earlier run
// while it is unchanged (no fontconfig set-up at all), else the one
// fontconfig finds now, which is then kept for the next run.
TTF_Font* OpenFont(std::initializer_list<const char*> families) {
  if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
  const std::string cacheFile = FontCacheFile();
  const std::string key = FamiliesKey(families);
  const std::string kept = CachedFontFile(cacheFile, key);
  if (!kept.empty()) {
    if (TTF_Font* font = TTF_OpenFont(kept.c_str(), FONT_PIXELS)) return font;
  }
  const std::string file = LookUpFontFile(families);
  if (file.empty()) return nullptr;
  TTF_Font* font = TTF_OpenFont(file.c_str(), FONT_PIXELS);
  std::string ignored;  // without a cache the next start looks up again
  if (font != nullptr && !cacheFile.empty()) RememberFontFile(cacheFile, key, file, ignored);
  return font;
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

// The frozen scene under the channel's panel, shown at once.
void ShowChannel(const std::string* openLine, const char* hint) {
  const sdl::WindowState& w = sdl::Window();
  if (w.window == nullptr) return;
  gui::DrawChannel(w.pixelWidth, w.pixelHeight, static_cast<int>(CurrentWindowMetrics().textZoom),
                   openLine, hint);
  SDL_GL_SwapWindow(w.window);
}

void FreezeShownScene() {
  const sdl::WindowState& w = sdl::Window();
  gui::FreezeScene(w.pixelWidth, w.pixelHeight, w.framesPresented);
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

}  // namespace

TextEntry gui::ReadChannelLine(const std::string& prompt, std::string& line) {
  FreezeShownScene();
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
      ShowChannel(&open, gui::PROMPT_HINT);
      redraw = false;
    }
    SDL_Event event;
    if (!NextEvent(event, gui::REDRAW_PERIOD_MS)) {
      redraw = true;  // keep the window fresh after exposure
      continue;
    }
    sdl::HandleWindowEvent(event, true);
    if (event.type == SDL_TEXTINPUT) {
      AppendTyped(typed, event.text.text);
      redraw = true;
    } else if (event.type == SDL_KEYDOWN) {
      const SDL_Scancode key = event.key.keysym.scancode;
      if (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER) {
        done = true;
      } else if (key == SDL_SCANCODE_ESCAPE) {
        outcome = TextEntry::Cancelled;
        done = true;
      } else if (key == SDL_SCANCODE_BACKSPACE && EraseTypedCharacter(typed)) {
        redraw = true;
      }
    } else if (event.type == SDL_WINDOWEVENT) {
      redraw = true;
    }
  }
  SDL_StopTextInput();
  gui::EndTypedLine(prompt, typed, outcome);
  line = typed;
  return outcome;
}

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

bool gui::RenderChannelText(const char* text, gui::Rgba colour, gui::TextImage& image) {
  SDL_Surface* rgba = RenderedLine(Font(), text, SDL_Color{colour.r, colour.g, colour.b, colour.a});
  if (rgba == nullptr) return false;
  image.pixels = static_cast<const std::uint8_t*>(rgba->pixels);
  image.width = rgba->w;
  image.height = rgba->h;
  image.pitch = rgba->pitch;
  image.owner = rgba;
  return true;
}

void gui::ReleaseChannelText(gui::TextImage& image) {
  SDL_FreeSurface(static_cast<SDL_Surface*>(image.owner));
  image = gui::TextImage{};
}

int gui::ChannelLineHeight() {
  TTF_Font* font = Font();
  return font ? TTF_FontLineSkip(font) : FONT_PIXELS + 4;
}

void WaitForKey() {
  if (sdl::Window().window == nullptr) return;
  FreezeShownScene();
  bool redraw = true;
  for (;;) {
    if (EndRequestedBySignal() != 0) return;  // the program is to end
    if (redraw) {
      ShowChannel(nullptr, gui::KEY_HINT);
      redraw = false;
    }
    SDL_Event event;
    if (!NextEvent(event, gui::REDRAW_PERIOD_MS)) {
      redraw = true;
      continue;
    }
    sdl::HandleWindowEvent(event, true);
    if (event.type == SDL_KEYDOWN && !event.key.repeat) return;
    if (event.type == SDL_WINDOWEVENT) redraw = true;
  }
}

}  // namespace cme
