// Fuzz target: map file bytes of any shape through DecodeCubeMap. A refused
// file must leave map and start position exactly as they were; a decoded
// one must hold exactly the cells its bounds call for, and writing it again
// must give back the bytes it was read from, as far as they went.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "world/map_file.h"

namespace {

// Grids above this many cells (a 16 x 16 x 16 map) are only checked up to
// their header: zeroing, filling and writing again a larger grid costs time
// in every run and reaches no code that a smaller grid does not.
constexpr std::int64_t FUZZ_CELL_LIMIT = std::int64_t{1} << 12;

bool SameStart(const cme::StartPosition& a, const cme::StartPosition& b) {
  return a.originX == b.originX && a.originY == b.originY && a.originZ == b.originZ &&
         a.pan == b.pan && a.tilt == b.tilt && a.roll == b.roll;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  cme::MapHeader header;
  const cme::MapDecodeResult headerResult = cme::DecodeMapHeader(bytes, header);
  if (headerResult == cme::MapDecodeResult::Ok) {
    std::int64_t cells = 0;
    if (!cme::MapBoundsAllowed(header.maxX, header.maxY, header.maxZ, &cells)) __builtin_trap();
    if (cells > FUZZ_CELL_LIMIT) return 0;
  }

  cme::CubeMap map;
  cme::ResizeCubeMap(map, 1, 0, 0);
  map.cells[1].solid = 7;
  const cme::CubeMap before = map;
  cme::StartPosition start{1, 2, 3, 4, 5, 6};
  const cme::StartPosition startBefore = start;

  const cme::MapDecodeResult result = cme::DecodeCubeMap(bytes, map, start);
  if (result != headerResult) __builtin_trap();
  if (result != cme::MapDecodeResult::Ok) {
    if (map.maxX != before.maxX || map.maxY != before.maxY || map.maxZ != before.maxZ ||
        map.cells.size() != before.cells.size() ||
        std::memcmp(map.cells.data(), before.cells.data(), 2 * sizeof(cme::CubeCell)) != 0 ||
        !SameStart(start, startBefore)) {
      __builtin_trap();
    }
    return 0;
  }
  if (map.maxX != header.maxX || map.maxY != header.maxY || map.maxZ != header.maxZ ||
      !SameStart(start, header.start) ||
      map.cells.size() * cme::MAP_RECORD_SIZE + cme::MAP_HEADER_SIZE !=
          cme::MapFileSize(map.maxX, map.maxY, map.maxZ)) {
    __builtin_trap();
  }

  // Written again, the map gives back every complete record and every header
  // byte that was there; what was missing comes back as zeros.
  std::vector<std::uint8_t> again;
  if (!cme::EncodeCubeMap(map, start, again)) __builtin_trap();
  if (again.size() != cme::MapFileSize(map.maxX, map.maxY, map.maxZ)) __builtin_trap();
  std::size_t same = size < again.size() ? size : again.size();
  if (same < cme::MAP_HEADER_SIZE) {
    same &= ~std::size_t{1};  // a header field with one byte left reads as 0
  } else {
    same = cme::MAP_HEADER_SIZE +
           (same - cme::MAP_HEADER_SIZE) / cme::MAP_RECORD_SIZE * cme::MAP_RECORD_SIZE;
  }
  if (std::memcmp(again.data(), data, same) != 0) __builtin_trap();
  return 0;
}
