// The window services over the Win32 API: window and OpenGL context (WGL),
// window messages, keys, pointer, clock, presentation and the program's end.
#include "platform/gui/gui_text_channel.h"
#include "platform/gui/gui_window.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "platform/typed_text.h"
#include "platform/window.h"
#include "platform/window_layout.h"
// <windows.h> last, through the layer's own header (see there).
#include "platform/win32/win32_gui_window_state.h"

#include <cstdlib>
#include <cstring>

namespace cme {
namespace win32gui {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"cubemap-editor";
// A window the user can resize, maximise and minimise.
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;

// What the frame of a window of WINDOW_STYLE adds to its client area.
SIZE FrameSize() {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRect(&frame, WINDOW_STYLE, FALSE);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// Dots per inch of a window's monitor (Windows 10 1607 and later), or of
// the screen as the system gives it; both looked up where they exist, so
// that the program still starts on older systems.
double DotsPerInch(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (window != nullptr && user32 != nullptr) {
    const FARPROC entry = GetProcAddress(user32, "GetDpiForWindow");
    if (entry != nullptr) {
      GetDpiForWindowFunction getDpi;
      static_assert(sizeof getDpi == sizeof entry);
      std::memcpy(&getDpi, &entry, sizeof entry);
      const UINT dpi = getDpi(window);
      if (dpi > 0) return static_cast<double>(dpi);
    }
  }
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 0.0;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return static_cast<double>(dpi);
}

// Asks to draw at each monitor's own density instead of being scaled up
// blurred by the system: per-monitor awareness (version 2 where the system
// has it, Windows 10 1703 and later), else the system's density (Vista and
// later). Looked up where they exist, as above.
void BecomeAwareOfDensity() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return;
  const FARPROC perMonitor = GetProcAddress(user32, "SetProcessDpiAwarenessContext");
  if (perMonitor != nullptr) {
    using SetContextFunction = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    SetContextFunction setContext;
    static_assert(sizeof setContext == sizeof perMonitor);
    std::memcpy(&setContext, &perMonitor, sizeof perMonitor);
    if (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  }
  const FARPROC system = GetProcAddress(user32, "SetProcessDPIAware");
  if (system != nullptr) {
    using SetAwareFunction = BOOL(WINAPI*)();
    SetAwareFunction setAware;
    static_assert(sizeof setAware == sizeof system);
    std::memcpy(&setAware, &system, sizeof system);
    setAware();
  }
}

// The primary monitor's work area (without the taskbar), where the window
// opens.
SIZE WorkArea() {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return SIZE{0, 0};
  return SIZE{area.right - area.left, area.bottom - area.top};
}

// The client area in screen coordinates.
RECT ClientOnScreen(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  ClientToScreen(window, &topLeft);
  ClientToScreen(window, &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

bool IsActive(const WindowState& w) {
  return w.window != nullptr && GetForegroundWindow() == w.window;
}

// The pointer is held inside the client area only while the window is the
// active one, so that it is free again as soon as the user leaves.
void ApplyConfinement(const WindowState& w, bool active) {
  if (w.confined && active) {
    const RECT r = ClientOnScreen(w.window);
    ClipCursor(&r);
  } else {
    ClipCursor(nullptr);
  }
}

// The scan code (set 1) of a key message and its 0xE0 prefix: bits 16..23
// and bit 24 of lParam.
PhysicalKey KeyOfMessage(LPARAM lParam) {
  const auto bits = static_cast<std::uint32_t>(lParam);
  return PhysicalKeyOfScanCode(static_cast<int>((bits >> 16) & 0xFF), ((bits >> 24) & 1) != 0);
}

// The key whose letter the active layout prints on this key: the virtual-key
// code of a letter key is that letter ('A' to 'Z') in every layout, so
// Ctrl+Z is the key marked Z on a German keyboard too. Any other key stands
// for its place.
int SymbolKeyOf(PhysicalKey place, WPARAM virtualKey) {
  const PhysicalKey letter =
      virtualKey >= 'A' && virtualKey <= 'Z' ? LetterKey(static_cast<std::int64_t>(virtualKey))
                                             : KEY_UNKNOWN;
  return letter != KEY_UNKNOWN ? int{letter} : int{place};
}

// Bit 30 of lParam: the key was already down (auto-repeat).
bool IsRepeat(LPARAM lParam) { return ((static_cast<std::uint32_t>(lParam) >> 30) & 1) != 0; }

// A key going down while a prompt reads a line: Enter ends it, Escape
// cancels it, Backspace erases one character. Typed characters come as
// WM_CHAR, in the same order as the keys.
void EditTypedLine(TypedLine& line, PhysicalKey key) {
  if (line.done) return;
  if (key == KEY_RETURN || key == KEY_KP_ENTER) {
    line.done = true;
  } else if (key == KEY_ESCAPE) {
    line.cancelled = true;
    line.done = true;
  } else if (key == KEY_BACKSPACE && EraseTypedCharacter(line.typed)) {
    line.changed = true;
  }
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowState& w = Window();
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Auto-repeat adds nothing: the key is already down.
      if (IsRepeat(lParam)) return 0;
      const PhysicalKey key = KeyOfMessage(lParam);
      if (w.channelHasKeyboard) w.keyPressedInWait = true;  // any key ends a key wait
      if (key == KEY_UNKNOWN) return 0;
      NoteKeyDown(Keyboard(), key, SymbolKeyOf(key, wParam), w.channelHasKeyboard);
      if (w.typing != nullptr) EditTypedLine(*w.typing, key);
      // System keys (Alt, F10) are not passed on: they would open the
      // window menu, and Alt+F4 would ask to close.
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const PhysicalKey key = KeyOfMessage(lParam);
      if (key != KEY_UNKNOWN) NoteKeyUp(Keyboard(), key);
      return 0;
    }
    case WM_CHAR:
      // Typed characters; Enter, Backspace and Escape act through their
      // keys, in the same order.
      if (w.typing != nullptr && !w.typing->done &&
          AppendTypedUtf16(w.typing->typed, w.highSurrogate, static_cast<char16_t>(wParam))) {
        w.typing->changed = true;
      }
      return 0;
    case WM_MOUSEMOVE:
      // Client coordinates, signed 16 bits each.
      w.pointerX = static_cast<std::int16_t>(LOWORD(lParam));
      w.pointerY = static_cast<std::int16_t>(HIWORD(lParam));
      return 0;
    case WM_MOUSEWHEEL: {
      // Whole steps of WHEEL_DELTA; finer wheels add up to them.
      w.wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
      w.wheel += w.wheelRemainder / WHEEL_DELTA;
      w.wheelRemainder %= WHEEL_DELTA;
      return 0;
    }
    case WM_ACTIVATE:
      // The foreground window may not have changed yet: the message says.
      ApplyConfinement(w, LOWORD(wParam) != WA_INACTIVE);
      break;
    case WM_KILLFOCUS:
      // Keys released while another window has the keyboard are never
      // reported to us: forget them all.
      ReleaseAllKeys(Keyboard());
      ClipCursor(nullptr);
      break;
    case WM_MOVE:
      ApplyConfinement(w, IsActive(w));
      break;
    case WM_SIZE:
      // A minimised window keeps its last size.
      if (wParam != SIZE_MINIMIZED && LOWORD(lParam) > 0 && HIWORD(lParam) > 0) {
        w.width = LOWORD(lParam);
        w.height = HIWORD(lParam);
      }
      ApplyConfinement(w, IsActive(w));
      w.exposed = true;  // a waiting prompt draws its panel at the new size
      break;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      const SIZE frame = FrameSize();
      limits->ptMinTrackSize.x = static_cast<LONG>(MINIMUM_WINDOW_WIDTH) + frame.cx;
      limits->ptMinTrackSize.y = static_cast<LONG>(MINIMUM_WINDOW_HEIGHT) + frame.cy;
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another density: the system suggests the
      // window's new place and size, which keeps its physical size.
      w.densityScale = DensityScale(static_cast<double>(HIWORD(wParam)));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      if (suggested != nullptr && !w.fullScreen) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      w.exposed = true;
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // OpenGL covers the whole client area
    case WM_CLOSE:
      return 0;  // the close button does nothing: only Escape ends the editor
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool SetUpPixelFormat(HDC dc, BYTE depthBits, std::string& error) {
  PIXELFORMATDESCRIPTOR wanted{};
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  wanted.iPixelType = PFD_TYPE_RGBA;
  wanted.cColorBits = 24;
  wanted.cAlphaBits = 8;
  wanted.cDepthBits = depthBits;
  wanted.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &wanted);
  if (format == 0) {
    error = "no pixel format with OpenGL, a double buffer and a depth buffer";
    return false;
  }
  PIXELFORMATDESCRIPTOR chosen{};
  DescribePixelFormat(dc, format, sizeof chosen, &chosen);
  if (chosen.cDepthBits == 0 || (chosen.dwFlags & PFD_DOUBLEBUFFER) == 0) {
    error = "the OpenGL pixel format has no depth buffer or no double buffer";
    return false;
  }
  if (!SetPixelFormat(dc, format, &chosen)) {
    error = "cannot set the window's pixel format";
    return false;
  }
  return true;
}

// Vertical sync through WGL_EXT_swap_control, where the driver offers it.
void AskForVerticalSync() {
  using SwapInterval = BOOL(WINAPI*)(int);
  const PROC entry = wglGetProcAddress("wglSwapIntervalEXT");
  if (entry == nullptr) return;
  SwapInterval swapInterval;
  static_assert(sizeof swapInterval == sizeof entry);
  std::memcpy(&swapInterval, &entry, sizeof entry);
  swapInterval(1);
}

// Gives back the context, the device context and the window.
void DestroyWindowAndContext(WindowState& w) {
  if (w.context != nullptr) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(w.context);
  }
  if (w.window != nullptr) {
    if (w.dc != nullptr) ReleaseDC(w.window, w.dc);
    DestroyWindow(w.window);
  }
  w.context = nullptr;
  w.dc = nullptr;
  w.window = nullptr;
}

bool CreateWindowWithContext(int& width, int& height, std::string& error) {
  WindowState& w = Window();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  windowClass.lpszClassName = WINDOW_CLASS;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = "cannot register the window class";
    return false;
  }
  // The size for this screen: the designed size on an ordinary screen, the
  // same physical size on a denser one, smaller when the work area cannot
  // hold it with its frame.
  w.densityScale = DensityScale(DotsPerInch(nullptr));
  const SIZE frameSize = FrameSize();
  const SIZE area = WorkArea();
  const SizeInUnits size = WindowSizeFor(
      {width, height}, w.densityScale, 1.0,
      ScreenRoom{{area.cx, area.cy}, {frameSize.cx, frameSize.cy}});
  width = static_cast<int>(size.width);
  height = static_cast<int>(size.height);
  RECT frame{0, 0, width, height};
  AdjustWindowRect(&frame, WINDOW_STYLE, FALSE);
  const int outerWidth = frame.right - frame.left;
  const int outerHeight = frame.bottom - frame.top;
  RECT workArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  const int x = workArea.left + (workArea.right - workArea.left - outerWidth) / 2;
  const int y = workArea.top + (workArea.bottom - workArea.top - outerHeight) / 2;
  w.window = CreateWindowExW(0, WINDOW_CLASS, L"cubemap-editor", WINDOW_STYLE,
                             x > workArea.left ? x : workArea.left,
                             y > workArea.top ? y : workArea.top, outerWidth, outerHeight,
                             nullptr, nullptr, instance, nullptr);
  if (w.window == nullptr) {
    error = "cannot open the window";
    return false;
  }
  w.title = "cubemap-editor";
  w.dc = GetDC(w.window);
  if (!SetUpPixelFormat(w.dc, 24, error)) {
    std::string second;
    if (!SetUpPixelFormat(w.dc, 16, second)) {
      DestroyWindowAndContext(w);
      return false;
    }
  }
  w.context = wglCreateContext(w.dc);
  if (w.context == nullptr || !wglMakeCurrent(w.dc, w.context)) {
    error = "cannot create the OpenGL context";
    DestroyWindowAndContext(w);
    return false;
  }
  return true;
}

}  // namespace

WindowState& Window() {
  static WindowState state;
  return state;
}

namespace {

// A prompt's line was entered or cancelled, or a key ended a key wait: the
// messages after it belong to the frames that follow.
bool WaitEnded(const WindowState& w) {
  if (!w.channelHasKeyboard) return false;
  return w.typing != nullptr ? w.typing->done : w.keyPressedInWait;
}

}  // namespace

void PumpMessages() {
  MSG message;
  while (!WaitEnded(Window()) && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is never posted by the editor; a stray one changes nothing.
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void WaitForMessages(int timeoutMs) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(timeoutMs), QS_ALLINPUT);
  PumpMessages();
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      length);
  return wide;
}

}  // namespace win32gui

