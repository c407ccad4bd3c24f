// The window services over SDL2: window and OpenGL context, events, keys,
// pointer, clock, presentation and the program's end.
#include <SDL.h>

#include <cstdlib>
#include <ctime>

#include "platform/gui/gui_window.h"
#include "platform/sdl/sdl_window_state.h"
#include "platform/terminal.h"
#include "platform/window.h"
#include "platform/window_layout.h"

namespace cme {

// SDL's scancodes are the USB key numbers of PhysicalKey, so that key events
// go into the keyboard record as they come.
constexpr bool SameKey(SDL_Scancode sdlKey, PhysicalKey key) { return int{sdlKey} == int{key}; }
static_assert(SameKey(SDL_SCANCODE_A, KEY_A) &&
              SameKey(SDL_SCANCODE_Z, KEY_Z) &&
              SameKey(SDL_SCANCODE_1, KEY_1) &&
              SameKey(SDL_SCANCODE_0, KEY_0) &&
              SameKey(SDL_SCANCODE_RETURN, KEY_RETURN) &&
              SameKey(SDL_SCANCODE_MINUS, KEY_MINUS) &&
              SameKey(SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH) &&
              SameKey(SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON) &&
              SameKey(SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK) &&
              SameKey(SDL_SCANCODE_F1, KEY_F1) &&
              SameKey(SDL_SCANCODE_F12, KEY_F12) &&
              SameKey(SDL_SCANCODE_SCROLLLOCK, KEY_SCROLLLOCK) &&
              SameKey(SDL_SCANCODE_INSERT, KEY_INSERT) &&
              SameKey(SDL_SCANCODE_UP, KEY_UP) &&
              SameKey(SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCKCLEAR) &&
              SameKey(SDL_SCANCODE_KP_DIVIDE, KEY_KP_DIVIDE) &&
              SameKey(SDL_SCANCODE_KP_0, KEY_KP_0) &&
              SameKey(SDL_SCANCODE_KP_PERIOD, KEY_KP_PERIOD) &&
              SameKey(SDL_SCANCODE_LCTRL, KEY_LCTRL) &&
              SameKey(SDL_SCANCODE_RGUI, KEY_RGUI));

namespace sdl {

// The key whose letter the active layout prints on this key: SDL's key code
// is the layout's character for a key that types one (lower case for
// letters), so Ctrl+Z is the key marked Z on any Latin layout. A key
// without a Latin letter (a digit, an arrow, a Cyrillic letter) stands for
// its place.
namespace {
int SymbolKeyOf(SDL_Scancode place, SDL_Keycode symbol) {
  const PhysicalKey letter = LetterKey(symbol);
  return letter != KEY_UNKNOWN ? int{letter} : int{place};
}
}  // namespace

WindowState& Window() {
  static WindowState state;
  return state;
}

void MeasureWindow() {
  WindowState& w = Window();
  if (w.window == nullptr) return;
  int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
  SDL_GetWindowSize(w.window, &width, &height);
  SDL_GL_GetDrawableSize(w.window, &pixelWidth, &pixelHeight);
  // A minimised window may report nothing: it keeps its last size.
  if (width > 0 && height > 0) {
    w.width = width;
    w.height = height;
  }
  if (pixelWidth > 0 && pixelHeight > 0) {
    w.pixelWidth = pixelWidth;
    w.pixelHeight = pixelHeight;
  }
}

void HandleWindowEvent(const SDL_Event& event, bool channelHasKeyboard) {
  WindowState& w = Window();
  switch (event.type) {
    case SDL_KEYDOWN:
      // Auto-repeat adds nothing: the key is already down.
      if (!event.key.repeat) {
        NoteKeyDown(Keyboard(), event.key.keysym.scancode,
                    SymbolKeyOf(event.key.keysym.scancode, event.key.keysym.sym),
                    channelHasKeyboard);
      }
      break;
    case SDL_KEYUP:
      NoteKeyUp(Keyboard(), event.key.keysym.scancode);
      break;
    case SDL_MOUSEMOTION:
      w.pointerX = event.motion.x;
      w.pointerY = event.motion.y;
      break;
    case SDL_MOUSEWHEEL:
      w.wheel += event.wheel.y;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys released while another window has the keyboard are never
        // reported to us: forget them all.
        ReleaseAllKeys(Keyboard());
      }
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESIZED ||
          event.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
          event.window.event == SDL_WINDOWEVENT_RESTORED ||
          event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
        MeasureWindow();
      }
      break;
    default:
      // A close request (SDL_QUIT) is ignored: only Escape ends the editor.
      break;
  }
}

}  // namespace sdl

