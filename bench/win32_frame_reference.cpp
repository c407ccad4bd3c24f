// The Windows frame's reference: a bare Win32 OpenGL program that opens a
// window like the editor's (a 1024 x 768 client area, a double-buffered
// pixel format with a depth buffer, vertical sync asked for where the
// driver offers it), uploads the 25 textures from Textures\ in the working
// folder and then, frame after frame, draws the editor's scene of the demo
// map from its start point (through the editor's own scene renderer, so
// that the driver sees the same drawing) and presents it, taking the
// window's messages between frames. No console panel, no overlay, no
// camera motion, no history, no autosave.
//
// Six numbers on the command line (x y z pan tilt roll) put the camera
// there instead: the editor does not stay at the start point (its first
// frame turns it, as mouse look does with the pointer resting at the
// centre), so bench/frame_cpu_wine.py passes the pose the editor's panel
// shows, and both draw the very same picture.
//
// Once a second it writes the frames of the last second and the frames
// since it started ("FPS:N frames:TOTAL") on standard output, for
// bench/frame_cpu_wine.py. Escape or closing the window ends it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/scene_renderer.h"
#include "render/texture_library.h"
#include "world/map_file.h"

namespace {

constexpr int WIDTH = 1024;
constexpr int HEIGHT = 768;
constexpr DWORD STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
bool ended = false;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE || (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
    ended = true;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HDC OpenWindow() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  windowClass.lpszClassName = L"cubemap-frame-reference";
  if (RegisterClassExW(&windowClass) == 0) return nullptr;
  RECT frame{0, 0, WIDTH, HEIGHT};
  AdjustWindowRect(&frame, STYLE, FALSE);
  const HWND window =
      CreateWindowExW(0, windowClass.lpszClassName, L"frame reference", STYLE | WS_VISIBLE, 0, 0,
                      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                      instance, nullptr);
  if (window == nullptr) return nullptr;
  const HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR wanted{};
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  wanted.iPixelType = PFD_TYPE_RGBA;
  wanted.cColorBits = 24;
  wanted.cAlphaBits = 8;
  wanted.cDepthBits = 24;
  wanted.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &wanted);
  PIXELFORMATDESCRIPTOR chosen{};
  DescribePixelFormat(dc, format, sizeof chosen, &chosen);
  if (format == 0 || !SetPixelFormat(dc, format, &chosen)) return nullptr;
  const HGLRC context = wglCreateContext(dc);
  if (context == nullptr || !wglMakeCurrent(dc, context)) return nullptr;
  using SwapInterval = BOOL(WINAPI*)(int);
  if (const PROC entry = wglGetProcAddress("wglSwapIntervalEXT")) {
    SwapInterval swapInterval;
    std::memcpy(&swapInterval, &entry, sizeof entry);
    swapInterval(1);
  }
  return dc;
}

double Seconds() {
  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  const HDC dc = OpenWindow();
  if (dc == nullptr) {
    std::fprintf(stderr, "cannot open the window with an OpenGL context\n");
    return 1;
  }
  cme::TextureTable table;
  cme::LoadTextureLibrary(table);
  cme::CubeMap map;
  cme::StartPosition start;
  if (cme::ReadMapFile("Mudhaven.cbm", map, start) != cme::MapFileStatus::Ok) {
    std::fprintf(stderr, "cannot read Mudhaven.cbm\n");
    return 1;
  }
  cme::Camera camera;
  camera.x = static_cast<float>(start.originX);
  camera.y = static_cast<float>(start.originY);
  camera.z = static_cast<float>(start.originZ);
  camera.pan = static_cast<float>(start.pan);
  camera.tilt = static_cast<float>(start.tilt);
  camera.roll = static_cast<float>(start.roll);
  if (argc == 7) {
    float* pose[] = {&camera.x, &camera.y, &camera.z, &camera.pan, &camera.tilt, &camera.roll};
    for (int n = 0; n < 6; ++n) *pose[n] = std::strtof(argv[n + 1], nullptr);
  }
  glViewport(0, 0, WIDTH, HEIGHT);
  cme::ApplyGlDefaults();

  long frames = 0, total = 0;
  double second = Seconds();
  while (!ended) {
    cme::drawScene(map, start, camera, table);
    SwapBuffers(dc);
    ++frames;
    ++total;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const double now = Seconds();
    if (now - second >= 1.0) {
      std::printf("FPS:%ld frames:%ld\n", frames, total);
      std::fflush(stdout);
      frames = 0;
      second = now;
    }
  }
  return 0;
}
