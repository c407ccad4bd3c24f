#include "edit/region_ops.h"

namespace cme {

// Not implemented yet: the declarations are settled, the bodies follow.
bool RegionClipboardEmpty(const RegionClipboard& clipboard) { return !clipboard.cells; }
RegionOutcome FillRegion(MapDocument&, const CellBox&, const FaceClipboard&) { return {}; }
RegionOutcome ClearRegion(MapDocument&, const CellBox&) { return {}; }
RegionOutcome BuildWalls(MapDocument&, const CellBox&, const FaceClipboard&) { return {}; }
RegionOutcome PaintRegion(MapDocument&, const CellBox&, const FaceClipboard&, std::int64_t) {
  return {};
}
RegionOutcome ReplaceTexture(MapDocument&, const CellBox&, std::uint16_t, const FaceClipboard&) {
  return {};
}
bool CopyRegion(const CubeMap&, const CellBox&, RegionClipboard&) { return false; }
RegionOutcome CutRegion(MapDocument&, const CellBox&, RegionClipboard&) { return {}; }
RegionOutcome PasteRegion(MapDocument&, const RegionClipboard&, const CellIndex&) { return {}; }
void TurnRegionQuarter(RegionClipboard&) {}
void MirrorRegionX(RegionClipboard&) {}
void MirrorRegionZ(RegionClipboard&) {}
std::int64_t TurnedFaceSlot(std::int64_t slot) { return slot; }
std::int64_t MirroredFaceSlotX(std::int64_t slot) { return slot; }
std::int64_t MirroredFaceSlotZ(std::int64_t slot) { return slot; }
bool RegionClipboardFromMap(const CubeMap&, RegionClipboard&) { return false; }
bool MapFromRegionClipboard(const RegionClipboard&, CubeMap&) { return false; }

}  // namespace cme
