// The reference for the start-up benchmark: a bare program that opens the
// editor's window (1024 x 768, double-buffered OpenGL with a depth buffer)
// with SDL alone, uploads the 25 textures from Textures/ in the working
// folder (SDL's BMP loader), draws the editor's first scene once (the demo
// map from its start point, through the editor's scene renderer, so that
// the driver sees the same drawing), writes "ready" on standard output,
// presents the frame and waits to be ended. It has no terminal panel, no
// overlay text, no history and no autosave.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <string>

#include "render/scene_renderer.h"
#include "render/texture_library.h"
#include "world/map_file.h"

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("cubemap-editor", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 1024, 768,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) return 1;
  SDL_GL_SetSwapInterval(1);
  SDL_PumpEvents();

  GLuint names[25] = {};
  glGenTextures(25, names);
  for (int n = 0; n < 25; ++n) {
    char file[64];
    if (n < 23) {
      std::snprintf(file, sizeof file, "Textures/CAPT%04d.BMP", n);
    } else {
      std::snprintf(file, sizeof file, "Textures/TestPic%d.BMP", n == 23 ? 256 : 500);
    }
    glBindTexture(GL_TEXTURE_2D, names[n]);
    SDL_Surface* picture = SDL_LoadBMP(file);
    if (picture == nullptr) continue;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(picture);
    if (rgba == nullptr) continue;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba->pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    SDL_FreeSurface(rgba);
  }

  cme::TextureTable table;
  for (int n = 0; n < 25; ++n) table.names[static_cast<std::size_t>(n)] = names[n];
  cme::CubeMap map;
  cme::StartPosition start;
  if (cme::ReadMapFile("Mudhaven.cbm", map, start) != cme::MapFileStatus::Ok) return 1;
  cme::Camera camera;
  camera.x = static_cast<float>(start.originX);
  camera.y = static_cast<float>(start.originY);
  camera.z = static_cast<float>(start.originZ);
  camera.pan = static_cast<float>(start.pan);
  camera.tilt = static_cast<float>(start.tilt);
  camera.roll = static_cast<float>(start.roll);
  glViewport(0, 0, 1024, 768);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  cme::ApplyGlDefaults();
  cme::drawScene(map, start, camera, table);
  // Said just before the frame goes to the swap, as the editor's first
  // panel line is written just before its first frame does.
  std::printf("ready\n");
  std::fflush(stdout);
  SDL_GL_SwapWindow(window);
  for (;;) SDL_WaitEvent(nullptr);
}
