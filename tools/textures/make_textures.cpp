// Draws the editor's 25 textures and writes them as 24-bit BMP files into
// the folder given as the only argument:
//   CAPT0000.BMP .. CAPT0022.BMP  23 materials, 256 x 256, tileable, so that
//                                 faces with repetitions above 1 join up
//   TestPic256.BMP                a 256 x 256 orientation chart
//   TestPic500.BMP                the same chart at 500 x 500 (not a power
//                                 of two)
// Everything is procedural and deterministic: the same files every build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Renders textures pixel by pixel in floating-point colour and turns each finished picture into
// BMP bytes at the end. For a material, main calls its painter for x and y in 0..255; painters
// depend on position alone and combine hashed noise, jittered cells and brick patterns whose
// lattices wrap at the picture's edge. The charts are instead drawn in layers, later shapes
// covering earlier ones. WriteBmp rounds and clamps the channels and reports success to main.
// Painters rely on SIZE being a multiple of their pattern steps (16, 32, 64, 128), so another
// value can open seams.
constexpr int SIZE = 256;
constexpr double PI = 3.14159265358979323846;

// Channels run on a 0..255 scale but may go past it while a painter works; Channel clamps them on
// output.
struct Colour {
  double r, g, b;
};

// Clamping t lets painters pass a raw ramp such as (n - 0.6) * 2: below the threshold it gives
// plain a, far above it plain b.
Colour Mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Scale(Colour c, double f) { return {c.r * f, c.g * f, c.b * f}; }

struct Picture {
  int width = 0, height = 0;
  std::vector<Colour> pixels;  // row 0 at the top
  Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
  // No bounds check: an x past the width lands in the next row, so callers must clip first, as
  // DrawText does.
  Colour& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// --- Tileable noise -------------------------------------------------------

std::uint32_t Hash(int x, int y, int seed) {
  // Unsigned arithmetic makes overflow and negative coordinates well defined, which keeps the
  // result the same on every run.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8da6b343u ^
                    static_cast<std::uint32_t>(y) * 0xd8163841u ^
                    static_cast<std::uint32_t>(seed) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}
// Keeps the low 24 bits and divides by 2^24, so the result can be 0 but never reaches 1.
double Random01(int x, int y, int seed) { return (Hash(x, y, seed) & 0xFFFFFF) / 16777216.0; }

// The second step is needed because % keeps the sign: for v = -1 and period 4, -1 % 4 is -1, then
// -1 + 4 = 3.
int Wrap(int v, int period) { return ((v % period) + period) % period; }

// Value noise over a lattice of `periodX` x `periodY` cells across the
// picture, so that it repeats exactly at the picture's edges. x, y in pixels.
double Noise(double x, double y, int periodX, int periodY, int seed) {
  // Converts pixels to lattice units: with periodX 4 a lattice cell is 64 pixels wide, so x = 250
  // gives u of about 3.9.
  const double u = x * periodX / SIZE, v = y * periodY / SIZE;
  const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  const double fx = u - x0, fy = v - y0;
  // Smoothstep weights have zero slope at both ends, so lattice lines do not show as creases.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto corner = [&](int dx, int dy) {
    // Wrapping the corner index makes the picture tile: with period 4, the corner to the right of
    // cell 3 is corner 0, the same value the left edge starts from.
    return Random01(Wrap(x0 + dx, periodX), Wrap(y0 + dy, periodY), seed);
  };
  const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
  const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
  return top + (bottom - top) * sy;
}
double Noise(double x, double y, int period, int seed) { return Noise(x, y, period, period, seed); }

// Sum of octaves, about 0..1.
double Fractal(double x, double y, int period, int octaves, int seed) {
  double sum = 0, amplitude = 1, total = 0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave doubles the whole-number period, so it still tiles, and takes its own seed so
    // that the layers do not repeat one another.
    sum += Noise(x, y, period << o, seed + o * 101) * amplitude;
    total += amplitude;
    amplitude *= 0.5;
  }
  // Dividing by the summed amplitudes (1 + 0.5 + 0.25 = 1.75 for three octaves) keeps the result
  // within 0..1 for any octave count above zero.
  return sum / total;
}