bool OpenGraphicsWindow(std::int64_t width, std::int64_t height,
                        std::int64_t bitsPerPixel, std::int64_t pages,
                        bool openGl, std::string& error) {
  (void)bitsPerPixel;  // the context always has 8 bits per colour channel
  if (!gui::WindowRequestAllowed(width, height, pages, openGl, error)) return false;
  win32gui::BecomeAwareOfDensity();
  int w = static_cast<int>(width);
  int h = static_cast<int>(height);
  if (!win32gui::CreateWindowWithContext(w, h, error)) return false;
  // Motion is counted per frame, so frames should follow the display.
  win32gui::AskForVerticalSync();
  win32gui::WindowState& state = win32gui::Window();
  state.width = w;
  state.height = h;
  POINT pointer{};
  if (GetCursorPos(&pointer) && ScreenToClient(state.window, &pointer)) {
    state.pointerX = pointer.x;
    state.pointerY = pointer.y;
  }
  ShowWindow(state.window, SW_SHOWNORMAL);
  // The frame that AdjustWindowRect predicts is not always the frame the
  // system draws (themes, a window manager under Wine): the client area is
  // measured once shown and the window grown or shrunk by the difference.
  RECT client{};
  if (GetClientRect(state.window, &client) &&
      (client.right - client.left != state.width || client.bottom - client.top != state.height)) {
    RECT outer{};
    GetWindowRect(state.window, &outer);
    SetWindowPos(state.window, nullptr, 0, 0,
                 static_cast<int>((outer.right - outer.left) + (state.width - (client.right - client.left))),
                 static_cast<int>((outer.bottom - outer.top) + (state.height - (client.bottom - client.top))),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The monitor's own density, now that the window is on it.
  state.densityScale = DensityScale(win32gui::DotsPerInch(state.window));
  UpdateWindow(state.window);
  SetForegroundWindow(state.window);
  // Let the window system show the window and give it the keyboard before
  // the first frame.
  win32gui::PumpMessages();
  return true;
}

WindowMetrics CurrentWindowMetrics() {
  const win32gui::WindowState& w = win32gui::Window();
  WindowMetrics metrics;
  metrics.width = metrics.pixelWidth = w.width;
  metrics.height = metrics.pixelHeight = w.height;
  metrics.textZoom = TextZoomFor(w.densityScale, 1.0);
  return metrics;
}

// Desktop full screen: the window loses its frame and covers its monitor;
// leaving it brings back the frame, size and place from before.
void ToggleFullScreen() {
  win32gui::WindowState& w = win32gui::Window();
  if (w.window == nullptr) return;
  if (!w.fullScreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    w.windowedPlacement.length = sizeof w.windowedPlacement;
    if (!GetWindowPlacement(w.window, &w.windowedPlacement) ||
        !GetMonitorInfoW(MonitorFromWindow(w.window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      return;
    }
    w.windowedStyle = GetWindowLongW(w.window, GWL_STYLE);
    SetWindowLongW(w.window, GWL_STYLE, w.windowedStyle & ~static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(w.window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    w.fullScreen = true;
  } else {
    SetWindowLongW(w.window, GWL_STYLE, w.windowedStyle);
    SetWindowPlacement(w.window, &w.windowedPlacement);
    SetWindowPos(w.window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    w.fullScreen = false;
  }
  win32gui::PumpMessages();
}

PointerReading ReadPointer() {
  win32gui::WindowState& w = win32gui::Window();
  if (!win32gui::IsActive(w)) return PointerReading{};  // all −1
  // Over the client area now? Pointer messages stop when it leaves.
  POINT now{};
  if (!GetCursorPos(&now)) return PointerReading{};
  w.pointerOnScreen = now;
  w.pointerOnScreenFrame = w.framesPresented;
  w.pointerOnScreenKnown = true;
  if (!ScreenToClient(w.window, &now) || !gui::InsideClient(now.x, now.y, w.width, w.height)) {
    return PointerReading{};
  }
  // The position the messages and placements have told us, as the frames
  // see it: a placement counts at once, even before the system has moved
  // the pointer on the screen.
  const auto down = [](int button) { return (GetKeyState(button) & 0x8000) != 0; };
  return gui::ReadingInside(w.pointerX, w.pointerY, w.width, w.height, down(VK_LBUTTON),
                            down(VK_RBUTTON), down(VK_MBUTTON), w.wheel, w.confined);
}

void SetPointer(std::int64_t x, std::int64_t y, std::int64_t visibility,
                std::int64_t confinement) {
  win32gui::WindowState& w = win32gui::Window();
  if (w.window == nullptr) return;
  const gui::ClientPixel c = gui::ClampToClient(x, y, w.width, w.height);
  POINT p{static_cast<LONG>(c.x), static_cast<LONG>(c.y)};
  ClientToScreen(w.window, &p);
  // A pointer that this frame's reading found on that very pixel is not
  // moved again: mouse look asks for the centre in every frame in which the
  // pointer rests there, and a placement costs a request to the window
  // system (under Wine a Wine server request and an X pointer warp, whose
  // echo comes back as a pointer message).
  const bool alreadyThere = w.pointerOnScreenKnown &&
                            w.pointerOnScreenFrame == w.framesPresented &&
                            w.pointerOnScreen.x == p.x && w.pointerOnScreen.y == p.y;
  if (!alreadyThere && SetCursorPos(p.x, p.y)) {
    w.pointerOnScreen = p;
    w.pointerOnScreenFrame = w.framesPresented;
    w.pointerOnScreenKnown = true;
  }
  w.pointerX = c.x;
  w.pointerY = c.y;
  // ShowCursor keeps a count: change it once per change of state.
  if (visibility == 0 && !w.cursorHidden) {
    ShowCursor(FALSE);
    w.cursorHidden = true;
  }
  if (visibility > 0 && w.cursorHidden) {
    ShowCursor(TRUE);
    w.cursorHidden = false;
  }
  if (confinement >= 0) {
    w.confined = confinement > 0;
    win32gui::ApplyConfinement(w, win32gui::IsActive(w));
  }
}

void SetWindowTitle(const std::string& title) {
  win32gui::WindowState& w = win32gui::Window();
  if (w.window == nullptr || title == w.title) return;
  w.title = title;
  SetWindowTextW(w.window, win32gui::Widen(title).c_str());
}

void PresentFrame() {
  win32gui::WindowState& w = win32gui::Window();
  if (w.dc != nullptr) SwapBuffers(w.dc);
  ++w.framesPresented;
  BeginKeyFrame(Keyboard());
  win32gui::PumpMessages();
}

double ClockSeconds() {
  // The performance counter runs from system start and never goes back.
  static const double period = [] {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * period;
}

void EndProgram(int status) {
  RestoreTerminal();
  win32gui::WindowState& w = win32gui::Window();
  ClipCursor(nullptr);
  win32gui::DestroyWindowAndContext(w);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace cme
