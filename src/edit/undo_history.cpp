#include "edit/undo_history.h"

#include <cstring>
#include <utility>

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

}  // namespace

std::size_t StepMemory(const HistoryStep& step) {
  return sizeof(HistoryStep) + step.cells.capacity() * sizeof(CellChange);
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
  DropRedoSteps(history);
  step.state = history.nextState;
  const std::size_t memory = StepMemory(step);
  history.steps.push_back(std::move(step));
  ++history.nextState;
  history.memory += memory;
  history.strokeOpen = false;
  history.stroke.clear();
  history.strokeIndex.clear();
  history.position = history.steps.size();
  DropOldestBeyondLimit(history);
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

bool RecordRegionStep(UndoHistory&, CubeMap&, const StartPosition&, std::vector<RegionPart>&&) {
  return false;  // not implemented yet
}

bool UndoStep(UndoHistory& history, CubeMap& map, StartPosition& start) {
  CloseStroke(history, map, start);
  if (history.position == 0) return false;
  --history.position;
  const HistoryStep& step = history.steps[history.position];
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
