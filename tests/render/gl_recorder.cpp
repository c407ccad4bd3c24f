/*
 * Each OpenGL or GLU entry point below turns its arguments into doubles and passes them to Record,
 * which counts the call and, while recording is on, appends it to one list. A test resets the
 * recorder, runs drawing code linked against these definitions, then reads the list, the count or
 * the bound texture. Everything lives in plain globals without a lock, so drawing and reading
 * belong on one thread. No rendering state is modelled apart from the next texture name and the
 * last 2D binding, and those two follow the calls even while recording is off.
 */
#include "gl_recorder.h"

#include <GL/glu.h>

#include <initializer_list>
#include <sstream>

#include "render/gl_names.h"

namespace glrec {
namespace {

std::vector<Call> calls;
bool recording = true;
std::size_t callCount = 0;
// Starts at 1 because OpenGL keeps name 0 for the default texture.
GLuint nextTexture = 1;
GLuint boundTexture = 0;
// Only the pointer is kept, so a string given to SetVersion must live until the next Reset or
// SetVersion.
const char* versionText = "1.1";

// Returns the new entry so that a caller can attach pixels, or null while recording is off, which
// callers must check. The pointer lasts only until the next recorded call, since the vector may
// move, or until Reset. Braced doubles allow no narrowing, which is why the entry points cast
// integers with double(...) but pass floats as they are.
Call* Record(const char* name, std::initializer_list<double> args) {
  ++callCount;
  if (!recording) return nullptr;
  calls.push_back(Call{name, std::vector<double>(args), {}});
  return &calls.back();
}

}  // namespace

// This is the live list: later calls extend it and Reset empties it, so a test comparing two
// frames must copy the first.
const std::vector<Call>& Calls() { return calls; }

void Reset() {
  calls.clear();
  recording = true;
  callCount = 0;
  nextTexture = 1;
  boundTexture = 0;
  versionText = "1.1";
}

void SetVersion(const char* version) { versionText = version; }

// Switching recording off keeps the calls already listed; only Reset drops them.
void SetRecording(bool on) { recording = on; }
std::size_t CallCount() { return callCount; }
GLuint BoundTexture() { return boundTexture; }

// Numbers print with the stream's default six significant digits, so two differing arguments can
// look alike here. Enums appear as decimals: glBegin(GL_QUADS) gives "glBegin 7". Pixels are left
// out.
std::string Describe(const std::vector<Call>& list) {
  std::ostringstream out;
  for (const Call& call : list) {
    out << call.name;
    for (double arg : call.args) out << ' ' << arg;
    out << '\n';
  }
  return out.str();
}

}  // namespace glrec

using glrec::Record;

