#pragma once
// Float-to-integer conversions used throughout the editor: round to the
// nearest integer, halves to the even neighbour (the default floating-point
// rounding mode), saturating at the limits of the target type so that no
// value, however wild, has undefined behaviour.
#include <cmath>
#include <cstdint>
#include <limits>

namespace cme {

inline std::int64_t RoundToInt64(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

inline std::int32_t RoundToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace cme
