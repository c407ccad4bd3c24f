#include "edit/undo_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/large_memory.h"

namespace cme {
namespace {

bool SameRecord(const CubeCell& a, const CubeCell& b) {
  return std::memcmp(&a, &b, sizeof(CubeCell)) == 0;
}

bool SameStart(const StartPosition& a, const StartPosition& b) {
  return a.originX == b.originX && a.originY == b.originY && a.originZ == b.originZ &&
         a.pan == b.pan && a.tilt == b.tilt && a.roll == b.roll;
}

// Writes each changed cell's record before (undo) or after (redo) the step.
// Record numbers outside the grid are passed over: a history belongs to one
// grid, and nothing is ever written outside it.
void ApplyCells(const HistoryStep& step, CubeMap& map, bool after) {
  for (const CellChange& change : step.cells) {
    if (change.record >= map.cells.size()) continue;
    map.cells[change.record] = after ? change.after : change.before;
  }
}

// A part's box lies inside the grid, and a Copy part's source block holds
// every record the box reads from it.
bool PartFits(const RegionPart& part, const CubeMap& map) {
  if (part.size.i < 1 || part.size.j < 1 || part.size.k < 1) return false;
  if (!InsideGrid(map, part.low.i, part.low.j, part.low.k) ||
      !InsideGrid(map, part.low.i + part.size.i - 1, part.low.j + part.size.j - 1,
                  part.low.k + part.size.k - 1)) {
    return false;
  }
  if (part.recipe != RegionRecipe::Copy) return true;
  const RegionSource& source = part.source;
  if (!source.cells || source.sizeX < 1 || source.sizeY < 1 || source.sizeZ < 1 ||
      static_cast<std::int64_t>(source.cells->size()) !=
          source.sizeX * source.sizeY * source.sizeZ) {
    return false;
  }
  return source.offset.i >= 0 && source.offset.j >= 0 && source.offset.k >= 0 &&
         source.offset.i + part.size.i <= source.sizeX &&
         source.offset.j + part.size.j <= source.sizeY &&
         source.offset.k + part.size.k <= source.sizeZ;
}

// The source records of a Copy part's row (di, dj) of its box; null for
// other recipes.
const CubeCell* SourceRow(const RegionPart& part, std::int64_t di, std::int64_t dj) {
  if (part.recipe != RegionRecipe::Copy) return nullptr;
  const RegionSource& source = part.source;
  const std::int64_t record =
      ((source.offset.i + di) * source.sizeY + source.offset.j + dj) * source.sizeZ +
      source.offset.k;
  return source.cells->data() + record;
}

bool SameFace(const FaceParams& a, const FaceParams& b) {
  return a.texture == b.texture && a.repeatX == b.repeatX && a.repeatY == b.repeatY;
}

// Writes `length` cells of a part's row: `out[n]` becomes the record after
// the step of a cell whose record before is `in[n]` (`source`: a Copy
// part's records for the row). `in` and `out` do not overlap. True when
// some cell differs from its record before. (Once a difference is found
// the rest of the row is only written, not compared.)
bool ApplyRecipeRow(const RegionPart& part, const CubeCell* in, CubeCell* out,
                    std::int64_t length, const CubeCell* source) {
  bool changed = false;
  switch (part.recipe) {
    case RegionRecipe::Fill:
      for (std::int64_t n = 0; n < length && !changed; ++n) {
        changed = !SameRecord(in[n], part.record);
      }
      std::fill(out, out + length, part.record);
      break;
    case RegionRecipe::Empty:
      std::copy(in, in + length, out);
      for (std::int64_t n = 0; n < length; ++n) {
        changed |= out[n].solid != 0;
        out[n].solid = 0;
      }
      break;
    case RegionRecipe::Paint: {
      if (part.faceSlot > 6) {
        std::copy(in, in + length, out);
        break;
      }
      // Without a branch on the solid byte: solid and empty cells come
      // mixed, and a guess wrong for every other cell costs more than the
      // copy.
      if (part.faceSlot == 0) {
        CubeCell painted{};
        for (FaceParams& face : painted.faces) face = part.face;
        for (std::int64_t n = 0; n < length; ++n) {
          const FaceParams* faces = in[n].solid != 0 ? painted.faces : in[n].faces;
          if (!changed) changed = std::memcmp(in[n].faces, faces, sizeof painted.faces) != 0;
          out[n].solid = in[n].solid;
          std::memcpy(out[n].faces, faces, sizeof painted.faces);
        }
      } else {
        const std::size_t slot = part.faceSlot - 1u;
        std::copy(in, in + length, out);
        for (std::int64_t n = 0; n < length; ++n) {
          const FaceParams& face = in[n].solid != 0 ? part.face : in[n].faces[slot];
          if (!changed) changed = !SameFace(in[n].faces[slot], face);
          out[n].faces[slot] = face;
        }
      }
      break;
    }
    case RegionRecipe::Replace:
      std::copy(in, in + length, out);
      if (part.fromTexture == part.face.texture) break;
      for (std::int64_t n = 0; n < length; ++n) {
        if (out[n].solid == 0) continue;
        for (FaceParams& face : out[n].faces) {
          if (face.texture != part.fromTexture) continue;
          changed = true;
          face.texture = part.face.texture;
        }
      }
      break;
    case RegionRecipe::Copy:
      for (std::int64_t n = 0; n < length && !changed; ++n) {
        changed = !SameRecord(in[n], source[n]);
      }
      std::copy(source, source + length, out);
      break;
  }
  return changed;
}

// Writes a region step's boxes: their records before it (undo, last part
// first) or after it (redo, in order). Parts that no longer fit the grid
// are passed over, as cell changes are.
void ApplyRegions(const HistoryStep& step, CubeMap& map, bool after) {
  const std::size_t count = step.regions.size();
  for (std::size_t p = 0; p < count; ++p) {
    const RegionPart& part = step.regions[after ? p : count - 1 - p];
    if (!PartFits(part, map) ||
        part.before.size() != static_cast<std::size_t>(part.size.i * part.size.j * part.size.k)) {
      continue;
    }
    const CubeCell* kept = part.before.data();
    for (std::int64_t di = 0; di < part.size.i; ++di) {
      for (std::int64_t dj = 0; dj < part.size.j; ++dj) {
        CubeCell* row = &CellAt(map, part.low.i + di, part.low.j + dj, part.low.k);
        if (after) {
          ApplyRecipeRow(part, kept, row, part.size.k, SourceRow(part, di, dj));
        } else {
          std::copy(kept, kept + part.size.k, row);
        }
        kept += part.size.k;
      }
    }
  }
}

void DropRedoSteps(UndoHistory& history) {
  while (history.steps.size() > history.position) {
    history.memory -= StepMemory(history.steps.back());
    history.steps.pop_back();
  }
}

void DropOldestBeyondLimit(UndoHistory& history) {
  while (history.memory > history.memoryLimit && history.steps.size() > 1 &&
         history.position > 0) {
    history.baseState = history.steps.front().state;
    history.memory -= StepMemory(history.steps.front());
    history.steps.pop_front();
    --history.position;
  }
}

// A new step done: the steps that could have been redone are dropped, the
// step gets the next state's number and goes last, and beyond the memory
// limit the oldest steps are dropped (the newest always stays).
void PushStep(UndoHistory& history, HistoryStep&& step) {
  DropRedoSteps(history);
  step.state = history.nextState;
  const std::size_t memory = StepMemory(step);
  history.steps.push_back(std::move(step));
  ++history.nextState;
  history.memory += memory;
  history.position = history.steps.size();
  DropOldestBeyondLimit(history);
}

}  // namespace

std::size_t StepMemory(const HistoryStep& step) {
  std::size_t memory = sizeof(HistoryStep) + step.cells.capacity() * sizeof(CellChange) +
                       step.regions.capacity() * sizeof(RegionPart);
  // A pasted block shared with the clipboard counts in full for each step
  // that holds it: the history never takes less than it may keep alive.
  for (const RegionPart& part : step.regions) {
    memory += part.before.capacity() * sizeof(CubeCell);
    if (part.source.cells) memory += part.source.cells->capacity() * sizeof(CubeCell);
  }
  return memory;
}

void ResetHistory(UndoHistory& history) {
  std::deque<HistoryStep>().swap(history.steps);
  std::vector<CellChange>().swap(history.stroke);
  std::unordered_map<std::uint32_t, std::size_t>().swap(history.strokeIndex);
  history.position = 0;
  history.memory = 0;
  history.strokeOpen = false;
  history.baseState = history.nextState++;
  history.savedState = history.baseState;
}

void OpenStroke(UndoHistory& history, const StartPosition& start) {
  if (history.strokeOpen) return;
  history.strokeOpen = true;
  history.strokeStartBefore = start;
  history.stroke.clear();
  history.strokeIndex.clear();
}

void NoteCellChange(UndoHistory& history, const CubeMap& map, std::size_t record) {
  if (!history.strokeOpen || record >= map.cells.size()) return;
  const auto key = static_cast<std::uint32_t>(record);  // grids hold at most 2^24 cells
  if (history.strokeIndex.find(key) != history.strokeIndex.end()) return;
  // Both or neither: memory that runs out leaves the stroke as it was (the
  // caller then makes no change).
  history.stroke.push_back(CellChange{key, map.cells[record], CubeCell{}});
  try {
    history.strokeIndex.emplace(key, history.stroke.size() - 1);
  } catch (...) {
    history.stroke.pop_back();
    throw;
  }
}

bool CloseStroke(UndoHistory& history, const CubeMap& map, const StartPosition& start) {
  if (!history.strokeOpen) return false;
  std::size_t changed = 0;
  for (CellChange& change : history.stroke) {
    change.after = change.record < map.cells.size() ? map.cells[change.record] : change.before;
    if (!SameRecord(change.before, change.after)) ++changed;
  }
  const bool startChanged = !SameStart(history.strokeStartBefore, start);
  if (changed == 0 && !startChanged) {
    history.strokeOpen = false;
    history.stroke.clear();
    history.strokeIndex.clear();
    return false;
  }
  // What allocates comes first: memory that runs out (std::bad_alloc to the
  // caller) leaves the stroke open, to be closed in a later frame.
  HistoryStep step;
  step.cells.reserve(changed);
  for (const CellChange& change : history.stroke) {
    if (!SameRecord(change.before, change.after)) step.cells.push_back(change);
  }
  step.startBefore = history.strokeStartBefore;
  step.startAfter = start;
  PushStep(history, std::move(step));
  history.strokeOpen = false;
  history.stroke.clear();
  history.strokeIndex.clear();
  return true;
}

void TrackStroke(UndoHistory& history, const CubeMap& map, const StartPosition& start,
                 bool editKeyHeld) {
  if (editKeyHeld) {
    OpenStroke(history, start);
  } else {
    CloseStroke(history, map, start);
  }
}

bool RecordRegionStep(UndoHistory& history, CubeMap& map, const StartPosition& start,
                      std::vector<RegionPart>&& parts) {
  for (const RegionPart& part : parts) {
    if (!PartFits(part, map)) return false;
  }
  // A stroke under way becomes a step of its own before this one, and a new
  // stroke is open again afterwards (also when memory runs out), so that
  // the commands of the same frame still change cells within one.
  struct ReopenStroke {
    UndoHistory& history;
    const StartPosition& start;
    bool wasOpen;
    ~ReopenStroke() {
      if (wasOpen) OpenStroke(history, start);
    }
  } reopen{history, start, history.strokeOpen};
  CloseStroke(history, map, start);
  // What allocates comes first: the records before of every part.
  for (RegionPart& part : parts) {
    part.before.clear();
    part.before.reserve(static_cast<std::size_t>(part.size.i * part.size.j * part.size.k));
    AdviseLargeBlock(part.before.data(), part.before.capacity() * sizeof(CubeCell));
  }
  HistoryStep step;
  step.regions.reserve(parts.size());
  // Part by part, row by row along k: the row's records are kept, then the
  // recipe writes the row anew from them while they are still in the cache.
  for (RegionPart& part : parts) {
    bool changed = false;
    for (std::int64_t di = 0; di < part.size.i; ++di) {
      for (std::int64_t dj = 0; dj < part.size.j; ++dj) {
        CubeCell* row = &CellAt(map, part.low.i + di, part.low.j + dj, part.low.k);
        const std::size_t kept = part.before.size();
        part.before.insert(part.before.end(), row, row + part.size.k);
        changed |= ApplyRecipeRow(part, part.before.data() + kept, row, part.size.k,
                                  SourceRow(part, di, dj));
      }
    }
    // A part that changed nothing is left out: undoing or redoing it would
    // change nothing either.
    if (changed) step.regions.push_back(std::move(part));
  }
  if (step.regions.empty()) return false;
  step.startBefore = start;
  step.startAfter = start;
  PushStep(history, std::move(step));
  return true;
}

bool UndoStep(UndoHistory& history, CubeMap& map, StartPosition& start) {
  CloseStroke(history, map, start);
  if (history.position == 0) return false;
  --history.position;
  const HistoryStep& step = history.steps[history.position];
  ApplyRegions(step, map, false);
  ApplyCells(step, map, false);
  start = step.startBefore;
  return true;
}

bool RedoStep(UndoHistory& history, CubeMap& map, StartPosition& start) {
  CloseStroke(history, map, start);
  if (history.position == history.steps.size()) return false;
  const HistoryStep& step = history.steps[history.position];
  ++history.position;
  ApplyCells(step, map, true);
  ApplyRegions(step, map, true);
  start = step.startAfter;
  return true;
}

std::uint64_t CurrentState(const UndoHistory& history) {
  return history.position == 0 ? history.baseState : history.steps[history.position - 1].state;
}

void MarkSaved(UndoHistory& history) { history.savedState = CurrentState(history); }

bool HasUnsavedChanges(const UndoHistory& history) {
  return CurrentState(history) != history.savedState;
}

}  // namespace cme
