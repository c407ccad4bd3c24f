#pragma once
// The map being edited: grid, start position, file name and undo history in
// one record, and the one way to change cells and the start position: a
// transaction, which keeps in the history what it changes, so that no
// command has to remember it.
#include <cstdint>
#include <string>
#include <vector>

#include "edit/undo_history.h"
#include "world/cube_map.h"
#include "world/grid_snapshot.h"

namespace cme {

struct MapDocument {
  // Read by anyone. Written only through a MapTransaction, by undo and redo,
  // and by a load or a new map (which start a new history).
  CubeMap map;
  StartPosition start;
  // The file the map was last loaded from or saved to; empty for a new map.
  std::string name;
  UndoHistory history;
  // A copy of the grid that may be under way a slice at a time (the
  // autosave's), or null. Every change of cells keeps it as it was when the
  // copy began: a cell's slice is copied before the cell changes, and undo
  // and redo finish the copy first. The grid may be replaced (a load, a new
  // map) only while no copy is under way.
  GridSnapshot* snapshot = nullptr;
};

// The number of the state the map is in: it changes with every committed
// change, undo, redo and new history, and comes back when undo or redo
// return to a state (CurrentState of the history).
std::uint64_t DocumentRevision(const MapDocument& document);

// True when the map differs from its state last loaded, saved or made new.
bool DocumentUnsaved(const MapDocument& document);

// The writer that the commands get while a transaction may be open. Cells
// and the start position can be changed only through it: ChangeCell and
// ChangeStart. Without an open transaction they end the program at once
// (a command that changes the map outside one is a fault to find, not to
// run).
class MapTransaction {
 public:
  explicit MapTransaction(MapDocument& document) : document_(document) {}

 private:
  friend CubeCell& ChangeCell(MapTransaction& change, std::int64_t i, std::int64_t j,
                              std::int64_t k);
  friend void ChangeStart(MapTransaction& change, const StartPosition& start);
  MapDocument& document_;
};

// Cell (i, j, k), which must lie inside the grid, for a change: its record
// as it is now is kept in the open transaction first.
CubeCell& ChangeCell(MapTransaction& change, std::int64_t i, std::int64_t j, std::int64_t k);

// Sets the start position within the open transaction.
void ChangeStart(MapTransaction& change, const StartPosition& start);

// Changes whole boxes of cells as one undo step of its own (a region
// operation; RecordRegionStep): an open transaction is committed first, so
// the step follows what was done before it, and opened again after it. Every box must lie inside the
// grid. True when a step was made (some cell changed).
bool ChangeRegion(MapDocument& document, std::vector<RegionPart>&& parts);

// Opens a transaction (nothing happens when one is open).
void BeginTransaction(MapDocument& document);

// Closes the open transaction; what it changed becomes one undo step (none
// when nothing changed). True when a step was made.
bool CommitTransaction(MapDocument& document);

// Once per frame before the edit commands: a transaction is open while an
// edit key is held, and committed in the first frame in which none is.
void TrackTransaction(MapDocument& document, bool editKeyHeld);

// Undo and redo of whole steps (an open transaction is committed first);
// cells and start position come back byte for byte. False when there is
// nothing to undo or redo.
bool UndoChange(MapDocument& document);
bool RedoChange(MapDocument& document);

// The map was just loaded from `name` or made new (name empty): a new
// history in which the map as it is counts as saved. A copy of the grid
// under way then means the grid was replaced under it: the program ends at
// once, as for a change outside a transaction.
void StartNewHistory(MapDocument& document, const std::string& name);

// The map was saved to `name`: it counts as saved, under that name.
void MarkDocumentSaved(MapDocument& document, const std::string& name);

}  // namespace cme
