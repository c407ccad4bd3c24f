#pragma once
// Operations on a box of cells: fill, clear, walls, paint, replace, and
// copy, cut and paste through the region clipboard, which can be turned and
// mirrored. The editor's keys and `cbm edit` both call these.
//
// Every operation that changes the map is one undo step of its own, made
// through the document (ChangeRegion), so undo, the unsaved mark, the title
// and the autosave follow it; an operation that changes no cell makes no
// step. None changes the start position. Boxes are clipped to the grid:
// cells of a box outside it are left alone. Face settings come from a
// FaceClipboard (texture and repeats).
//
// Memory that runs out while a step is made (std::bad_alloc to the caller)
// leaves the map and the history as they were.
#include <cstdint>
#include <memory>
#include <vector>

#include "edit/map_document.h"
#include "world/cell_box.h"
#include "world/cube_map.h"

namespace cme {

// Cells copied from a box: `sizeX` x `sizeY` x `sizeZ` whole 25-byte
// records, third index fastest (as in a grid), the first at the box's low
// corner. Empty (all sizes 0, no block) until something is copied. The block
// is never changed in place (turns and mirrors make a new one), so that the
// undo steps of pastes can share it.
struct RegionClipboard {
  std::int64_t sizeX = 0, sizeY = 0, sizeZ = 0;
  std::shared_ptr<const std::vector<CubeCell>> cells;
};

// True when nothing has been copied.
bool RegionClipboardEmpty(const RegionClipboard& clipboard);

// What an operation did: whether it made an undo step (some cell changed),
// and for a paste the number of the clipboard's cells left out because they
// would fall outside the grid.
struct RegionOutcome {
  bool changed = false;
  std::int64_t cellsLeftOut = 0;
};

// Every cell of the box solid (solid byte 1), each of its six faces with the
// clipboard's texture and repeats.
RegionOutcome FillRegion(MapDocument& document, const CellBox& box, const FaceClipboard& face);

// Every cell of the box empty (solid byte 0); the face records stay in the
// cells, as Delete leaves them.
RegionOutcome ClearRegion(MapDocument& document, const CellBox& box);

// The box's outer shell (every cell on one of its six sides) filled as by
// FillRegion; the cells inside are left as they are.
RegionOutcome BuildWalls(MapDocument& document, const CellBox& box, const FaceClipboard& face);

// The clipboard's face settings onto the faces of the box's cells whose
// solid byte is not 0: all six faces when `faceSlot` is 0, else only face
// slot `faceSlot` (1..6: the faces facing the same way). Another slot value
// changes nothing.
RegionOutcome PaintRegion(MapDocument& document, const CellBox& box, const FaceClipboard& face,
                          std::int64_t faceSlot);

// Within the box, on cells whose solid byte is not 0, every face whose
// texture is `fromTexture` gets the clipboard's texture; its repeats stay.
RegionOutcome ReplaceTexture(MapDocument& document, const CellBox& box,
                             std::uint16_t fromTexture, const FaceClipboard& face);

// The box's cells (clipped to the grid) into the region clipboard, whole
// records. False (clipboard untouched) when no cell of the box lies in the
// grid. Changes no map.
bool CopyRegion(const CubeMap& map, const CellBox& box, RegionClipboard& clipboard);

// CopyRegion, then ClearRegion of the same box.
RegionOutcome CutRegion(MapDocument& document, const CellBox& box, RegionClipboard& clipboard);

// The clipboard's records written as they are (empty cells too) into the
// box whose low corner is `low`; cells that would fall outside the grid are
// left out and counted. Nothing happens for an empty clipboard.
RegionOutcome PasteRegion(MapDocument& document, const RegionClipboard& clipboard,
                          const CellIndex& low);

// A quarter turn about the vertical axis: seen from above, +x goes to -z
// and +z to +x, sizes along x and z trade places. Face slots move with the
// cells (the -z, +z, -x, +x faces of a cell become its -x, +x, +z, -z
// faces), and the repeats of the bottom and top faces trade places, so the
// pattern on them turns with the cells. Four turns give back the clipboard
// byte for byte.
void TurnRegionQuarter(RegionClipboard& clipboard);

// Mirror along x (index i runs backwards; the -x and +x faces trade places)
// and along z (index k runs backwards; the -z and +z faces trade places).
// Twice gives back the clipboard byte for byte.
void MirrorRegionX(RegionClipboard& clipboard);
void MirrorRegionZ(RegionClipboard& clipboard);

// The face slot (1..6) that face slot `slot` of a cell becomes under a
// quarter turn, a mirror along x and a mirror along z.
std::int64_t TurnedFaceSlot(std::int64_t slot);
std::int64_t MirroredFaceSlotX(std::int64_t slot);
std::int64_t MirroredFaceSlotZ(std::int64_t slot);

// A whole grid as a region clipboard (a prefab map read from a file), and a
// clipboard as a grid of its own size (bounds size - 1; for `cbm cut`).
// False when the clipboard is empty or memory runs out.
bool RegionClipboardFromMap(const CubeMap& map, RegionClipboard& clipboard);
bool MapFromRegionClipboard(const RegionClipboard& clipboard, CubeMap& map);

}  // namespace cme