// Distances to the nearest and second nearest of `cells` x `cells` jittered
// points (tileable), in pixels, and the nearest point's id.
struct Voronoi {
  double nearest, second;
  std::uint32_t id;
};
Voronoi Cells(double x, double y, int cells, int seed) {
  const double size = static_cast<double>(SIZE) / cells;
  const int cx = static_cast<int>(std::floor(x / size)), cy = static_cast<int>(std::floor(y / size));
  Voronoi result{1e9, 1e9, 0};
  // Two cells each way are enough for both distances. Jitter keeps points 0.15 to 0.85 into their
  // cell, so the own point and that of the nearer side neighbour lie within 1.6 cells, while
  // points outside this block are over 2.1 cells away.
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const int gx = cx + dx, gy = cy + dy;
      // Only the hash input is wrapped; the position below uses the unwrapped gx and gy. Wrapping
      // the position too would put a neighbour across the edge a whole picture away and break the
      // seam.
      const int wx = Wrap(gx, cells), wy = Wrap(gy, cells);
      const double px = (gx + 0.15 + 0.7 * Random01(wx, wy, seed)) * size;
      const double py = (gy + 0.15 + 0.7 * Random01(wx, wy, seed + 7)) * size;
      const double d = std::hypot(px - x, py - y);
      if (d < result.nearest) {
        // The old nearest must move down to second before it is overwritten. Callers use second -
        // nearest, which is 0 on the border between two cells and grows inwards, to draw cracks
        // and joints.
        result.second = result.nearest;
        result.nearest = d;
        result.id = Hash(wx, wy, seed + 13);
      } else if (d < result.second) {
        result.second = d;
      }
    }
  }
  return result;
}

// --- Building blocks --------------------------------------------------------

// Position inside a pattern of bricks `w` x `h` whose rows shift by `shift`
// pixels each; gives the distance to the nearest joint and a per-brick id.
struct Brick {
  // Measured from pixel centres, so the smallest value is 0.5; a test for edge < 2.5 takes two
  // pixels on each side of a joint, four in all.
  double edge;  // pixels to the nearest joint
  std::uint32_t id;
};
Brick BrickAt(int x, int y, int w, int h, int shift) {
  const int row = y / h;
  // Shifts add up row by row and wrap at the edge. With 64 x 32 bricks and shift 32, pixel (240,
  // 40) is in row 1: 240 + 32 wraps to 16, so it is 16 pixels into brick 0. To tile, w must divide
  // SIZE, and the shift summed over all rows must be a multiple of w.
  const int bx = Wrap(x + row * shift, SIZE);
  const int column = bx / w;
  const int ix = bx % w, iy = y % h;
  const double edge = std::min({ix + 0.5, w - ix - 0.5, iy + 0.5, h - iy - 0.5});
  return {edge, Hash(Wrap(column, SIZE / w), row, 77)};
}

using Painter = Colour (*)(int x, int y);

Colour BrickWall(int x, int y) {
  const Brick b = BrickAt(x, y, 64, 32, 32);
  const double n = Fractal(x, y, 16, 3, 1);
  if (b.edge < 2.5) return Scale({185, 178, 165}, 0.8 + 0.3 * n);
  const Colour base = Mix({165, 55, 40}, {125, 45, 38}, (b.id & 0xFF) / 255.0);
  return Scale(base, 0.75 + 0.45 * n);
}

Colour StoneBlocks(int x, int y) {
  const Brick b = BrickAt(x, y, 128, 64, 64);
  const double n = Fractal(x, y, 8, 5, 2);
  if (b.edge < 3) return Scale({60, 60, 62}, 0.8 + 0.4 * n);
  // Darkens the outer 8 pixels of each block: the bevel factor climbs with the distance from the
  // joint and stays at 1 from there on.
  const double bevel = std::min(1.0, b.edge / 8.0);
  const double tone = 0.85 + 0.25 * ((b.id & 0xFF) / 255.0);
  return Scale({128, 128, 130}, tone * (0.6 + 0.6 * n) * (0.75 + 0.25 * bevel));
}

