// Draws the program's icon and the icon of its map files as PNG pictures
// with transparency into the folder given as the only argument:
//   cubemap-editor-SIZE.png         a cube of three textured faces
//   application-x-cubemap-SIZE.png  a sheet of paper with that cube on it
// for SIZE 48, 128 and 256. Procedural and deterministic, like the
// textures: every pixel is the average of 8 x 8 samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

struct Colour {
  double r = 0, g = 0, b = 0, a = 0;  // 0..1, not premultiplied
};

struct Point {
  double x, y;
};

// A parallelogram: origin + u · across + v · down for u, v in 0..1.
struct Face {
  Point origin, across, down;
  Colour base;
};

// u and v of a point in the face's own coordinates; false outside it.
bool FaceCoordinates(const Face& face, Point p, double& u, double& v) {
  const double det = face.across.x * face.down.y - face.across.y * face.down.x;
  const double dx = p.x - face.origin.x, dy = p.y - face.origin.y;
  u = (dx * face.down.y - dy * face.down.x) / det;
  v = (face.across.x * dy - face.across.y * dx) / det;
  return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

double Hash01(int a, int b, int seed) {
  std::uint32_t h = static_cast<std::uint32_t>(a) * 73856093u ^ static_cast<std::uint32_t>(b) * 19349663u ^
                    static_cast<std::uint32_t>(seed) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xFFFF) / 65535.0;
}

// A face of 3 x 3 cells, each a little lighter or darker, with dark joints
// between them and a darker rim.
Colour FaceColour(const Face& face, double u, double v, int seed) {
  constexpr int CELLS = 3;
  const int cu = std::min(CELLS - 1, static_cast<int>(u * CELLS));
  const int cv = std::min(CELLS - 1, static_cast<int>(v * CELLS));
  const double shade = 0.88 + 0.24 * Hash01(cu, cv, seed);
  Colour c{face.base.r * shade, face.base.g * shade, face.base.b * shade, 1};
  const double fu = u * CELLS - cu, fv = v * CELLS - cv;
  const double joint = 0.05;
  if (fu < joint || fu > 1 - joint || fv < joint || fv > 1 - joint) {
    c = Colour{c.r * 0.55, c.g * 0.55, c.b * 0.55, 1};
  }
  const double rim = 0.025;
  if (u < rim || u > 1 - rim || v < rim || v > 1 - rim) c = Colour{0.1, 0.1, 0.12, 1};
  return c;
}

// The three faces of a cube seen from above at the corner, centred at
// `centre` with the corner-to-centre distance `radius` (unit picture
// coordinates, y down).
std::vector<Face> Cube(Point centre, double radius) {
  const double w = radius * std::cos(3.14159265358979323846 / 6), h = radius / 2;
  const Point left{centre.x - w, centre.y - h};
  const Point middle = centre;
  return {
      // top: grass
      Face{left, {w, -h}, {w, h}, Colour{0.36, 0.68, 0.24, 1}},
      // left side: brick
      Face{left, {w, h}, {0, radius}, Colour{0.70, 0.33, 0.22, 1}},
      // right side: stone
      Face{middle, {w, -h}, {0, radius}, Colour{0.50, 0.53, 0.58, 1}},
  };
}

Colour CubeSample(const std::vector<Face>& faces, Point p) {
  for (std::size_t n = 0; n < faces.size(); ++n) {
    double u = 0, v = 0;
    if (FaceCoordinates(faces[n], p, u, v)) return FaceColour(faces[n], u, v, static_cast<int>(n) + 7);
  }
  return Colour{};
}

// A sheet of paper with its top right corner folded, and a smaller cube.
Colour DocumentSample(const std::vector<Face>& cube, Point p) {
  const double left = 0.17, right = 0.83, top = 0.05, bottom = 0.95, fold = 0.2;
  const bool inPage = p.x >= left && p.x <= right && p.y >= top && p.y <= bottom &&
                      (p.x - (right - fold)) + (top + fold - p.y) <= fold;
  if (!inPage) return Colour{};
  const Colour onCube = CubeSample(cube, p);
  if (onCube.a > 0) return onCube;
  const double edge = 0.02;
  const bool rim = p.x < left + edge || p.x > right - edge || p.y < top + edge ||
                   p.y > bottom - edge ||
                   (p.x - (right - fold)) + (top + fold - p.y) > fold - edge * 1.4;
  // The folded corner: the triangle below the cut.
  const bool corner = p.x >= right - fold && p.y <= top + fold &&
                      (p.x - (right - fold)) <= (p.y - top);
  if (rim) return Colour{0.35, 0.36, 0.4, 1};
  if (corner) return Colour{0.82, 0.83, 0.86, 1};
  return Colour{0.97, 0.97, 0.95, 1};
}

bool WritePicture(const std::string& path, int size, bool document) {
  const std::vector<Face> bigCube = Cube(Point{0.5, 0.53}, 0.44);
  const std::vector<Face> smallCube = Cube(Point{0.5, 0.6}, 0.25);
  constexpr int SAMPLES = 8;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < SAMPLES; ++sy) {
        for (int sx = 0; sx < SAMPLES; ++sx) {
          const Point p{(x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size};
          const Colour c = document ? DocumentSample(smallCube, p) : CubeSample(bigCube, p);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      const auto byte = [](double v) {
        return static_cast<std::uint8_t>(std::nearbyint(std::clamp(v, 0.0, 1.0) * 255));
      };
      out[0] = a > 0 ? byte(r / a) : 0;
      out[1] = a > 0 ? byte(g / a) : 0;
      out[2] = a > 0 ? byte(b / a) : 0;
      out[3] = byte(a / (SAMPLES * SAMPLES));
    }
  }
  return stbi_write_png(path.c_str(), size, size, 4, rgba.data(), size * 4) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (int size : {48, 128, 256}) {
    std::string suffix("-");  // appended: "-" + std::string draws a false GCC 12 -Wrestrict
    suffix += std::to_string(size);
    suffix += ".png";
    if (!WritePicture(folder + "/cubemap-editor" + suffix, size, false) ||
        !WritePicture(folder + "/application-x-cubemap" + suffix, size, true)) {
      std::fprintf(stderr, "%s: cannot write the icons\n", folder.c_str());
      return 1;
    }
  }
  return 0;
}
