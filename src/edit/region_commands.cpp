/*
 * Turns one region key into a change of the selection, the map or the region clipboard, and
 * reports the result as two flags and a notice text. RunRegionKey checks what the command needs,
 * calls the matching region operation and folds its outcome into the report. Selection and
 * clipboard belong to the caller and last from key to key, so a corner has to be marked before a
 * box operation, and something copied before a paste, turn or mirror. SelectionSolidCells is a
 * separate path that keeps a running count of the box's solid cells in a cache the caller holds.
 */
#include "edit/region_commands.h"

#include <cinttypes>
#include <cstdio>

#include "camera/picking.h"
#include "edit/edit_commands.h"
#include "platform/rounding.h"

namespace cme {
namespace {

constexpr const char* NEEDS_SELECTION = "Nothing selected: Ctrl+G or Ctrl+H marks a corner";
constexpr const char* NO_CUBE_IN_REACH = "No cube in reach to mark a corner at";
constexpr const char* CAMERA_OUTSIDE = "The camera is outside the map: no corner marked";
constexpr const char* NEEDS_FACE = "No face in front: aim at a face first";
constexpr const char* NOTHING_COPIED = "Nothing copied yet: Ctrl+K copies the selection";
constexpr const char* NO_PASTE_CELL = "No cell in reach to paste at";

// A text longer than the notice is cut off and still ends in a zero byte. A later call replaces
// the text of an earlier one.
template <typename... Values>
void Say(RegionReport& report, const char* format, Values... values) {
  std::snprintf(report.notice.data(), report.notice.size(), format, values...);
}

// The text passes through %s so that a percent sign in it is not read as a format.
void Say(RegionReport& report, const char* text) { Say(report, "%s", text); }

void SayClipboardSize(RegionReport& report, const char* what, const RegionClipboard& clipboard) {
  Say(report, "%s %" PRId64 " x %" PRId64 " x %" PRId64 " cells", what, clipboard.sizeX,
      clipboard.sizeY, clipboard.sizeZ);
}

// The face in front as the face keys would find it, their selection read
// only; false when there is none.
bool FaceInFront(const RegionTarget& t, FaceSelection& face) {
  face = SelectFace(t.document.map, t.camera, t.tables, t.selectedFace);
  return face.found;
}

void MarkCorner(const RegionTarget& t, RegionReport& report, bool atCamera, bool firstCorner) {
  CellIndex cell;
  if (atCamera) {
    if (!CameraCellInGrid(t.document.map, t.camera, cell)) return Say(report, CAMERA_OUTSIDE);
  } else {
    const FaceSelection pick = SelectFace(t.document.map, t.camera, t.tables, t.selectedFace);
    // Only the cell is used here, so a hit is enough; FaceInFront asks for a found face because
    // its callers need the slot.
    if (!pick.hit) return Say(report, NO_CUBE_IN_REACH);
    cell = CellIndex{pick.cellX, pick.cellY, pick.cellZ};
  }
  MarkSelectionCorner(t.selection, cell, firstCorner);
}

// True means stop: the notice is set and the caller must leave without using the box, which may be
// left over from an earlier selection.
bool NeedsSelection(const RegionTarget& t, RegionReport& report) {
  if (t.selection.active) return false;
  Say(report, NEEDS_SELECTION);
  return true;
}

bool NeedsCopy(const RegionTarget& t, RegionReport& report) {
  if (!RegionClipboardEmpty(t.clipboard)) return false;
  Say(report, NOTHING_COPIED);
  return true;
}

void Paste(const RegionTarget& t, RegionReport& report) {
  if (NeedsCopy(t, report)) return;
  CellIndex low;
  if (!InsertCell(t.document.map, t.camera, t.tables, low)) return Say(report, NO_PASTE_CELL);
  const RegionOutcome outcome = PasteRegion(t.document, t.clipboard, low);
  // Set here because the outcome in RunRegionKey stays at its default for a paste; the OR at its
  // end keeps this value.
  report.changed = outcome.changed;
  if (outcome.cellsLeftOut > 0) {
    Say(report, "Pasted: %" PRId64 " %s beyond the map left out", outcome.cellsLeftOut,
        outcome.cellsLeftOut == 1 ? "cell" : "cells");
  }
}

// How many more of the box's cells are solid now than before the open
// stroke (0 without one).
std::int64_t StrokeSolidChange(const MapDocument& document, const CellBox& box) {
  const UndoHistory& history = document.history;
  if (!history.strokeOpen) return 0;
  const CubeMap& map = document.map;
  const CellIndex low = BoxLow(box), high = BoxHigh(box);
  // The grid's bounds are inclusive, so each count is one more. A record number is (i * rows + j)
  // * layers + k: with 10 layers and 5 rows, record 123 gives k = 3, then 12 % 5 = 2 for j and 12
  // / 5 = 2 for i.
  const auto layers = static_cast<std::size_t>(map.maxZ + 1);
  const auto rows = static_cast<std::size_t>(map.maxY + 1);
  std::int64_t change = 0;
  for (const CellChange& cell : history.stroke) {
    const auto k = static_cast<std::int64_t>(cell.record % layers);
    const auto j = static_cast<std::int64_t>(cell.record / layers % rows);
    const auto i = static_cast<std::int64_t>(cell.record / layers / rows);
    if (i < low.i || i > high.i || j < low.j || j > high.j || k < low.k || k > high.k) continue;
    // Gives +1 for a cell that became solid, -1 for one that was emptied and 0 otherwise. A stroke
    // holds a record once, so no cell is counted twice.
    change += (map.cells[cell.record].solid != 0 ? 1 : 0) - (cell.before.solid != 0 ? 1 : 0);
  }
  return change;
}

}  // namespace

std::int64_t SelectionSolidCells(const MapDocument& document, const CellBox& box,
                                 SolidCellCount& count) {
  const std::uint64_t revision = DocumentRevision(document);
  const std::int64_t change = StrokeSolidChange(document, box);
  if (!count.counted || !(count.box.first == box.first) || !(count.box.second == box.second) ||
      count.revision != revision) {
    count.counted = true;
    count.box = box;
    count.revision = revision;
    // The stroke's share is taken out so that later calls can add it fresh. With 10 solid cells
    // now, 3 of them from the stroke, base is 7; two more filled give 7 + 5 = 12 without a recount
    // while the revision stays the same.
    count.base = CountSolidCells(document.map, box) - change;
  }
  return count.base + change;
}

void MarkSelectionCorner(Selection& selection, const CellIndex& cell, bool firstCorner) {
  if (!selection.active) {
    selection.active = true;
    // Both corners are set, since Unselect only clears the flag and leaves the old box behind.
    selection.box.first = cell;
    selection.box.second = cell;
    return;
  }
  (firstCorner ? selection.box.first : selection.box.second) = cell;
}

bool CameraCellInGrid(const CubeMap& map, const Camera& camera, CellIndex& cell) {
  const std::int64_t x = RoundToInt64(camera.x);
  const std::int64_t y = RoundToInt64(camera.y);
  const std::int64_t z = RoundToInt64(camera.z);
  // Below 0 the division toward zero would still give cell 0.
  if (x < 0 || y < 0 || z < 0) return false;
  const CellIndex at{x / CELL_SIZE, y / CELL_SIZE, z / CELL_SIZE};
  if (!InsideGrid(map, at.i, at.j, at.k)) return false;
  cell = at;
  return true;
}

RegionReport RunRegionKey(RegionKey key, const RegionTarget& t) {
  RegionReport report;
  if (key == RegionKey::None) return report;
  // Set before the checks, so a key refused with a notice still counts as acted.
  report.acted = true;
  const CellBox& box = t.selection.box;
  RegionOutcome outcome;
  FaceSelection face;
  switch (key) {
    case RegionKey::None:
      break;
    case RegionKey::CornerAtPick:
    case RegionKey::FirstCornerAtPick:
      MarkCorner(t, report, false, key == RegionKey::FirstCornerAtPick);
      break;
    case RegionKey::CornerAtCamera:
    case RegionKey::FirstCornerAtCamera:
      MarkCorner(t, report, true, key == RegionKey::FirstCornerAtCamera);
      break;
    case RegionKey::Unselect:
      t.selection.active = false;
      break;
    case RegionKey::Fill:
      if (NeedsSelection(t, report)) break;
      outcome = FillRegion(t.document, box, t.faceClipboard);
      break;
    case RegionKey::Clear:
      if (NeedsSelection(t, report)) break;
      outcome = ClearRegion(t.document, box);
      break;
    case RegionKey::Walls:
      if (NeedsSelection(t, report)) break;
      outcome = BuildWalls(t.document, box, t.faceClipboard);
      break;
    case RegionKey::Paint:
      if (NeedsSelection(t, report)) break;
      outcome = PaintRegion(t.document, box, t.faceClipboard, 0);
      break;
    case RegionKey::PaintFacing:
      if (NeedsSelection(t, report)) break;
      if (!FaceInFront(t, face)) {
        Say(report, NEEDS_FACE);
        break;
      }
      // The aimed face only supplies a direction; its cell need not lie in the selection.
      outcome = PaintRegion(t.document, box, t.faceClipboard, face.faceSlot);
      break;
    case RegionKey::Replace: {
      if (NeedsSelection(t, report)) break;
      if (!FaceInFront(t, face)) {
        Say(report, NEEDS_FACE);
        break;
      }
      // Read before the operation changes the map, since the aimed cell may lie in the box. Slots
      // count from 1 and the array from 0: slot 3 is faces[2].
      const std::uint16_t from = CellAt(t.document.map, face.cellX, face.cellY, face.cellZ)
                                     .faces[static_cast<std::size_t>(face.faceSlot - 1)]
                                     .texture;
      outcome = ReplaceTexture(t.document, box, from, t.faceClipboard);
      break;
    }
    case RegionKey::Copy:
      if (NeedsSelection(t, report)) break;
      if (CopyRegion(t.document.map, box, t.clipboard)) SayClipboardSize(report, "Copied", t.clipboard);
      break;
    case RegionKey::Cut:
      if (NeedsSelection(t, report)) break;
      outcome = CutRegion(t.document, box, t.clipboard);
      if (!RegionClipboardEmpty(t.clipboard)) SayClipboardSize(report, "Cut", t.clipboard);
      break;
    case RegionKey::Paste:
      Paste(t, report);
      break;
    case RegionKey::Turn:
      if (NeedsCopy(t, report)) break;
      TurnRegionQuarter(t.clipboard);
      SayClipboardSize(report, "Copied cells turned a quarter:", t.clipboard);
      break;
    case RegionKey::MirrorX:
    case RegionKey::MirrorZ:
      if (NeedsCopy(t, report)) break;
      if (key == RegionKey::MirrorX) {
        MirrorRegionX(t.clipboard);
      } else {
        MirrorRegionZ(t.clipboard);
      }
      Say(report, "Copied cells mirrored along %s", key == RegionKey::MirrorX ? "x" : "z");
      break;
  }
  report.changed = report.changed || outcome.changed;
  return report;
}

}  // namespace cme