Colour WoodPlanks(int x, int y) {
  const int plank = y / 32, iy = y % 32;
  if (iy < 2) return {55, 35, 20};
  // Gives each plank its own slide along the grain, so neighbouring planks differ. The noise
  // wraps, so sliding it does not break the tiling in x.
  const double offset = Random01(plank, 0, 3) * SIZE;
  // The noise bends the sine's rows by up to 8 pixels, which turns straight stripes into wavy
  // grain.
  const double grain = std::sin((iy + 8 * Fractal(x + offset, y, 4, 3, 4)) * 1.4) * 0.5 + 0.5;
  const double n = Fractal(x, y, 32, 2, 5);
  const Colour light{175, 120, 70}, dark{120, 78, 40};
  return Scale(Mix(light, dark, grain * 0.7 + n * 0.3), 0.9 + 0.2 * Random01(plank, 1, 3));
}

Colour Mud(int x, int y) {
  const double n = Fractal(x, y, 4, 5, 6);
  const double puddle = Fractal(x, y, 4, 2, 9);
  Colour c = Mix({105, 78, 50}, {62, 44, 28}, n);
  // The blend starts at zero on the threshold, so puddles have soft rims; at 0.7 it is 0.08 * 6 =
  // 0.48.
  if (puddle > 0.62) c = Mix(c, {45, 35, 28}, (puddle - 0.62) * 6);
  return c;
}

Colour Grass(int x, int y) {
  // Blades: noise stretched along y.
  const double blades = Noise(x, y, 128, 8, 10);
  const double patches = Fractal(x, y, 4, 3, 11);
  const Colour c = Mix({45, 110, 30}, {95, 170, 60}, blades);
  return Scale(c, 0.75 + 0.4 * patches);
}

Colour Water(int x, int y) {
  const double n = Fractal(x, y, 4, 4, 12);
  // The wave phase must advance by whole turns over the picture: 256 / 64 = 4 turns in x and, at
  // half the rate, 2 in y. The noise only bends the crests and tiles by itself.
  const double waves = std::sin((x + y * 0.5) * 2 * PI / 64 + n * 6) * 0.5 + 0.5;
  Colour c = Mix({20, 60, 140}, {45, 105, 190}, waves);
  if (waves > 0.93) c = Mix(c, {170, 210, 240}, (waves - 0.93) * 12);
  return c;
}

Colour SteelPlate(int x, int y) {
  const int ix = x % 128, iy = y % 128;
  // The reverse of the grass proportions: cells 64 pixels wide and 2 tall give horizontal brush
  // marks.
  const double brushed = Noise(x, y, 4, 128, 13);
  Colour c = Scale({170, 178, 190}, 0.9 + 0.15 * brushed);
  if (ix < 2 || iy < 2) return {70, 74, 82};
  if (ix == 2 || iy == 2) return {215, 220, 228};
  // Rivets near each corner of a panel.
  for (int rx : {10, 118}) {
    for (int ry : {10, 118}) {
      const double d = std::hypot(ix - rx, iy - ry);
      // Fades away from the rivet's centre and adds light on its upper left half, shade on the
      // rest, so that it looks raised.
      if (d < 5) return Scale({200, 205, 215}, 1.0 - 0.08 * d + (ix - rx + iy - ry < 0 ? 0.1 : -0.2));
    }
  }
  return c;
}

