#pragma once
// An OpenGL context that draws into memory instead of a window, for making
// pictures of maps without a display (the map tool, thumbnailers). The
// context keeps the fixed-function pipeline of OpenGL 1.1 that the scene
// renderer draws with, and has an RGBA colour buffer of 8 bits a channel and
// a 24-bit depth buffer, as the editor's window has.
#include <cstdint>
#include <string>
#include <vector>

namespace cme {

// Makes a context with a drawing surface of width × height pixels and makes
// it current on this thread. False with the reason in `error` when the
// system cannot give one (no OpenGL library, no software renderer, a size
// beyond what it allows); nothing is left open then.
bool OpenOffscreenGl(std::int64_t width, std::int64_t height, std::string& error);

// Waits until drawing has finished and reads the surface: RGBA bytes with
// alpha 255, top row first (as a picture file stores them), width × height
// × 4 of them.
// False with the reason when no context is open or the bytes cannot be held.
bool ReadOffscreenPixels(std::vector<std::uint8_t>& rgba, std::string& error);

// Releases the context and its surface; a closed context is left as it is.
void CloseOffscreenGl();

}  // namespace cme
