/*
 * Pure arithmetic on sizes and densities, with no window calls and no state. DensityScale yields
 * the factor that WindowSizeFor and TextZoomFor take, and PixelsPerUnit yields the window system's
 * own scale for both. Unknown or non-finite scales fall back to 1, so callers need not check them
 * first.
 */
#include "platform/window_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/rounding.h"

namespace cme {

double DensityScale(double dotsPerInch) {
  // The negated comparison also catches NaN, which a plain <= 0.0 would let through.
  if (!(dotsPerInch > 0.0) || !std::isfinite(dotsPerInch)) return 1.0;
  // Counts quarter steps: 120 dpi gives 5, so 1.25; 108 dpi gives 4.5, which rounds to the even 4,
  // so 1.
  const double quarters = std::nearbyint(dotsPerInch / NORMAL_DENSITY_DPI * 4.0);
  return std::max(1.0, quarters / 4.0);
}

SizeInUnits WindowSizeFor(SizeInUnits designed, double densityScale, double pixelsPerUnit,
                          const ScreenRoom& room) {
  // Also guarantees that the gcd and both steps below are at least 1, so no division is by zero.
  if (designed.width < 1 || designed.height < 1) return designed;
  const double perUnit = pixelsPerUnit > 0.0 && std::isfinite(pixelsPerUnit) ? pixelsPerUnit : 1.0;
  const double density = densityScale > 0.0 && std::isfinite(densityScale) ? densityScale : 1.0;
  // A window system that scales windows by itself already gives each unit
  // that many pixels; only what the density asks beyond that is added.
  const double scale = std::max(1.0, density / perUnit);
  SizeInUnits wanted{RoundToInt64(static_cast<double>(designed.width) * scale),
                     RoundToInt64(static_cast<double>(designed.height) * scale)};
  if (room.usable.width <= 0 || room.usable.height <= 0) return wanted;
  const std::int64_t roomWidth = room.usable.width - std::max<std::int64_t>(0, room.frame.width);
  const std::int64_t roomHeight = room.usable.height - std::max<std::int64_t>(0, room.frame.height);
  if (wanted.width <= roomWidth && wanted.height <= roomHeight) return wanted;
  // The designed shape in its smallest whole steps (4 × 3 for 1024 × 768).
  const std::int64_t common = std::gcd(designed.width, designed.height);
  const std::int64_t stepWidth = designed.width / common;
  const std::int64_t stepHeight = designed.height / common;
  // For 1024 × 768 in a room of 1000 × 700, min(250, 233) is 233 steps, giving 932 × 699. A frame
  // larger than the screen makes the room negative; the lower bound then still gives one step.
  const std::int64_t steps =
      std::max<std::int64_t>(1, std::min(roomWidth / stepWidth, roomHeight / stepHeight));
  return SizeInUnits{steps * stepWidth, steps * stepHeight};
}

Viewport ViewportFor(SizeInUnits drawable) {
  return Viewport{0, 0, std::max<std::int64_t>(1, drawable.width),
                  std::max<std::int64_t>(1, drawable.height)};
}

std::int64_t TextZoomFor(double densityScale, double pixelsPerUnit) {
  double scale = 1.0;
  if (densityScale > 0.0 && std::isfinite(densityScale)) scale = std::max(scale, densityScale);
  // The larger scale is taken, not the product: 2 and 2 give 2.
  if (pixelsPerUnit > 0.0 && std::isfinite(pixelsPerUnit)) scale = std::max(scale, pixelsPerUnit);
  return std::max<std::int64_t>(1, RoundToInt64(scale));
}

double PixelsPerUnit(SizeInUnits window, SizeInUnits drawable) {
  if (window.width < 1 || drawable.width < 1) return 1.0;
  return static_cast<double>(drawable.width) / static_cast<double>(window.width);
}

}  // namespace cme