namespace {

bool CreateWindowWithContext(int width, int height, int depthBits,
                             std::string& error) {
  sdl::WindowState& w = sdl::Window();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  // No profile is asked for: the default context keeps the fixed-function
  // pipeline of OpenGL 1.1.
  // Made hidden: it is shown once its size for this screen is known.
  w.window = SDL_CreateWindow("cubemap-editor", SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                                  SDL_WINDOW_ALLOW_HIGHDPI);
  if (w.window == nullptr) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  w.context = SDL_GL_CreateContext(w.window);
  if (w.context == nullptr) {
    error = std::string("cannot create the OpenGL context: ") + SDL_GetError();
    SDL_DestroyWindow(w.window);
    w.window = nullptr;
    return false;
  }
  return true;
}

// The drivers of a desktop window system, whose windows a user can see and
// type into. SDL falls back on drivers that show nothing (offscreen, dummy)
// or need a screen of their own (KMS/DRM) when no window system answers; the
// editor would then run blind, without a keyboard.
bool ShowsDesktopWindow(const char* driver) {
  for (const char* desktop : {"x11", "wayland", "windows", "cocoa"}) {
    if (SDL_strcasecmp(driver, desktop) == 0) return true;
  }
  return false;
}

bool IsSet(const char* variable) {
  const char* value = SDL_getenv(variable);
  return value != nullptr && *value != '\0';
}

// Why a desktop driver could not start; for X11 with the display it tried,
// so that the message says what to set.
std::string DriverFailure(const char* driver) {
  std::string reason = std::string(driver) + ": " + SDL_GetError();
  if (SDL_strcasecmp(driver, "x11") == 0) {
    reason += IsSet("DISPLAY") ? std::string(" (DISPLAY=") + SDL_getenv("DISPLAY") + ")"
                               : std::string(" (DISPLAY is not set)");
  }
  return reason;
}

// Starts SDL's video system on a driver that shows a window. A driver named
// in SDL_VIDEODRIVER is the user's choice and is taken as it is; otherwise
// only the desktop drivers are tried, in SDL's order, so that SDL never
// falls back on one that shows nothing. An X server can refuse a connection
// for a moment (while other clients are closing theirs), so the drivers are
// tried again a few times before the program gives up.
bool StartVideo(std::string& error) {
  constexpr int VIDEO_START_ATTEMPTS = 5;
  constexpr Uint32 VIDEO_START_PAUSE_MS = 100;
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  const bool userChoice = requested != nullptr && *requested != '\0';
  std::string failures;
  for (int attempt = 1; attempt <= VIDEO_START_ATTEMPTS; ++attempt) {
    if (attempt > 1) SDL_Delay(VIDEO_START_PAUSE_MS);
    failures.clear();
    if (userChoice) {
      if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
      failures = std::string(requested) + ": " + SDL_GetError();
      continue;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const char* driver = SDL_GetVideoDriver(i);
      if (driver == nullptr || !ShowsDesktopWindow(driver)) continue;
      if (!failures.empty()) failures += "; ";
      if (SDL_strcasecmp(driver, "wayland") == 0 && !IsSet("WAYLAND_DISPLAY")) {
        // Every Wayland session sets it; without it the library would only
        // print a complaint about XDG_RUNTIME_DIR.
        failures += "wayland: WAYLAND_DISPLAY is not set";
        continue;
      }
      SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
      if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
      failures += DriverFailure(driver);
    }
  }
  if (userChoice) {
    error = "cannot start the video driver named in SDL_VIDEODRIVER: " + failures;
  } else {
    error = "cannot open a window: " +
            (failures.empty() ? std::string("this SDL has no desktop video driver") : failures) +
            ". Drivers without a window (offscreen, dummy, KMS/DRM) are used only when named"
            " in SDL_VIDEODRIVER";
  }
  return false;
}

// The density of the screen the window opens on (its first display), as a
// multiple of normal density; normal where the driver does not know it.
double ScreenDensityScale() {
  float diagonal = 0, horizontal = 0, vertical = 0;
  if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0) return 1.0;
  return DensityScale(horizontal);
}

// The usable area of the screen the window opens on, in window units;
// 0 × 0 where the driver does not say.
SDL_Rect UsableArea() {
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
  return usable;
}