Colour GlazedTiles(int x, int y) {
  const int ix = x % 64, iy = y % 64;
  // Joints are drawn only on the left and top of each tile; the next tile, or the next copy of the
  // picture, closes the other two sides.
  if (ix < 3 || iy < 3) return {200, 200, 195};
  const double shine = std::max(0.0, 1.0 - std::hypot(ix - 20, iy - 20) / 30.0);
  const double n = Fractal(x, y, 16, 2, 14);
  const double tone = (Hash(x / 64, y / 64, 15) & 0xFF) / 255.0;
  return Mix(Scale(Mix({30, 130, 130}, {45, 150, 145}, tone), 0.9 + 0.15 * n), {200, 240, 235},
             shine * 0.35);
}

Colour Sand(int x, int y) {
  // A ripple every 16 rows gives 16 whole ripples over the height, so top and bottom meet; the
  // noise displaces them by up to 10 pixels.
  const double ripples = std::sin((y + 10 * Fractal(x, y, 4, 2, 16)) * 2 * PI / 16) * 0.5 + 0.5;
  const double grain = Random01(x, y, 17);
  return Scale(Mix({225, 200, 140}, {195, 168, 110}, ripples * 0.6 + grain * 0.4), 1.0);
}

Colour Lava(int x, int y) {
  const Voronoi v = Cells(x, y, 6, 18);
  const double crack = v.second - v.nearest;
  const double n = Fractal(x, y, 8, 3, 19);
  // Brightest where two cells meet and turning orange towards 10 pixels of difference; the noise
  // makes that change uneven.
  if (crack < 10) return Mix({255, 230, 80}, {235, 90, 10}, crack / 10 + n * 0.2);
  return Mix({150, 40, 15}, {215, 85, 20}, n);
}

Colour Ice(int x, int y) {
  const Voronoi v = Cells(x, y, 5, 20);
  const double n = Fractal(x, y, 8, 4, 21);
  Colour c = Mix({175, 220, 240}, {215, 240, 250}, n);
  if (v.second - v.nearest < 2.0) c = {240, 250, 255};
  return c;
}

Colour MossyCobbles(int x, int y) {
  const Voronoi v = Cells(x, y, 8, 22);
  const double n = Fractal(x, y, 16, 3, 23);
  const double moss = Fractal(x, y, 4, 3, 24);
  if (v.second - v.nearest < 4) return Mix({50, 60, 35}, {75, 100, 40}, moss);
  const double dome = std::max(0.0, 1.0 - v.nearest / 24.0);
  Colour stone = Scale({120, 122, 110}, 0.7 + 0.3 * dome + 0.15 * n);
  // No moss up to a noise value of 0.4 and full cover from 0.8; Mix clamps both ends.
  return Mix(stone, {80, 125, 45}, (moss - 0.4) * 2.5);
}

Colour Marble(int x, int y) {
  const double t = Fractal(x, y, 4, 5, 25);
  // The absolute sine touches zero twice per turn, and those zero lines become the veins. The
  // phase makes two whole turns across the picture in x and in y, and the strong noise term makes
  // the veins wander.
  const double vein = std::abs(std::sin((x + y) * 2 * PI / 128 + t * 12));
  Colour c{235, 235, 230};
  if (vein < 0.12) c = Mix({120, 120, 125}, c, vein / 0.12);
  return Scale(c, 0.95 + 0.05 * Random01(x, y, 26));
}

Colour HazardStripes(int x, int y) {
  // x + y is constant along a diagonal, which gives 45 degree stripes, 32 pixels of each colour
  // measured along a row.
  const bool yellow = Wrap(x + y, 64) < 32;
  const double wear = Fractal(x, y, 16, 3, 27);
  Colour c = yellow ? Colour{235, 190, 20} : Colour{30, 30, 30};
  return Mix(c, {110, 105, 95}, (wear - 0.6) * 2.0);
}

Colour SlateRoof(int x, int y) {
  const Brick b = BrickAt(x, y, 32, 32, 16);
  const int iy = y % 32;
  const double n = Fractal(x, y, 16, 3, 28);
  if (b.edge < 1.5) return {25, 27, 35};
  const double tone = 0.85 + 0.3 * ((b.id & 0xFF) / 255.0);
  // Each slate darker toward its lower edge, where the next row overlaps.
  return Scale({62, 68, 85}, tone * (1.1 - iy / 64.0) * (0.85 + 0.3 * n));
}

