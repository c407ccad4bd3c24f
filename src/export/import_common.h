#pragma once
// What the importers share; inside the export folder only.
#include <cstdint>
#include <string>

#include "world/cube_map.h"

namespace cme {

// num / den rounded to the nearest whole number, halves to even; both
// non-negative, den above 0.
inline std::uint64_t RoundRatio(std::uint64_t num, std::uint64_t den) {
  const std::uint64_t q = num / den, rest = num % den;
  if (rest * 2 > den || (rest * 2 == den && (q & 1) != 0)) return q + 1;
  return q;
}

// A whole non-negative decimal number at `at` of `text` (blanks before it
// skipped), at most `limit`; `at` moves past it.
inline bool ParseWhole(const std::string& text, std::size_t& at, std::int64_t limit,
                       std::int64_t& value) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    if (value > limit) return false;
  }
  return true;
}

// An importer's finished grid becomes `map` (the grid is left empty), and
// the start goes above the middle of it, half a cell over its top, angles
// 0, brought within what a map file can store.
void TakeImportedGrid(CubeMap& grid, CubeMap& map, StartPosition& start);

}  // namespace cme