// Gives the window its client size, in the middle of the usable area
// (frame included, where its size is known).
void PlaceWindow(SDL_Window* window, SizeInUnits size, const SDL_Rect& usable, int top,
                 int left, int bottom, int right) {
  SDL_SetWindowSize(window, static_cast<int>(size.width), static_cast<int>(size.height));
  if (usable.w <= 0 || usable.h <= 0) {
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    return;
  }
  const int outerWidth = static_cast<int>(size.width) + left + right;
  const int outerHeight = static_cast<int>(size.height) + top + bottom;
  const int x = usable.x + left + (usable.w > outerWidth ? (usable.w - outerWidth) / 2 : 0);
  const int y = usable.y + top + (usable.h > outerHeight ? (usable.h - outerHeight) / 2 : 0);
  SDL_SetWindowPosition(window, x, y);
}

// Sizes the window for its screen and shows it. The frame is known only
// once the window is shown (the window manager reports it then): a window
// that does not fit with its frame is made smaller and placed again.
void SizeAndShowWindow(std::int64_t designedWidth, std::int64_t designedHeight) {
  sdl::WindowState& w = sdl::Window();
  w.densityScale = ScreenDensityScale();
  int unitsWide = 0, unitsHigh = 0, pixelsWide = 0, pixelsHigh = 0;
  SDL_GetWindowSize(w.window, &unitsWide, &unitsHigh);
  SDL_GL_GetDrawableSize(w.window, &pixelsWide, &pixelsHigh);
  const double perUnit = PixelsPerUnit({unitsWide, unitsHigh}, {pixelsWide, pixelsHigh});
  const SDL_Rect usable = UsableArea();
  const SizeInUnits designed{designedWidth, designedHeight};
  ScreenRoom room{{usable.w, usable.h}, {0, 0}};
  SizeInUnits size = WindowSizeFor(designed, w.densityScale, perUnit, room);
  if (size.width != unitsWide || size.height != unitsHigh) {
    PlaceWindow(w.window, size, usable, 0, 0, 0, 0);
  }
  SDL_SetWindowMinimumSize(w.window, static_cast<int>(MINIMUM_WINDOW_WIDTH),
                           static_cast<int>(MINIMUM_WINDOW_HEIGHT));
  SDL_ShowWindow(w.window);
  w.designedWidth = designedWidth;
  w.designedHeight = designedHeight;
  w.pixelsPerUnitAtOpening = perUnit;
  w.framePending = true;
  sdl::MeasureWindow();
}

}  // namespace

namespace sdl {

// The window manager tells the frame's size some moments after the window
// is shown (none comes without a window manager): until then the frames
// look for it, and once it is known a window that does not fit with it is
// made smaller and placed in the middle of the usable area, once. The frame
// is looked for during the first frames only, so that a window manager
// started later never changes a window the user may have sized.
void FitFrameOnce() {
  constexpr std::uint64_t FRAMES_TO_LOOK = 600;
  WindowState& w = Window();
  if (!w.framePending || w.window == nullptr) return;
  if (w.framesPresented > FRAMES_TO_LOOK) {
    w.framePending = false;
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(w.window, &top, &left, &bottom, &right) != 0 ||
      top + left + bottom + right <= 0) {
    return;
  }
  w.framePending = false;
  if ((SDL_GetWindowFlags(w.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) != 0) return;
  const SDL_Rect usable = UsableArea();
  const ScreenRoom room{{usable.w, usable.h}, {left + right, top + bottom}};
  const SizeInUnits framed = WindowSizeFor({w.designedWidth, w.designedHeight}, w.densityScale,
                                           w.pixelsPerUnitAtOpening, room);
  int width = 0, height = 0;
  SDL_GetWindowSize(w.window, &width, &height);
  if (framed.width < width || framed.height < height) {
    PlaceWindow(w.window, framed, usable, top, left, bottom, right);
    MeasureWindow();
  }
}

}  // namespace sdl

namespace {

}  // namespace

bool OpenGraphicsWindow(std::int64_t width, std::int64_t height,
                        std::int64_t bitsPerPixel, std::int64_t pages,
                        bool openGl, std::string& error) {
  (void)bitsPerPixel;  // the context always has 8 bits per colour channel
  if (!gui::WindowRequestAllowed(width, height, pages, openGl, error)) return false;
  // Ctrl+C in the terminal must still end the program: SDL would turn it into
  // a close request, which the editor ignores.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!StartVideo(error)) return false;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (!CreateWindowWithContext(w, h, 24, error)) {
    std::string second;
    if (!CreateWindowWithContext(w, h, 16, second)) {
      SDL_Quit();
      return false;
    }
  }
  int depth = 0;
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  if (depth <= 0) {
    error = "the OpenGL context has no depth buffer";
    return false;
  }
  // Motion is counted per frame, so frames should follow the display.
  SDL_GL_SetSwapInterval(1);
  SDL_StopTextInput();  // typed text is read only while a prompt waits
  SizeAndShowWindow(width, height);
  sdl::WindowState& state = sdl::Window();
  int px = 0, py = 0;
  SDL_GetMouseState(&px, &py);
  state.pointerX = px;
  state.pointerY = py;
  // Let the window system map the window and report focus before the first
  // frame.
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PollEvent(&event)) sdl::HandleWindowEvent(event, false);
  return true;
}