Colour Amethyst(int x, int y) {
  const Voronoi v = Cells(x, y, 7, 29);
  const double facet = (v.id & 0xFF) / 255.0;
  const double edge = v.second - v.nearest;
  Colour c = Mix({90, 35, 125}, {160, 95, 200}, facet);
  // At the very border the colour is the pale one, and it reaches the facet's own colour at a
  // difference of 2, which softens the line.
  if (edge < 2) c = Mix({225, 190, 245}, c, edge / 2);
  return c;
}

Colour PinkGranite(int x, int y) {
  // Halving the coordinates gives 2 x 2 pixel specks; about 12 in 100 turn dark and a further 10
  // turn light.
  const double r = Random01(x / 2, y / 2, 30);
  const double n = Fractal(x, y, 16, 3, 31);
  Colour c = Mix({205, 140, 140}, {175, 115, 120}, n);
  if (r > 0.88) c = {60, 50, 55};
  else if (r > 0.78) c = {235, 225, 220};
  return c;
}

Colour Asphalt(int x, int y) {
  const double grain = Random01(x, y, 32);
  const double n = Fractal(x, y, 8, 3, 33);
  Colour c = Scale({38, 38, 42}, 0.8 + 0.4 * n);
  if (grain > 0.96) c = {85, 85, 90};
  return c;
}

Colour Carpet(int x, int y) {
  const int ix = Wrap(x, 64) - 32, iy = Wrap(y, 64) - 32;
  const double fibre = Random01(x, y, 34);
  Colour c = Scale({125, 18, 35}, 0.85 + 0.25 * fibre);
  // A golden diamond on every tile of the pattern.
  const int d = std::abs(ix) + std::abs(iy);
  // |ix| + |iy| is constant along a diamond around the tile's middle; accepting two values makes
  // the line two pixels thick.
  if (d == 20 || d == 21) c = Scale({200, 160, 60}, 0.85 + 0.2 * fibre);
  return c;
}

Colour LimeMoss(int x, int y) {
  const double n = Fractal(x, y, 8, 5, 35);
  const double tufts = Random01(x / 2, y / 2, 36);
  return Scale(Mix({130, 185, 40}, {175, 215, 70}, n), 0.85 + 0.25 * tufts);
}

Colour BlueMosaic(int x, int y) {
  const int ix = x % 16, iy = y % 16;
  if (ix < 2 || iy < 2) return {185, 185, 180};
  // Hashing the tile's index, not the pixel, gives the whole tile one tone.
  const double tone = (Hash(x / 16, y / 16, 37) & 0xFF) / 255.0;
  return Mix({20, 30, 95}, {50, 70, 150}, tone);
}

Colour Hedge(int x, int y) {
  const Voronoi v = Cells(x, y, 16, 38);
  const double leaf = std::max(0.0, 1.0 - v.nearest / 12.0);
  const double n = Fractal(x, y, 8, 3, 39);
  if (v.second - v.nearest < 1.2) return {15, 40, 15};
  return Scale(Mix({25, 70, 25}, {55, 120, 45}, leaf * 0.7 + n * 0.3), 1.0);
}

Colour Thatch(int x, int y) {
  // Straws running down, layered in bands.
  const double straw = Noise(x, y, 96, 4, 40);
  const int band = y % 64;
  // The first 4 rows of a band lie in shadow; below them the factor falls from 0.98 to 0.75 at row
  // 63.
  const double shade = band < 4 ? 0.6 : 1.0 - band / 250.0;
  return Scale(Mix({215, 180, 85}, {170, 135, 55}, straw), shade);
}

struct Material {
  const char* name;
  Painter paint;
};

