/*
 * Copies a grid slice by slice and tracks which slices are done. SizeSnapshot must make room
 * before BeginSnapshot, which only resets the bookkeeping; ContinueSnapshot and KeepBeforeChange
 * then both copy through TakeSlice. The taken flags keep them from copying a slice twice, and
 * source turns null with the last one.
 */
#include "world/grid_snapshot.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace cme {
namespace {

// Rounds up: 65,537 cells need 2 slices, 0 cells none.
std::size_t SlicesOf(std::size_t cells) {
  return (cells + SNAPSHOT_SLICE_CELLS - 1) / SNAPSHOT_SLICE_CELLS;
}

void FreeRoom(GridSnapshot& snapshot) {
  // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
  std::vector<CubeCell>().swap(snapshot.copy.cells);
  std::vector<std::uint8_t>().swap(snapshot.sliceTaken);
}

}  // namespace

bool SizeSnapshot(GridSnapshot& snapshot, std::size_t cells) {
  if (snapshot.copy.cells.size() == cells && snapshot.sliceTaken.size() == SlicesOf(cells)) {
    return true;
  }
  FreeRoom(snapshot);  // never two old blocks at once
  try {
    snapshot.copy.cells.resize(cells);
    snapshot.sliceTaken.resize(SlicesOf(cells));
  } catch (const std::bad_alloc&) {
    FreeRoom(snapshot);
    return false;
  } catch (const std::length_error&) {
    FreeRoom(snapshot);
    return false;
  }
  return true;
}

bool BeginSnapshot(GridSnapshot& snapshot, const CubeMap& source) {
  if (snapshot.copy.cells.size() != source.cells.size() ||
      snapshot.sliceTaken.size() != SlicesOf(source.cells.size())) {
    return false;
  }
  snapshot.copy.maxX = source.maxX;
  snapshot.copy.maxY = source.maxY;
  snapshot.copy.maxZ = source.maxZ;
  std::fill(snapshot.sliceTaken.begin(), snapshot.sliceTaken.end(), std::uint8_t{0});
  snapshot.nextSlice = 0;
  snapshot.slicesLeft = snapshot.sliceTaken.size();
  // An empty grid has no slice whose copying could reset source, so it counts as whole at once.
  snapshot.source = snapshot.slicesLeft > 0 ? &source : nullptr;
  return true;
}

void TakeSlice(GridSnapshot& snapshot, std::size_t slice) {
  const std::size_t first = slice * SNAPSHOT_SLICE_CELLS;
  // The last slice may be short: of 70,000 cells, slice 1 holds 4,464.
  const std::size_t count = std::min(SNAPSHOT_SLICE_CELLS, snapshot.copy.cells.size() - first);
  std::memcpy(snapshot.copy.cells.data() + first, snapshot.source->cells.data() + first,
              count * sizeof(CubeCell));
  snapshot.sliceTaken[slice] = 1;
  if (--snapshot.slicesLeft == 0) snapshot.source = nullptr;
}

bool ContinueSnapshot(GridSnapshot& snapshot, std::size_t slices) {
  // A non-null source means some slice is still untaken, so the skip below stops before the end of
  // sliceTaken.
  while (slices > 0 && snapshot.source != nullptr) {
    while (snapshot.sliceTaken[snapshot.nextSlice] != 0) ++snapshot.nextSlice;
    TakeSlice(snapshot, snapshot.nextSlice);
    --slices;
  }
  return snapshot.source == nullptr;
}

void FinishSnapshot(GridSnapshot& snapshot) {
  ContinueSnapshot(snapshot, snapshot.slicesLeft);
}

}  // namespace cme
