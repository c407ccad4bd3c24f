#pragma once
// The undo history: the map's edits as steps that can be taken back and done
// again, and whether the map differs from its state last loaded, saved or
// made new.
//
// A step is one stroke: everything the edit keys change from the frame in
// which the first of them goes down until the frame in which none is held
// any more. It keeps each cell it changed (the whole record before and
// after) and the start position before and after, so its memory grows with
// the cells changed, never with the size of the map.
//
// A region operation (fill, clear, paint, paste of a box of cells) is a step
// of its own in a compact form: per box, the records before as one packed
// block in grid order and the rule that made the records after from them
// (one record for a fill, the pasted block for a paste), about 25 bytes a
// cell instead of a cell change's 56 and an index entry. Within one history
// the grid keeps its bounds: a new or loaded map starts a new history.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "world/cell_box.h"
#include "world/cube_map.h"

namespace cme {

// Most memory the steps may take; beyond it the oldest steps are dropped.
constexpr std::size_t HISTORY_MEMORY_LIMIT = std::size_t{256} << 20;

// One cell a step changed: its record number in the grid and its whole
// record before and after the step.
struct CellChange {
  std::uint32_t record;
  CubeCell before;
  CubeCell after;
};

// How the cells of a region part look after the step, made from each
// cell's record before it.
enum class RegionRecipe : std::uint8_t {
  Fill,     // every cell becomes `record`
  Empty,    // solid byte 0; the face records stay
  Paint,    // cells whose solid byte is not 0: face slot `faceSlot` (1..6;
            // 0: all six) becomes `face`
  Replace,  // cells whose solid byte is not 0: every face whose texture is
            // `fromTexture` gets `face.texture`, its repeats kept
  Copy,     // each cell becomes the record of `source` at the same place
};

// A block of records that a Copy part takes its cells from: `sizeX` x
// `sizeY` x `sizeZ` records, third index fastest, shared with the region
// clipboard it came from (a block is never changed once made). The part's
// low corner gets the record at `offset`.
struct RegionSource {
  std::shared_ptr<const std::vector<CubeCell>> cells;
  std::int64_t sizeX = 0, sizeY = 0, sizeZ = 0;
  CellIndex offset;
};

// One box of a region step: the box (low corner and cells along each axis,
// inside the grid), the recipe with what it needs, and the records the box
// held before the step (packed, third index fastest; kept by the history).
struct RegionPart {
  CellIndex low;
  CellIndex size;
  RegionRecipe recipe = RegionRecipe::Fill;
  CubeCell record{};
  FaceParams face{};
  std::uint8_t faceSlot = 0;
  std::uint16_t fromTexture = 0;
  RegionSource source;
  std::vector<CubeCell> before;
};

struct HistoryStep {
  std::uint64_t state = 0;  // the state the step leads to
  std::vector<CellChange> cells;
  // A region step's boxes, in the order they were changed (undone in the
  // opposite order); empty for a stroke.
  std::vector<RegionPart> regions;
  StartPosition startBefore;
  StartPosition startAfter;
};

struct UndoHistory {
  // steps[0, position) are done; the ones after can be redone.
  std::deque<HistoryStep> steps;
  std::size_t position = 0;
  std::size_t memory = 0;  // bytes the steps take (StepMemory)
  std::size_t memoryLimit = HISTORY_MEMORY_LIMIT;
  // States are numbered, never reused: the state before steps[0], the state
  // last loaded, saved or made new, and the next number to give.
  std::uint64_t baseState = 0;
  std::uint64_t savedState = 0;
  std::uint64_t nextState = 1;

  // The stroke under way: the cells it touched with their records before
  // (`after` is filled when it closes) and where each one is in `stroke`.
  bool strokeOpen = false;
  std::vector<CellChange> stroke;
  std::unordered_map<std::uint32_t, std::size_t> strokeIndex;
  StartPosition strokeStartBefore;
};

// Bytes a step takes in the history.
std::size_t StepMemory(const HistoryStep& step);

// Empties the history, freeing its memory; the map as it is now counts as
// the state last loaded, saved or made new. For a new or loaded map.
void ResetHistory(UndoHistory& history);

// Opens a stroke (nothing happens when one is open).
void OpenStroke(UndoHistory& history, const StartPosition& start);

// Called before a command changes cell `record` of the grid: the first time
// in a stroke its record is kept as it is now. Nothing happens without an
// open stroke.
void NoteCellChange(UndoHistory& history, const CubeMap& map, std::size_t record);

// Closes the open stroke: each touched cell's record after it and the start
// position after it are taken, cells that came back to what they were are
// left out, and a stroke that changed nothing makes no step. A new step
// drops the steps that could have been redone and then, beyond the memory
// limit, the oldest steps (the newest always stays). True when a step was
// made.
bool CloseStroke(UndoHistory& history, const CubeMap& map, const StartPosition& start);

// Once per frame before the edit commands: opens a stroke when an edit key
// is held and none is open, and closes the open one when none is held.
void TrackStroke(UndoHistory& history, const CubeMap& map, const StartPosition& start,
                 bool editKeyHeld);

// Applies a region operation as one step: an open stroke is closed first
// (a step of its own) and a new one opened after, so that edit keys still
// held go on changing cells within a stroke; then, part by part in order, each box's records are kept and its recipe
// applied to the map. Every box must lie inside the grid. A step is made
// only when some cell changed (the start position never changes); it drops
// the steps that could have been redone and, beyond the memory limit, the
// oldest ones (the newest always stays). True when a step was made.
// Allocates only the step (its parts and their records before), before
// anything is changed: memory that runs out (std::bad_alloc to the caller)
// leaves map and history as they were.
bool RecordRegionStep(UndoHistory& history, CubeMap& map, const StartPosition& start,
                      std::vector<RegionPart>&& parts);

// Takes back the last step done (closing an open stroke first): the cells
// and the start position get their records before it, byte for byte. False
// when there is nothing to undo.
bool UndoStep(UndoHistory& history, CubeMap& map, StartPosition& start);

// Does again the first step undone: cells and start position get their
// records after it. False when there is nothing to redo.
bool RedoStep(UndoHistory& history, CubeMap& map, StartPosition& start);

// Number of the state the map is in now, as far as the history knows
// (edits of an open stroke count from its close).
std::uint64_t CurrentState(const UndoHistory& history);

// The map as it is now counts as the state last saved.
void MarkSaved(UndoHistory& history);

// True when the map is not in the state last loaded, saved or made new:
// after any step, undo or redo that leads elsewhere. A state dropped from
// the history (redo steps dropped by a new step, oldest steps beyond the
// memory limit) is never reached again.
bool HasUnsavedChanges(const UndoHistory& history);

}  // namespace cme
