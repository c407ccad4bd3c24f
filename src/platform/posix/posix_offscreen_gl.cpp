// The off-screen context on Linux: Mesa's EGL on its surfaceless platform
// (no window system, no GPU needed: the software renderer serves when there
// is no render node), drawing into a pbuffer. A pbuffer keeps drawing in
// the default framebuffer, so the GL 1.1 renderer needs no framebuffer
// objects. Where the surfaceless platform is missing, the first EGL device
// (EGL_EXT_platform_device) is tried.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/offscreen_gl.h"

namespace cme {
namespace {

struct OffscreenContext {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  std::int64_t width = 0, height = 0;
};

OffscreenContext& Current() {
  static OffscreenContext current;
  return current;
}

bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::string EglErrorText(const char* step) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(step) + " failed (EGL error " + code + ")";
}

// A display that needs no window system: Mesa's surfaceless platform, else
// the first device EGL enumerates.
EGLDisplay HeadlessDisplay(std::string& error) {
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(clientExtensions, "EGL_EXT_platform_base")) {
    error = "the EGL library offers no platform displays (EGL_EXT_platform_base)";
    return EGL_NO_DISPLAY;
  }
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay == nullptr) {
    error = "the EGL library lacks eglGetPlatformDisplayEXT";
    return EGL_NO_DISPLAY;
  }
  if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY) return display;
  }
  if (HasExtension(clientExtensions, "EGL_EXT_platform_device")) {
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(
        eglGetProcAddress("eglQueryDevicesEXT"));
    EGLDeviceEXT device = nullptr;
    EGLint count = 0;
    if (queryDevices != nullptr && queryDevices(1, &device, &count) && count > 0) {
      EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
      if (display != EGL_NO_DISPLAY) return display;
    }
  }
  error = "EGL offers neither Mesa's surfaceless platform nor a device display "
          "(is libegl-mesa0 installed?)";
  return EGL_NO_DISPLAY;
}

bool MakeContext(OffscreenContext& c, std::int64_t width, std::int64_t height,
                 std::string& error) {
  c.display = HeadlessDisplay(error);
  if (c.display == EGL_NO_DISPLAY) return false;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(c.display, &major, &minor)) {
    c.display = EGL_NO_DISPLAY;  // nothing to terminate
    error = EglErrorText("eglInitialize");
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = EglErrorText("eglBindAPI(EGL_OPENGL_API)");
    return false;
  }
  // An alpha channel as the editor's window has one (Mesa's GLX gives it a
  // 32-bit visual): the software renderer rounds colours that a texture
  // modulates (the crosshair) differently on surfaces without alpha, and
  // the pictures are to be the window's pixels.
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                     EGL_ALPHA_SIZE, 8,
                                     EGL_DEPTH_SIZE, 24, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(c.display, configAttributes, &config, 1, &configs) || configs < 1) {
    error = "EGL has no configuration with an OpenGL pbuffer of 8-bit RGBA and a depth buffer";
    return false;
  }
  EGLint maxWidth = 0, maxHeight = 0;
  eglGetConfigAttrib(c.display, config, EGL_MAX_PBUFFER_WIDTH, &maxWidth);
  eglGetConfigAttrib(c.display, config, EGL_MAX_PBUFFER_HEIGHT, &maxHeight);
  if ((maxWidth > 0 && width > maxWidth) || (maxHeight > 0 && height > maxHeight)) {
    error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
            " is larger than the renderer allows (" + std::to_string(maxWidth) + " x " +
            std::to_string(maxHeight) + ")";
    return false;
  }
  const EGLint surfaceAttributes[] = {EGL_WIDTH, static_cast<EGLint>(width), EGL_HEIGHT,
                                      static_cast<EGLint>(height), EGL_NONE};
  c.surface = eglCreatePbufferSurface(c.display, config, surfaceAttributes);
  if (c.surface == EGL_NO_SURFACE) {
    error = EglErrorText("eglCreatePbufferSurface");
    return false;
  }
  // No attributes: a compatibility context, which keeps the fixed-function
  // pipeline.
  c.context = eglCreateContext(c.display, config, EGL_NO_CONTEXT, nullptr);
  if (c.context == EGL_NO_CONTEXT) {
    error = EglErrorText("eglCreateContext");
    return false;
  }
  if (!eglMakeCurrent(c.display, c.surface, c.surface, c.context)) {
    error = EglErrorText("eglMakeCurrent");
    return false;
  }
  c.width = width;
  c.height = height;
  return true;
}

}  // namespace

bool OpenOffscreenGl(std::int64_t width, std::int64_t height, std::string& error) {
  CloseOffscreenGl();
  if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF) {
    error = "a picture must be 1 to 32767 pixels on each side";
    return false;
  }
  OffscreenContext& c = Current();
  if (MakeContext(c, width, height, error)) return true;
  CloseOffscreenGl();
  return false;
}

bool ReadOffscreenPixels(std::vector<std::uint8_t>& rgba, std::string& error) {
  const OffscreenContext& c = Current();
  if (c.context == EGL_NO_CONTEXT) {
    error = "no off-screen context is open";
    return false;
  }
  const auto w = static_cast<std::size_t>(c.width), h = static_cast<std::size_t>(c.height);
  std::vector<std::uint8_t> rows;
  try {
    rows.resize(w * h * 4);
    rgba.resize(w * h * 4);
  } catch (const std::bad_alloc&) {
    error = "not enough memory for the picture";
    return false;
  }
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA,
               GL_UNSIGNED_BYTE, rows.data());
  // OpenGL gives the bottom row first; the surface has no alpha of its own.
  const std::size_t stride = w * 4;
  for (std::size_t y = 0; y < h; ++y) {
    std::memcpy(rgba.data() + y * stride, rows.data() + (h - 1 - y) * stride, stride);
  }
  for (std::size_t p = 3; p < rgba.size(); p += 4) rgba[p] = 255;
  return true;
}

void CloseOffscreenGl() {
  OffscreenContext& c = Current();
  if (c.display != EGL_NO_DISPLAY) {
    eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (c.context != EGL_NO_CONTEXT) eglDestroyContext(c.display, c.context);
    if (c.surface != EGL_NO_SURFACE) eglDestroySurface(c.display, c.surface);
    eglTerminate(c.display);
    // EGL's own record of this thread (its current API and context).
    eglReleaseThread();
  }
  c = OffscreenContext{};
}

}  // namespace cme
