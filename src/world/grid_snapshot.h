#pragma once
// A copy of a grid as it was at one moment, taken a slice at a time over
// several frames, so that no single frame pays for copying a large map.
//
// While a copy is under way the source grid may go on changing, as long as
// every writer first calls KeepBeforeChange for the cell it is about to
// write: a slice not yet copied is then copied at once, before the change,
// so the finished copy holds every cell as it was when the copy began.
// Replacing the source's block (a load, a new map) must wait for
// FinishSnapshot.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/cube_map.h"

namespace cme {

// Cells per slice: 65,536 cells, 1,638,400 bytes, a fraction of a
// millisecond to copy; a grid of MAX_MAP_CELLS has 256 slices.
constexpr std::size_t SNAPSHOT_SLICE_CELLS = std::size_t{1} << 16;

struct GridSnapshot {
  // The copy: bounds set when it begins, cells sized beforehand
  // (SizeSnapshot), so that beginning and continuing allocate nothing.
  CubeMap copy;
  // Which slices hold their cells as they were at the beginning.
  std::vector<std::uint8_t> sliceTaken;
  std::size_t nextSlice = 0;   // where continuing looks first
  std::size_t slicesLeft = 0;  // not yet taken
  // The grid being copied; null when no copy is under way.
  const CubeMap* source = nullptr;
};

// Makes room for a grid of `cells` cells; false (and no room) when the
// memory cannot hold it. A grid of 0 cells frees the room. Must not be
// called while a copy is under way.
bool SizeSnapshot(GridSnapshot& snapshot, std::size_t cells);

// True while a copy is under way.
inline bool SnapshotUnderWay(const GridSnapshot& snapshot) { return snapshot.source != nullptr; }

// Begins a copy of `source` as it is now. Copies nothing yet; `source` must
// stay in place until the copy is finished. False, with nothing begun, when
// the room made by SizeSnapshot does not fit its cells.
bool BeginSnapshot(GridSnapshot& snapshot, const CubeMap& source);

// Copies up to `slices` slices not yet taken; true when the copy is whole
// (it is then no longer under way).
bool ContinueSnapshot(GridSnapshot& snapshot, std::size_t slices);

// Copies every slice not yet taken: the copy is whole.
void FinishSnapshot(GridSnapshot& snapshot);

// Copies one slice, not yet taken, of the source (KeepBeforeChange's slow
// path).
void TakeSlice(GridSnapshot& snapshot, std::size_t slice);

// Called before cell `record` of the source is written while a copy is
// under way: its slice is copied first when it has not been taken yet.
inline void KeepBeforeChange(GridSnapshot& snapshot, std::size_t record) {
  if (snapshot.source == nullptr) return;
  const std::size_t slice = record / SNAPSHOT_SLICE_CELLS;
  if (slice < snapshot.sliceTaken.size() && snapshot.sliceTaken[slice] == 0) {
    TakeSlice(snapshot, slice);
  }
}

}  // namespace cme