// Index order is the file order: CAPT0000 is the first.
const Material MATERIALS[23] = {
    {"red brick", BrickWall},     {"stone blocks", StoneBlocks}, {"wood planks", WoodPlanks},
    {"mud", Mud},                 {"grass", Grass},              {"water", Water},
    {"steel plate", SteelPlate},  {"glazed tiles", GlazedTiles}, {"sand", Sand},
    {"lava", Lava},               {"ice", Ice},                  {"mossy cobbles", MossyCobbles},
    {"marble", Marble},           {"hazard stripes", HazardStripes}, {"slate roof", SlateRoof},
    {"amethyst", Amethyst},       {"pink granite", PinkGranite}, {"asphalt", Asphalt},
    {"carpet", Carpet},           {"lime moss", LimeMoss},       {"blue mosaic", BlueMosaic},
    {"hedge", Hedge},             {"thatch", Thatch},
};

// --- Orientation chart ------------------------------------------------------

// 5 x 7 glyphs, one string per row, '#' set.
struct Glyph {
  char c;
  // Each string must hold at least five characters, because DrawText reads columns 0 to 4 without
  // checking the length.
  const char* rows[7];
};
// Holds just the characters the charts draw. A chart of another size may need more digits, since
// DrawText leaves a blank for a character that has no glyph here.
const Glyph GLYPHS[] = {
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
};

void DrawText(Picture& p, const std::string& text, int left, int top, int scale, Colour ink) {
  for (std::size_t n = 0; n < text.size(); ++n) {
    for (const Glyph& g : GLYPHS) {
      if (g.c != text[n]) continue;
      for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
          if (g.rows[r][c] != '#') continue;
          for (int dy = 0; dy < scale; ++dy) {
            for (int dx = 0; dx < scale; ++dx) {
              // Six columns per character: five for the glyph and one as a gap, all multiplied by
              // the scale.
              const int x = left + static_cast<int>(n) * 6 * scale + c * scale + dx;
              const int y = top + r * scale + dy;
              // Pixels outside the picture are dropped, so text may run over an edge.
              if (x >= 0 && y >= 0 && x < p.width && y < p.height) p.At(x, y) = ink;
            }
          }
        }
      }
    }
  }
}

int TextWidth(const std::string& text, int scale) {
  // Takes off the gap after the last character so that centring is exact: "UP" at scale 4 is 2 * 6
  // * 4 - 4 = 44 pixels.
  return static_cast<int>(text.size()) * 6 * scale - scale;
}

// Quadrants red (top left), green (top right), blue (bottom left) and
// yellow (bottom right), a grid every eighth of the side, a white arrow
// pointing up with "UP" above it, a black arrow pointing right with
// "RIGHT" beside it, the size written below the centre, and a white top
// edge and a black right edge.
Picture Chart(int size) {
  Picture p(size, size);
  const int half = size / 2;
  const Colour red{220, 40, 40}, green{40, 190, 60}, blue{40, 80, 220}, yellow{235, 215, 40};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Colour c = y < half ? (x < half ? red : green) : (x < half ? blue : yellow);
      // size must be at least 8, or this is 0 and the remainders below divide by zero. For 500 it
      // rounds down to 62, so the last grid line falls at 496, just before the edge.
      const int cell = size / 8;
      if (x % cell == 0 || y % cell == 0) c = Scale(c, 0.6);
      p.At(x, y) = c;
    }
  }
  const int scale = std::max(2, size / 64);
  const Colour white{255, 255, 255}, black{0, 0, 0};
  // Arrow up from the centre.
  const int shaft = std::max(2, size / 64);
  const int headLength = size / 8;
  const int tip = size / 4;
  for (int y = tip; y <= half; ++y) {
    // The head widens by 3/4 pixel a row from a point at the tip, then drops to the shaft. At 256
    // the tip is row 64, the half-width reaches 23 at row 95, and the shaft is 9 pixels wide.
    const int width = y < tip + headLength ? (y - tip) * 3 / 4 : shaft;
    for (int x = half - width; x <= half + width; ++x) p.At(x, y) = white;
  }
  const std::string up = "UP";
  // Nine scaled rows above the tip: seven for the glyph and two left as space.
  DrawText(p, up, half - TextWidth(up, scale) / 2, tip - 9 * scale, scale, white);
  // Arrow right from the centre.
  const int right = size * 3 / 4;
  // Drawn after the white arrow, so black wins where the two overlap at the centre.
  for (int x = half; x <= right; ++x) {
    const int width = x > right - headLength ? (right - x) * 3 / 4 : shaft;
    for (int y = half - width; y <= half + width; ++y) p.At(x, y) = black;
  }
  const std::string rightText = "RIGHT";
  DrawText(p, rightText, right - TextWidth(rightText, scale), half + headLength, scale, black);
  const std::string number = std::to_string(size);
  // Centred across the left half of the picture, so the white digits stand on the blue quadrant.
  DrawText(p, number, half / 2 - TextWidth(number, scale) / 2, half + size / 4, scale, white);
  // Edge markers.
  const int edge = std::max(3, size / 64);
  for (int y = 0; y < edge; ++y) {
    for (int x = 0; x < size; ++x) p.At(x, y) = white;
  }
  // Comes after the top edge, so the top right corner is black.
  for (int y = 0; y < size; ++y) {
    for (int x = size - edge; x < size; ++x) p.At(x, y) = black;
  }
  return p;
}

