#pragma once
// OpenGL 1.2's names for pixels handed over as whole 0xAARRGGBB words or
// as blue, green, red bytes, which an OpenGL 1.1 header (Windows' own)
// lacks. Include after <GL/gl.h>.
#ifndef GL_BGR
#define GL_BGR 0x80E0
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif
