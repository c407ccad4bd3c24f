/*
 * Turns held keys into changes of the map, the start position or the camera. Commands aimed at a
 * cube or face first pick from the camera, and the changing ones then write through ChangeCell or
 * ChangeStart. The caller must have a transaction open by then, for which EditKeyHeld supplies the
 * test, or those calls end the program. The selected face slot and the clipboard belong to the
 * caller and carry over between calls.
 */
#include "edit/edit_commands.h"

#include <initializer_list>

#include "camera/picking.h"
#include "platform/keys.h"
#include "platform/rounding.h"
#include "world/cube_map.h"

namespace cme {
namespace {

bool Held(int scanCode) { return IsKeyHeld(scanCode) != 0; }

// Keeps an index off the outer layer: below 1 becomes 1, then above the
// bound minus 1 becomes the bound minus 1 (so a bound of 1 gives 0).
std::int64_t ClampInside(std::int64_t index, std::int64_t bound) {
  if (index < 1) index = 1;
  // Tested last so that the upper limit wins on narrow axes: bound 15 allows 1 to 14, while bound
  // 0 ends at -1 whatever the index, which InsideGrid has to refuse.
  if (index > bound - 1) index = bound - 1;
  return index;
}

void Insert(const EditTarget& t) {
  CellIndex cell;
  if (!InsertCell(t.map, t.camera, t.tables, cell)) return;
  MakeCellSolid(ChangeCell(t.change, cell.i, cell.j, cell.k), 0);
}

void Delete(const EditTarget& t) {
  PickResult pick;
  pick.faceSlot = 0;
  if (!PickTarget(pick, t.camera, t.tables, t.map)) return;
  // The clamp can move the target: with maxX 15 a hit in cell 0 clears cell 1, and the outer layer
  // stays as it is.
  const std::int64_t i = ClampInside(pick.cellX, t.map.maxX);
  const std::int64_t j = ClampInside(pick.cellY, t.map.maxY);
  const std::int64_t k = ClampInside(pick.cellZ, t.map.maxZ);
  if (!InsideGrid(t.map, i, j, k)) return;
  ChangeCell(t.change, i, j, k).solid = 0;
}

// The face the camera looks at, found with the persistent selection (which
// the pick updates); false when the pick finds nothing or the selection
// names no face.
bool PickFace(const EditTarget& t, FaceSelection& selection) {
  selection = SelectFace(t.map, t.camera, t.tables, t.selectedFace);
  if (!selection.hit) return false;
  t.selectedFace = selection.faceSlot;
  return selection.found;
}

std::size_t FaceIndex(const FaceSelection& selection) {
  // Slots count from 1, so slot 1 is faces[0]. Slot 0 would wrap to a huge index, so call this
  // after PickFace gave true.
  return static_cast<std::size_t>(selection.faceSlot - 1);
}

template <typename Change>
void ChangeFace(const EditTarget& t, Change change) {
  FaceSelection selection;
  if (!PickFace(t, selection)) return;
  change(ChangeCell(t.change, selection.cellX, selection.cellY, selection.cellZ)
             .faces[FaceIndex(selection)]);
}

void SetStartFromCamera(const EditTarget& t) {
  StartPosition start;
  start.originX = RoundToInt64(t.camera.x);
  start.originY = RoundToInt64(t.camera.y);
  start.originZ = RoundToInt64(t.camera.z);
  start.pan = RoundToInt64(t.camera.pan);
  start.tilt = RoundToInt64(t.camera.tilt);
  start.roll = RoundToInt64(t.camera.roll);
  ChangeStart(t.change, start);
}

float CellCentre(float coordinate) {
  // The integer division drops the place within the cell: 2.3 cells along gives 2, then 2.5 cells.
  // It cuts towards zero, so a point just below 0 also goes to the middle of cell 0.
  return static_cast<float>(RoundToInt64(coordinate) / CELL_SIZE * CELL_SIZE + CELL_SIZE / 2);
}

// Cuts towards zero, not to the nearest step: 100 gives 2 * 45 = 90, 89 gives 45 and -50 gives
// -45.
float SnapAngle(float angle) { return static_cast<float>(RoundToInt64(angle) / 45 * 45); }

void AlignCameraToGrid(Camera& camera) {
  camera.x = CellCentre(camera.x);
  camera.y = CellCentre(camera.y);
  camera.z = CellCentre(camera.z);
  camera.pan = SnapAngle(camera.pan);
  camera.tilt = SnapAngle(camera.tilt);
}

}  // namespace

bool InsertCell(const CubeMap& map, const Camera& camera, const TrigTables& tables,
                CellIndex& cell) {
  PickResult pick;
  pick.faceSlot = 0;
  if (!PickTarget(pick, camera, tables, map)) return false;
  // The sample before the hit: the last one that lay in an empty cell.
  const SamplePoint before = ViewSamplePoint(camera, ViewAnglesOf(camera, tables),
                                             static_cast<float>(pick.distance - INSERT_BACKOFF));
  const std::int64_t i = ClampInside(before.x / CELL_SIZE, map.maxX);
  const std::int64_t j = ClampInside(before.y / CELL_SIZE, map.maxY);
  const std::int64_t k = ClampInside(before.z / CELL_SIZE, map.maxZ);
  // A grid with an upper bound of 0 clamps to −1 on that axis: no cell.
  if (!InsideGrid(map, i, j, k)) return false;
  cell = CellIndex{i, j, k};
  return true;
}

// The order counts when keys are held together: Delete picks in a grid that already has Insert's
// cube, Tab copies before Enter pastes, and P stores the camera before L moves it.
void applyEditCommands(const EditTarget& t) {
  if (Held(SC_INSERT)) Insert(t);
  if (Held(SC_DELETE)) Delete(t);
  if (Held(SC_KEYPAD_PLUS)) {
    ChangeFace(t, [](FaceParams& f) {
      // Stops at 24. A face that already holds a larger number stays there under plus but can
      // still be counted down by minus.
      if (f.texture < LAST_TEXTURE) ++f.texture;
    });
  }
  if (Held(SC_MINUS)) {
    ChangeFace(t, [](FaceParams& f) {
      if (f.texture > 0) --f.texture;
    });
  }
  if (Held(SC_1)) {
    ChangeFace(t, [](FaceParams& f) {
      if (f.repeatY > 0) --f.repeatY;
    });
  }
  if (Held(SC_2)) {
    ChangeFace(t, [](FaceParams& f) {
      if (f.repeatY < 255) ++f.repeatY;
    });
  }
  if (Held(SC_3)) {
    ChangeFace(t, [](FaceParams& f) {
      if (f.repeatX > 0) --f.repeatX;
    });
  }
  if (Held(SC_4)) {
    ChangeFace(t, [](FaceParams& f) {
      if (f.repeatX < 255) ++f.repeatX;
    });
  }
  if (Held(SC_TAB)) {
    FaceSelection selection;
    if (PickFace(t, selection)) {
      const FaceParams& f =
          CellAt(t.map, selection.cellX, selection.cellY, selection.cellZ).faces[FaceIndex(selection)];
      t.clipboard = FaceClipboard{f.texture, f.repeatX, f.repeatY};
    }
  }
  if (Held(SC_ENTER)) {
    ChangeFace(t, [&](FaceParams& f) {
      f = FaceParams{t.clipboard.texture, t.clipboard.repeatX, t.clipboard.repeatY};
    });
  }
  if (Held(SC_P)) SetStartFromCamera(t);
  if (Held(SC_L)) AlignCameraToGrid(t.camera);
}

bool EditKeyHeld() {
  // A command that calls ChangeCell or ChangeStart needs its key in this list; otherwise its key
  // opens no transaction and the change aborts the program.
  for (const int key : {SC_INSERT, SC_DELETE, SC_KEYPAD_PLUS, SC_MINUS, SC_1, SC_2, SC_3, SC_4,
                        SC_ENTER, SC_P}) {
    if (Held(key)) return true;
  }
  return false;
}

}  // namespace cme
