/*
 * Lets commands change the map while the undo history and a grid copy under way keep what was
 * there before. Writers open a transaction, change cells and the start through it, then commit;
 * undo, redo and region steps finish the copy first and then write directly. Breaking these rules
 * ends the program, so that history and copy cannot silently drift from the map.
 */
#include "edit/map_document.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace cme {
namespace {

[[noreturn]] void ChangeOutsideTransaction() {
  std::fputs("cubemap-editor: the map was changed outside a transaction\n", stderr);
  std::abort();
}

[[noreturn]] void ReplacedUnderSnapshot() {
  std::fputs("cubemap-editor: the map was replaced while a copy of it was under way\n", stderr);
  std::abort();
}

// Undo, redo and region steps write the cells of a whole step: the copy
// under way, if any, is finished first.
void FinishSnapshotOf(MapDocument& document) {
  if (document.snapshot != nullptr) FinishSnapshot(*document.snapshot);
}

}  // namespace

std::uint64_t DocumentRevision(const MapDocument& document) {
  return CurrentState(document.history);
}

bool DocumentUnsaved(const MapDocument& document) {
  return HasUnsavedChanges(document.history);
}

CubeCell& ChangeCell(MapTransaction& change, std::int64_t i, std::int64_t j, std::int64_t k) {
  MapDocument& document = change.document_;
  if (!document.history.strokeOpen) ChangeOutsideTransaction();
  const std::size_t record = CellRecord(document.map, i, j, k);
  // The old cell is kept for the history and for the copy before the reference goes out, because
  // the caller writes through it afterwards and nothing here sees that write.
  NoteCellChange(document.history, document.map, record);
  if (document.snapshot != nullptr) KeepBeforeChange(*document.snapshot, record);
  return document.map.cells[record];
}

void ChangeStart(MapTransaction& change, const StartPosition& start) {
  MapDocument& document = change.document_;
  if (!document.history.strokeOpen) ChangeOutsideTransaction();
  // The old start needs no note here: OpenStroke was given it when the transaction began, and
  // CloseStroke gets the new one at commit.
  document.start = start;
}

bool ChangeRegion(MapDocument& document, std::vector<RegionPart>&& parts) {
  // A region step writes its boxes' cells at once, as undo and redo do: the
  // copy under way, if any, is finished first.
  FinishSnapshotOf(document);
  return RecordRegionStep(document.history, document.map, document.start, std::move(parts));
}

void BeginTransaction(MapDocument& document) {
  OpenStroke(document.history, document.start);
}

bool CommitTransaction(MapDocument& document) {
  return CloseStroke(document.history, document.map, document.start);
}

void TrackTransaction(MapDocument& document, bool editKeyHeld) {
  // Has to run before the frame's edit commands, or the first change under a newly held key finds
  // no open stroke and aborts.
  TrackStroke(document.history, document.map, document.start, editKeyHeld);
}

bool UndoChange(MapDocument& document) {
  FinishSnapshotOf(document);
  return UndoStep(document.history, document.map, document.start);
}

bool RedoChange(MapDocument& document) {
  FinishSnapshotOf(document);
  return RedoStep(document.history, document.map, document.start);
}

void StartNewHistory(MapDocument& document, const std::string& name) {
  // A null or finished copy passes. The grid has already been replaced by now, so this detects the
  // clash but cannot prevent it.
  if (document.snapshot != nullptr && SnapshotUnderWay(*document.snapshot)) ReplacedUnderSnapshot();
  ResetHistory(document.history);
  document.name = name;
}

void MarkDocumentSaved(MapDocument& document, const std::string& name) {
  MarkSaved(document.history);
  document.name = name;
}

}  // namespace cme
