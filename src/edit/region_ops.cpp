/*
 * Describes map edits as boxes with a recipe, and fills and rearranges the region clipboard. An
 * edit clips its boxes to the grid, puts what to write into region parts and hands them to
 * ChangeRegion in a single call, which makes them one undo step. The clipboard's block is shared
 * with the steps of pastes, so turns and mirrors build a new block and swap the pointer.
 * CopyRegion has to fill the clipboard before a paste, turn or mirror has any effect.
 */
#include "edit/region_ops.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/large_memory.h"

namespace cme {
namespace {

FaceParams FaceOf(const FaceClipboard& face) {
  return FaceParams{face.texture, face.repeatX, face.repeatY};
}

// A region part over the clipped box `inside` (low corner first).
RegionPart PartOver(const CellBox& inside, RegionRecipe recipe) {
  RegionPart part;
  part.low = inside.first;
  part.size = BoxSize(inside);
  part.recipe = recipe;
  return part;
}

// The part's place and size are set here from the clipped box, so callers fill in only the recipe
// and its values. A box wholly outside the grid gives an unchanged outcome.
RegionOutcome ChangeOneBox(MapDocument& document, const CellBox& box, RegionPart part) {
  CellBox inside;
  if (!ClipBoxToGrid(document.map, box, inside)) return {};
  part.low = inside.first;
  part.size = BoxSize(inside);
  std::vector<RegionPart> parts;
  parts.push_back(std::move(part));
  return RegionOutcome{ChangeRegion(document, std::move(parts)), 0};
}

RegionPart FillPart(const FaceClipboard& face) {
  RegionPart part;
  part.recipe = RegionRecipe::Fill;
  part.record.solid = 1;
  for (FaceParams& slot : part.record.faces) slot = FaceOf(face);
  return part;
}

// A new block of `count` records, to be filled by the caller.
std::vector<CubeCell> NewBlock(std::int64_t count) {
  std::vector<CubeCell> block(static_cast<std::size_t>(count));
  return block;
}

// With sizeY 2 and sizeZ 3, cell (1, 1, 2) is record (1 * 2 + 1) * 3 + 2 = 11. The size along x is
// not needed.
std::int64_t RecordIn(std::int64_t sizeY, std::int64_t sizeZ, std::int64_t i, std::int64_t j,
                      std::int64_t k) {
  return (i * sizeY + j) * sizeZ + k;
}

// Makes a new block for the clipboard in which the cell at (i, j, k) of the
// new sizes takes the record of the old cell `from(i, j, k)` with its faces
// moved by `moveCell`.
template <typename From, typename MoveCell>
void Rearrange(RegionClipboard& clipboard, std::int64_t sizeX, std::int64_t sizeY,
               std::int64_t sizeZ, From from, MoveCell moveCell) {
  if (RegionClipboardEmpty(clipboard)) return;
  const std::vector<CubeCell>& old = *clipboard.cells;
  std::vector<CubeCell> block = NewBlock(sizeX * sizeY * sizeZ);
  for (std::int64_t i = 0; i < sizeX; ++i) {
    for (std::int64_t j = 0; j < sizeY; ++j) {
      for (std::int64_t k = 0; k < sizeZ; ++k) {
        // Each new cell asks where it came from, so every new record is written once as long as
        // `from` stays within the old sizes.
        const CellIndex source = from(i, j, k);
        const CubeCell& cell = old[static_cast<std::size_t>(
            RecordIn(clipboard.sizeY, clipboard.sizeZ, source.i, source.j, source.k))];
        block[static_cast<std::size_t>(RecordIn(sizeY, sizeZ, i, j, k))] = moveCell(cell);
      }
    }
  }
  // The sizes change only after the loop, because the loop finds old records with the old sizes.
  clipboard.sizeX = sizeX;
  clipboard.sizeY = sizeY;
  clipboard.sizeZ = sizeZ;
  clipboard.cells = std::make_shared<const std::vector<CubeCell>>(std::move(block));
}

// The cell with face slot s moved to slotOf(s).
template <typename SlotOf>
CubeCell MoveFaces(const CubeCell& cell, SlotOf slotOf) {
  CubeCell moved = cell;
  for (std::int64_t slot = 1; slot <= 6; ++slot) {
    // Reads from the untouched `cell`: in a swap of slots 3 and 4, reading `moved` would find slot
    // 4 already overwritten. `slotOf` must give each of 1..6 once, or a face is lost.
    moved.faces[slotOf(slot) - 1] = cell.faces[slot - 1];
  }
  return moved;
}

}  // namespace

bool RegionClipboardEmpty(const RegionClipboard& clipboard) {
  return !clipboard.cells || clipboard.cells->empty();
}

RegionOutcome FillRegion(MapDocument& document, const CellBox& box, const FaceClipboard& face) {
  return ChangeOneBox(document, box, FillPart(face));
}

RegionOutcome ClearRegion(MapDocument& document, const CellBox& box) {
  RegionPart part;
  part.recipe = RegionRecipe::Empty;
  return ChangeOneBox(document, box, std::move(part));
}

RegionOutcome BuildWalls(MapDocument& document, const CellBox& box, const FaceClipboard& face) {
  const CellIndex low = BoxLow(box);
  const CellIndex high = BoxHigh(box);
  // The shell as boxes that do not overlap: the bottom and top layers, then
  // between them the -x and +x sides, then the -z and +z sides between
  // those.
  CellBox slabs[6];
  std::size_t slabCount = 0;
  auto add = [&](CellIndex a, CellIndex b) {
    // Drops a slab whose range is inverted: a box two layers high has no rows between bottom and
    // top, so its side slabs vanish here.
    if (a.i <= b.i && a.j <= b.j && a.k <= b.k) slabs[slabCount++] = CellBox{a, b};
  };
  add({low.i, low.j, low.k}, {high.i, low.j, high.k});
  // A box one layer high has its bottom as its top; without this test the same slab would be added
  // twice, which `add` cannot notice. A 3 x 3 x 3 box gives 9 + 9 + 3 + 3 + 1 + 1 = 26 cells, all
  // but the middle one.
  if (high.j > low.j) add({low.i, high.j, low.k}, {high.i, high.j, high.k});
  add({low.i, low.j + 1, low.k}, {low.i, high.j - 1, high.k});
  if (high.i > low.i) add({high.i, low.j + 1, low.k}, {high.i, high.j - 1, high.k});
  add({low.i + 1, low.j + 1, low.k}, {high.i - 1, high.j - 1, low.k});
  if (high.k > low.k) add({low.i + 1, low.j + 1, high.k}, {high.i - 1, high.j - 1, high.k});

  std::vector<RegionPart> parts;
  parts.reserve(slabCount);
  for (std::size_t n = 0; n < slabCount; ++n) {
    CellBox inside;
    // Slabs are clipped one by one, not the box beforehand, so a wall beyond the grid is dropped
    // instead of moving to the grid's edge.
    if (!ClipBoxToGrid(document.map, slabs[n], inside)) continue;
    RegionPart part = FillPart(face);
    part.low = inside.first;
    part.size = BoxSize(inside);
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return {};
  return RegionOutcome{ChangeRegion(document, std::move(parts)), 0};
}

RegionOutcome PaintRegion(MapDocument& document, const CellBox& box, const FaceClipboard& face,
                          std::int64_t faceSlot) {
  // Tested before the cast to one byte, which would turn 257 into slot 1.
  if (faceSlot < 0 || faceSlot > 6) return {};
  RegionPart part;
  part.recipe = RegionRecipe::Paint;
  part.face = FaceOf(face);
  part.faceSlot = static_cast<std::uint8_t>(faceSlot);
  return ChangeOneBox(document, box, std::move(part));
}

RegionOutcome ReplaceTexture(MapDocument& document, const CellBox& box,
                             std::uint16_t fromTexture, const FaceClipboard& face) {
  RegionPart part;
  part.recipe = RegionRecipe::Replace;
  part.fromTexture = fromTexture;
  part.face = FaceOf(face);
  return ChangeOneBox(document, box, std::move(part));
}

bool CopyRegion(const CubeMap& map, const CellBox& box, RegionClipboard& clipboard) {
  CellBox inside;
  if (!ClipBoxToGrid(map, box, inside)) return false;
  const CellIndex size = BoxSize(inside);
  std::vector<CubeCell> block;
  // Reserving the full size keeps the inserts from reallocating, so the advice below stays with
  // the block that gets filled.
  block.reserve(static_cast<std::size_t>(size.i * size.j * size.k));
  AdviseLargeBlock(block.data(), block.capacity() * sizeof(CubeCell));
  for (std::int64_t i = inside.first.i; i <= inside.second.i; ++i) {
    for (std::int64_t j = inside.first.j; j <= inside.second.j; ++j) {
      // Cells along k lie side by side in the grid, so a whole row is copied at once.
      const CubeCell* row = &CellAt(map, i, j, inside.first.k);
      block.insert(block.end(), row, row + size.k);
    }
  }
  // Allocated before the clipboard is touched, so that running out of memory leaves the old copy
  // whole.
  auto cells = std::make_shared<const std::vector<CubeCell>>(std::move(block));
  clipboard.sizeX = size.i;
  clipboard.sizeY = size.j;
  clipboard.sizeZ = size.k;
  clipboard.cells = std::move(cells);
  return true;
}

RegionOutcome CutRegion(MapDocument& document, const CellBox& box, RegionClipboard& clipboard) {
  // The copy comes first, as clearing sets the solid bytes to 0 and the clipboard would otherwise
  // hold only empty cells.
  if (!CopyRegion(document.map, box, clipboard)) return {};
  return ClearRegion(document, box);
}

RegionOutcome PasteRegion(MapDocument& document, const RegionClipboard& clipboard,
                          const CellIndex& low) {
  if (RegionClipboardEmpty(clipboard)) return {};
  const std::int64_t total = clipboard.sizeX * clipboard.sizeY * clipboard.sizeZ;
  const CellBox target{low, {low.i + clipboard.sizeX - 1, low.j + clipboard.sizeY - 1,
                             low.k + clipboard.sizeZ - 1}};
  CellBox inside;
  if (!ClipBoxToGrid(document.map, target, inside)) return RegionOutcome{false, total};
  RegionPart part = PartOver(inside, RegionRecipe::Copy);
  // Shares the block without copying it. A later turn gives the clipboard another block, so
  // redoing this step still writes the cells as pasted.
  part.source.cells = clipboard.cells;
  part.source.sizeX = clipboard.sizeX;
  part.source.sizeY = clipboard.sizeY;
  part.source.sizeZ = clipboard.sizeZ;
  // Skips the clipped start of the block. A 4 x 1 x 1 block pasted at i = -2 covers -2..1: the
  // offset is 2, two cells are written and two are left out.
  part.source.offset = {inside.first.i - low.i, inside.first.j - low.j, inside.first.k - low.k};
  const std::int64_t leftOut = total - BoxCellCount(inside);
  std::vector<RegionPart> parts;
  parts.push_back(std::move(part));
  return RegionOutcome{ChangeRegion(document, std::move(parts)), leftOut};
}

std::int64_t TurnedFaceSlot(std::int64_t slot) {
  // -z to -x, +z to +x, -x to +z, +x to -z; bottom and top stay.
  static constexpr std::int64_t TURNED[6] = {3, 4, 2, 1, 5, 6};
  // The slots run in the cycle 1, 3, 2, 4, 1, so four turns restore them. Numbers outside 1..6
  // come back as given.
  return slot >= 1 && slot <= 6 ? TURNED[slot - 1] : slot;
}

std::int64_t MirroredFaceSlotX(std::int64_t slot) {
  return slot == 3 ? 4 : slot == 4 ? 3 : slot;
}

std::int64_t MirroredFaceSlotZ(std::int64_t slot) {
  return slot == 1 ? 2 : slot == 2 ? 1 : slot;
}

void TurnRegionQuarter(RegionClipboard& clipboard) {
  const std::int64_t oldX = clipboard.sizeX;
  // New (i, j, k) comes from old (oldX - 1 - k, j, i): old +z runs along new
  // +x, old +x along new -z.
  Rearrange(
      clipboard, clipboard.sizeZ, clipboard.sizeY, clipboard.sizeX,
      [oldX](std::int64_t i, std::int64_t j, std::int64_t k) {
        // With oldX 4, new k = 0 reads old i = 3 and new k = 3 reads old i = 0.
        return CellIndex{oldX - 1 - k, j, i};
      },
      [](const CubeCell& cell) {
        CubeCell turned = MoveFaces(cell, TurnedFaceSlot);
        // Indices 4 and 5 are slots 5 and 6, the bottom and top. The side faces keep their repeats
        // as they move.
        for (FaceParams* face : {&turned.faces[4], &turned.faces[5]}) {
          std::swap(face->repeatX, face->repeatY);
        }
        return turned;
      });
}

void MirrorRegionX(RegionClipboard& clipboard) {
  const std::int64_t sizeX = clipboard.sizeX;
  Rearrange(
      clipboard, clipboard.sizeX, clipboard.sizeY, clipboard.sizeZ,
      [sizeX](std::int64_t i, std::int64_t j, std::int64_t k) {
        // With sizeX 3, columns 0 and 2 trade places and column 1 stays.
        return CellIndex{sizeX - 1 - i, j, k};
      },
      [](const CubeCell& cell) { return MoveFaces(cell, MirroredFaceSlotX); });
}

void MirrorRegionZ(RegionClipboard& clipboard) {
  const std::int64_t sizeZ = clipboard.sizeZ;
  Rearrange(
      clipboard, clipboard.sizeX, clipboard.sizeY, clipboard.sizeZ,
      [sizeZ](std::int64_t i, std::int64_t j, std::int64_t k) {
        return CellIndex{i, j, sizeZ - 1 - k};
      },
      [](const CubeCell& cell) { return MoveFaces(cell, MirroredFaceSlotZ); });
}

bool RegionClipboardFromMap(const CubeMap& map, RegionClipboard& clipboard) {
  if (map.cells.empty()) return false;
  return CopyRegion(map, CellBox{{0, 0, 0}, {map.maxX, map.maxY, map.maxZ}}, clipboard);
}

bool MapFromRegionClipboard(const RegionClipboard& clipboard, CubeMap& map) {
  // The block must hold exactly the cells its sizes promise, since the copy below relies on the
  // grid having that many records.
  if (RegionClipboardEmpty(clipboard) ||
      static_cast<std::int64_t>(clipboard.cells->size()) !=
          clipboard.sizeX * clipboard.sizeY * clipboard.sizeZ) {
    return false;
  }
  // Grid bounds are the highest indices, so a clipboard 4 cells long along x gives a bound of 3.
  if (!ResizeCubeMap(map, clipboard.sizeX - 1, clipboard.sizeY - 1, clipboard.sizeZ - 1)) {
    return false;
  }
  // Clipboard and grid both run fastest along k, so the records can be copied straight through.
  std::copy(clipboard.cells->begin(), clipboard.cells->end(), map.cells.begin());
  return true;
}

}  // namespace cme