// --- Output -----------------------------------------------------------------

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Low byte first, as BMP requires, whatever the byte order of the machine; Put32 builds on this,
  // so 0x12345678 is stored as 78 56 34 12.
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
std::uint8_t Channel(double v) {
  // Clamps before narrowing, because a value such as 260 would otherwise wrap round to 4.
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// A 24-bit uncompressed BMP, rows bottom first, each padded to 4 bytes.
bool WriteBmp(const std::string& path, const Picture& p) {
  // Rounds the row length up to a multiple of 4: 5 pixels are 15 bytes and give 16. Rows of 256
  // and 500 pixels come out even and need no padding.
  const std::uint32_t stride = (static_cast<std::uint32_t>(p.width) * 3 + 3) & ~3u;
  const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(p.height);
  std::vector<std::uint8_t> out = {'B', 'M'};
  // The 54 bytes are the 14-byte file header and the 40-byte info header. The calls that follow
  // must keep their order and widths, since readers find the fields by position.
  Put32(out, 54 + pixelBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(p.width));
  Put32(out, static_cast<std::uint32_t>(p.height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, pixelBytes);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // A positive height in the header means bottom row first, while the picture keeps row 0 at the
  // top, hence the downward loop.
  for (int y = p.height - 1; y >= 0; --y) {
    const std::size_t rowStart = out.size();
    for (int x = 0; x < p.width; ++x) {
      const Colour& c = p.pixels[static_cast<std::size_t>(y) * p.width + x];
      // BMP stores blue first.
      out.push_back(Channel(c.b));
      out.push_back(Channel(c.g));
      out.push_back(Channel(c.r));
    }
    // Pads with zeros up to the stride, so the rows add up to the pixelBytes already written in
    // the header.
    out.resize(rowStart + stride, 0);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // fclose runs first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  // The count must match the length of MATERIALS, and n becomes the number in the file name.
  for (int n = 0; n < 23; ++n) {
    Picture p(SIZE, SIZE);
    for (int y = 0; y < SIZE; ++y) {
      for (int x = 0; x < SIZE; ++x) p.At(x, y) = MATERIALS[n].paint(x, y);
    }
    char name[32];
    std::snprintf(name, sizeof name, "/CAPT%04d.BMP", n);
    // The call stands before && ok so that the remaining files are still written after one fails;
    // the other order would skip them.
    ok = WriteBmp(folder + name, p) && ok;
  }
  ok = WriteBmp(folder + "/TestPic256.BMP", Chart(256)) && ok;
  ok = WriteBmp(folder + "/TestPic500.BMP", Chart(500)) && ok;
  if (!ok) {
    std::fprintf(stderr, "cannot write the textures into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