extern "C" {

// Neither recorded nor counted, so a version query leaves no trace in a compared sequence.
const GLubyte* GLAPIENTRY glGetString(GLenum name) {
  return reinterpret_cast<const GLubyte*>(name == GL_VERSION ? glrec::versionText : "");
}
void GLAPIENTRY glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  Record("glViewport", {double(x), double(y), double(width), double(height)});
}
void GLAPIENTRY glGetIntegerv(GLenum name, GLint* value) {
  Record("glGetIntegerv", {double(name)});
  // Writes one integer whatever the name, so for a query with several values the rest of the
  // caller's array stays as it was.
  if (value != nullptr) *value = 0;  // no limit known: the decoder keeps its own
}
void GLAPIENTRY glEnable(GLenum cap) { Record("glEnable", {double(cap)}); }
void GLAPIENTRY glDisable(GLenum cap) { Record("glDisable", {double(cap)}); }
void GLAPIENTRY glDepthMask(GLboolean flag) { Record("glDepthMask", {double(flag)}); }
void GLAPIENTRY glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  Record("glColorMask", {double(red), double(green), double(blue), double(alpha)});
}
void GLAPIENTRY glClearDepth(GLclampd depth) { Record("glClearDepth", {depth}); }
void GLAPIENTRY glMatrixMode(GLenum mode) { Record("glMatrixMode", {double(mode)}); }
void GLAPIENTRY glLoadIdentity(void) { Record("glLoadIdentity", {}); }
void GLAPIENTRY glClear(GLbitfield mask) { Record("glClear", {double(mask)}); }
void GLAPIENTRY glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  Record("glRotatef", {angle, x, y, z});
}
void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  Record("glTranslatef", {x, y, z});
}
void GLAPIENTRY glBegin(GLenum mode) { Record("glBegin", {double(mode)}); }
void GLAPIENTRY glEnd(void) { Record("glEnd", {}); }
void GLAPIENTRY glTexCoord2f(GLfloat s, GLfloat t) { Record("glTexCoord2f", {s, t}); }
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) { Record("glVertex3f", {x, y, z}); }
void GLAPIENTRY glColor3f(GLfloat r, GLfloat g, GLfloat b) { Record("glColor3f", {r, g, b}); }
// Floats widen to double exactly, so 0.1f is recorded as the double nearest to that float, not as
// 0.1; expected values have to be computed in float too.
void GLAPIENTRY glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  Record("glColor4f", {r, g, b, a});
}
// Names are given out even while recording is off. After a Reset, a request for 2 writes 1 and 2,
// and the next request starts at 3.
void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures) {
  for (GLsizei i = 0; i < n; ++i) textures[i] = glrec::nextTexture++;
  Record("glGenTextures", {double(n)});
}
void GLAPIENTRY glBindTexture(GLenum target, GLuint texture) {
  if (target == GL_TEXTURE_2D) glrec::boundTexture = texture;
  Record("glBindTexture", {double(target), double(texture)});
}
void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const GLvoid* pixels) {
  glrec::Call* call = Record("glTexImage2D", {double(target), double(level),
                                              double(internalFormat), double(width),
                                              double(height), double(border), double(format),
                                              double(type)});
  // The pixels are copied now because the caller may free or reuse its buffer after the call. Null
  // pixels, which only reserve storage, leave the entry's pixels empty.
  if (call && pixels && width > 0 && height > 0) {
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    call->pixels.clear();
    call->pixels.reserve(count * 4);
    if (format == GL_BGRA && type == GL_UNSIGNED_INT_8_8_8_8_REV) {
      const auto* words = static_cast<const std::uint32_t*>(pixels);
      for (std::size_t n = 0; n < count; ++n) {
        // The shifts pick red, green, blue, then alpha out of the word: 0x80102030 becomes 10, 20,
        // 30, 80 in hex. Shifting whole words gives this order on any byte order.
        for (int shift : {16, 8, 0, 24}) {
          call->pixels.push_back(static_cast<std::uint8_t>(words[n] >> shift));
        }
      }
    } else if (format == GL_BGR && type == GL_UNSIGNED_BYTE) {
      // Rows padded to 4 bytes: the unpack alignment the program leaves as
      // it is.
      const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
      const auto* bytes = static_cast<const std::uint8_t*>(pixels);
      // A width of 5 has 15 colour bytes and a stride of 16, so each row skips one padding byte; a
      // width of 4 has 12 and skips none.
      for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
          const std::uint8_t* p = bytes + y * stride + x * 3;
          call->pixels.insert(call->pixels.end(), {p[2], p[1], p[0], 255});
        }
      }
    } else {
      const std::size_t perPixel = format == GL_RGB ? 3 : 4;
      const auto* bytes = static_cast<const std::uint8_t*>(pixels);
      call->pixels.assign(bytes, bytes + count * perPixel);
    }
    // Every fourth byte from index 3 is an alpha only in four-byte pixels. GL_RGB input was stored
    // with three, where index 3 is the second pixel's red, so it is left alone.
    if (internalFormat == GL_RGB && format != GL_RGB) {
      for (std::size_t n = 3; n < call->pixels.size(); n += 4) call->pixels[n] = 255;
    }
  }
}
void GLAPIENTRY glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
  glrec::Call* call = Record("glTexSubImage2D", {double(target), double(level), double(x),
                                                 double(y), double(width), double(height),
                                                 double(format), double(type)});
  // Other formats or types are still listed with their arguments, but with empty pixels.
  if (call && pixels && width > 0 && height > 0 && format == GL_RGBA && type == GL_UNSIGNED_BYTE) {
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    call->pixels.assign(bytes, bytes + static_cast<std::size_t>(width) * height * 4);
  }
}
void GLAPIENTRY glTexParameteri(GLenum target, GLenum pname, GLint param) {
  Record("glTexParameteri", {double(target), double(pname), double(param)});
}
// Textures here hold no image: a read-back finds none.
void GLAPIENTRY glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) {
  Record("glGetTexLevelParameteriv", {double(target), double(level), double(pname)});
  *params = 0;
}
// The destination buffer is never written, so the caller's bytes stay as they were.
void GLAPIENTRY glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid*) {
  Record("glGetTexImage", {double(target), double(level), double(format), double(type)});
}
void GLAPIENTRY glPushClientAttrib(GLbitfield mask) {
  Record("glPushClientAttrib", {double(mask)});
}
void GLAPIENTRY glPopClientAttrib() { Record("glPopClientAttrib", {}); }
// Recorded only: a changed alignment or row length does not alter how the upload functions above
// read pixels.
void GLAPIENTRY glPixelStorei(GLenum pname, GLint param) {
  Record("glPixelStorei", {double(pname), double(param)});
}
void GLAPIENTRY glTexEnvi(GLenum target, GLenum pname, GLint param) {
  Record("glTexEnvi", {double(target), double(pname), double(param)});
}
void GLAPIENTRY glVertex2f(GLfloat x, GLfloat y) { Record("glVertex2f", {x, y}); }
void GLAPIENTRY glLineWidth(GLfloat width) { Record("glLineWidth", {width}); }
void GLAPIENTRY glLineStipple(GLint factor, GLushort pattern) {
  Record("glLineStipple", {double(factor), double(pattern)});
}
void GLAPIENTRY glDepthFunc(GLenum func) { Record("glDepthFunc", {double(func)}); }
void GLAPIENTRY glBlendFunc(GLenum sfactor, GLenum dfactor) {
  Record("glBlendFunc", {double(sfactor), double(dfactor)});
}
void GLAPIENTRY glPushAttrib(GLbitfield mask) { Record("glPushAttrib", {double(mask)}); }
// There is no attribute stack behind this, so BoundTexture still reports the last bind after a
// pop.
void GLAPIENTRY glPopAttrib(void) { Record("glPopAttrib", {}); }
void GLAPIENTRY glPushMatrix(void) { Record("glPushMatrix", {}); }
void GLAPIENTRY glPopMatrix(void) { Record("glPopMatrix", {}); }
void GLAPIENTRY glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top,
                        GLdouble zNear, GLdouble zFar) {
  Record("glOrtho", {left, right, bottom, top, zNear, zFar});
}
void GLAPIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  Record("gluPerspective", {fovy, aspect, zNear, zFar});
}

}  // extern "C"