WindowMetrics CurrentWindowMetrics() {
  const sdl::WindowState& w = sdl::Window();
  WindowMetrics metrics;
  metrics.width = w.width;
  metrics.height = w.height;
  metrics.pixelWidth = w.pixelWidth;
  metrics.pixelHeight = w.pixelHeight;
  metrics.textZoom = TextZoomFor(w.densityScale, PixelsPerUnit({w.width, w.height},
                                                               {w.pixelWidth, w.pixelHeight}));
  return metrics;
}

void ToggleFullScreen() {
  sdl::WindowState& w = sdl::Window();
  if (w.window == nullptr) return;
  const Uint32 flags = SDL_GetWindowFlags(w.window);
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
    SDL_SetWindowFullscreen(w.window, 0);
    // Without a window manager nothing else brings the old size back.
    if (w.windowedWidth > 0 && w.windowedHeight > 0) {
      SDL_SetWindowSize(w.window, w.windowedWidth, w.windowedHeight);
      SDL_SetWindowPosition(w.window, w.windowedX, w.windowedY);
    }
  } else {
    SDL_GetWindowSize(w.window, &w.windowedWidth, &w.windowedHeight);
    SDL_GetWindowPosition(w.window, &w.windowedX, &w.windowedY);
    SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  sdl::MeasureWindow();
}

PointerReading ReadPointer() {
  const sdl::WindowState& w = sdl::Window();
  if (w.window == nullptr || SDL_GetKeyboardFocus() != w.window ||
      SDL_GetMouseFocus() != w.window) {
    return PointerReading{};  // all −1
  }
  const Uint32 b = SDL_GetMouseState(nullptr, nullptr);
  return gui::ReadingInside(w.pointerX, w.pointerY, w.width, w.height, (b & SDL_BUTTON_LMASK) != 0,
                            (b & SDL_BUTTON_RMASK) != 0, (b & SDL_BUTTON_MMASK) != 0, w.wheel,
                            SDL_GetWindowGrab(w.window) != SDL_FALSE);
}

void SetPointer(std::int64_t x, std::int64_t y, std::int64_t visibility,
                std::int64_t confinement) {
  sdl::WindowState& w = sdl::Window();
  if (w.window == nullptr) return;
  const gui::ClientPixel c = gui::ClampToClient(x, y, w.width, w.height);
  // A pointer already at that pixel of the window is not moved again: a
  // warp costs the window system a round trip, and mouse look asks for the
  // centre in every frame in which the pointer rests there. A pointer that
  // is not over the window, or whose place is not known, is always moved.
  const bool alreadyThere = SDL_GetMouseFocus() == w.window && w.pointerX == c.x &&
                            w.pointerY == c.y;
  if (!alreadyThere) SDL_WarpMouseInWindow(w.window, static_cast<int>(c.x), static_cast<int>(c.y));
  w.pointerX = c.x;
  w.pointerY = c.y;
  if (visibility == 0) SDL_ShowCursor(SDL_DISABLE);
  if (visibility > 0) SDL_ShowCursor(SDL_ENABLE);
  if (confinement == 0) SDL_SetWindowGrab(w.window, SDL_FALSE);
  if (confinement > 0) SDL_SetWindowGrab(w.window, SDL_TRUE);
}

void PresentFrame() {
  sdl::WindowState& w = sdl::Window();
  if (w.window != nullptr) SDL_GL_SwapWindow(w.window);
  ++w.framesPresented;
  BeginKeyFrame(Keyboard());
  SDL_Event event;
  while (SDL_PollEvent(&event)) sdl::HandleWindowEvent(event, false);
  sdl::FitFrameOnce();
}

double ClockSeconds() {
  // Monotonic, counted from system start; a period boundary of the frame
  // counter therefore falls where this clock passes a half second.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SetWindowTitle(const std::string& title) {
  sdl::WindowState& w = sdl::Window();
  if (w.window == nullptr) return;
  if (title == SDL_GetWindowTitle(w.window)) return;
  SDL_SetWindowTitle(w.window, title.c_str());
}

void EndProgram(int status) {
  RestoreTerminal();
  sdl::WindowState& w = sdl::Window();
  if (w.context != nullptr) SDL_GL_DeleteContext(w.context);
  if (w.window != nullptr) SDL_DestroyWindow(w.window);
  SDL_Quit();
  std::exit(status);
}

}  // namespace cme
