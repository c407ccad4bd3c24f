#pragma once
// A stand-in for libGL and libGLU in the renderer's tests: every OpenGL 1.1
// and GLU entry point the renderer calls is defined here and records its
// name and arguments, so that a test can compare the calls with the
// expected sequence. glGenTextures hands out 1, 2, 3, ...
#include <GL/gl.h>
#include <GL/glu.h>

// Linux's headers name the entry points' calling convention GLAPIENTRY,
// Windows' ones APIENTRY.
#ifndef GLAPIENTRY
#define GLAPIENTRY APIENTRY
#endif

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glrec {

struct Call {
  std::string name;           // "glVertex3f"
  std::vector<double> args;   // every argument in order, as numbers
  // glTexImage2D: the bytes handed over, as red, green, blue and alpha
  // bytes whatever the form they came in (GL_BGRA words and GL_BGR bytes
  // are taken apart); alpha is 255 for a texture made GL_RGB, which keeps
  // none. glTexSubImage2D: its GL_RGBA bytes.
  std::vector<std::uint8_t> pixels;
};

// The calls since the last Reset.
const std::vector<Call>& Calls();

// Forgets the calls, restarts texture names at 1, turns recording on and
// makes glGetString(GL_VERSION) answer "1.1" again.
void Reset();

// What glGetString(GL_VERSION) answers until the next Reset.
void SetVersion(const char* version);

// With recording off, calls are only counted (CallCount keeps growing), and
// the recorder allocates nothing.
void SetRecording(bool on);
std::size_t CallCount();

// The texture name last bound to GL_TEXTURE_2D (0 at Reset).
GLuint BoundTexture();

// The calls as text, one per line ("glVertex3f 100 0 0"), for messages.
std::string Describe(const std::vector<Call>& calls);

}  // namespace glrec
