// A small program that saves one map the way the editor does, for the
// crash-point test (crash_points.py), which records the file-system calls
// it makes and replays every prefix of them.
//   save_driver MAP_FILE SEED [FIRST_TEXTURE]
// writes a 4 x 3 x 4 map whose cells follow from SEED to MAP_FILE with
// SaveCubeMap (a save at F3 and an autosave's recovery file are both
// written so), and exits 0, or 1 with the reason on standard error. With
// FIRST_TEXTURE its faces use only that texture and the two after it (an
// export of it then writes few pictures).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "world/cube_map.h"
#include "world/map_file.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: save_driver MAP_FILE SEED [FIRST_TEXTURE]\n");
    return 2;
  }
  const unsigned seed = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  const bool few = argc == 4;
  const unsigned first = few ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 0;
  cme::CubeMap map;
  if (!cme::ResizeCubeMap(map, 3, 2, 3)) return 1;
  unsigned state = seed * 2654435761u + 1;
  for (cme::CubeCell& cell : map.cells) {
    state = state * 1103515245u + 12345u;
    cell.solid = static_cast<std::uint8_t>((state >> 16) & 1);
    for (cme::FaceParams& face : cell.faces) {
      state = state * 1103515245u + 12345u;
      face.texture = static_cast<std::uint16_t>(few ? first + (state >> 16) % 3 : (state >> 16) % 25);
      face.repeatX = static_cast<std::uint8_t>(1 + (state >> 8) % 4);
      face.repeatY = static_cast<std::uint8_t>(1 + (state >> 4) % 4);
    }
  }
  cme::StartPosition start;
  start.originX = 150 + seed % 100;
  start.originY = 150;
  start.originZ = 250;
  std::string error;
  if (!cme::SaveCubeMap(argv[1], map, start, error)) {
    std::fprintf(stderr, "save_driver: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
