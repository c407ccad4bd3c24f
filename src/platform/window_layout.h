#pragma once
// The window's size rules, shared by every window layer: how large the
// window opens on a screen of any density and size, the OpenGL viewport of
// a drawable, and the magnification of text drawn in pixels.
//
// Sizes are in one of two units: window units, in which the window system
// places windows and reports the pointer, and drawable pixels, in which
// OpenGL draws. Most systems use pixels for both; a system that scales
// windows itself (Wayland, say) gives a window unit several pixels.
#include <cstdint>

namespace cme {

// Dots per inch of a screen of normal density: the density at which the
// window's designed size (1024 × 768) is meant.
constexpr double NORMAL_DENSITY_DPI = 96.0;

// The smallest client area a user can shrink the window to, in window
// units: room for the prompt panel's lines and the overlay.
constexpr std::int64_t MINIMUM_WINDOW_WIDTH = 320;
constexpr std::int64_t MINIMUM_WINDOW_HEIGHT = 240;

struct SizeInUnits {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const SizeInUnits&, const SizeInUnits&) = default;
};

// A screen's density as a multiple of normal density, in quarter steps
// (the nearest of 1, 1.25, 1.5, ..., halves of a step to the even step):
// small differences of a screen's measured density from 96 dpi leave the
// window at its designed size. Never below 1; a density that is not known
// (0, negative, not a number) counts as normal.
double DensityScale(double dotsPerInch);

// Where the window is to open: the screen's usable area (without panels and
// docks) and what the window's frame adds around the client area, both in
// window units; the frame is 0 × 0 where it is not known yet.
struct ScreenRoom {
  SizeInUnits usable;
  SizeInUnits frame;
};

// The client area the window opens with, in window units. The designed
// size (in pixels of a normal-density screen) is scaled by the density
// scale, less what the window system scales by itself (`pixelsPerUnit`,
// drawable pixels per window unit, 1 on most systems): a screen of twice
// normal density gets a window of the same physical size, drawn with four
// times the pixels. When that window and its frame do not fit the usable
// area, the largest client area of the designed shape that fits (whole
// multiples of the shape's smallest step, 4 × 3 for 1024 × 768) is taken
// instead, at least one step. A usable area of 0 × 0 (not known) fits
// anything.
SizeInUnits WindowSizeFor(SizeInUnits designed, double densityScale, double pixelsPerUnit,
                          const ScreenRoom& room);

// The OpenGL viewport over a whole drawable of that size: from (0, 0), at
// least one pixel each way (a minimised window's drawable may be empty).
struct Viewport {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 1;
  std::int64_t height = 1;
  friend bool operator==(const Viewport&, const Viewport&) = default;
};
Viewport ViewportFor(SizeInUnits drawable);

// The whole-number magnification of text and panels drawn in pixels, so
// that they keep their physical size: the screen's pixels per pixel of a
// normal-density screen (the larger of the density scale and the window
// system's own scale), rounded to the nearest whole number, halves to even,
// at least 1.
std::int64_t TextZoomFor(double densityScale, double pixelsPerUnit);

// The drawable pixels per window unit of a window, from its two sizes; 1
// when either is not known.
double PixelsPerUnit(SizeInUnits window, SizeInUnits drawable);

}  // namespace cme
