// The document as the one writer of the map: commands can change cells and
// the start position only through an open transaction, and whatever they
// change is undone and redone byte for byte without their doing anything
// for the history.
#include "edit/map_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "edit/edit_commands.h"
#include "platform/keys.h"
#include "world/cube_map.h"

namespace cme {
namespace {

// The commands get the map and the start position to read only: code that
// writes them directly does not compile.
template <typename Target>
concept WritesCellsDirectly = requires(Target& t) { t.map.cells[0].solid = 1; };
template <typename Target>
concept WritesStartDirectly = requires(Target& t) { t.start.pan = 1; };
template <typename Target>
concept WritesThroughTransaction = requires(Target& t) { ChangeCell(t.change, 0, 0, 0).solid = 1; };
static_assert(!WritesCellsDirectly<EditTarget>);
static_assert(!WritesStartDirectly<EditTarget>);
static_assert(WritesThroughTransaction<EditTarget>);
// The checks can fail: a target with a writable map would be caught.
struct WritableTarget {
  CubeMap& map;
  StartPosition& start;
};
static_assert(WritesCellsDirectly<WritableTarget> && WritesStartDirectly<WritableTarget>);

std::vector<unsigned char> Bytes(const MapDocument& document) {
  std::vector<unsigned char> bytes(document.map.cells.size() * sizeof(CubeCell) +
                                   sizeof(StartPosition));
  std::memcpy(bytes.data(), document.map.cells.data(), document.map.cells.size() * sizeof(CubeCell));
  std::memcpy(bytes.data() + document.map.cells.size() * sizeof(CubeCell), &document.start,
              sizeof(StartPosition));
  return bytes;
}

TEST(MapDocumentDeathTest, AChangeOutsideATransactionEndsTheProgramAtOnce) {
  MapDocument document;
  ResizeCubeMap(document.map, 2, 2, 2);
  MapTransaction change(document);
  EXPECT_DEATH(ChangeCell(change, 1, 1, 1), "outside a transaction");
  EXPECT_DEATH(ChangeStart(change, StartPosition{1, 2, 3, 4, 5, 6}), "outside a transaction");
  // Inside one, the same calls go through and make one step.
  BeginTransaction(document);
  ChangeCell(change, 1, 1, 1).solid = 1;
  ChangeStart(change, StartPosition{1, 2, 3, 4, 5, 6});
  EXPECT_TRUE(CommitTransaction(document));
  EXPECT_TRUE(DocumentUnsaved(document));
}

// Every edit key, held for a few frames as the editor runs them, over a
// 7 × 7 × 7 grid of textured cubes with an empty room around the camera:
// one undo gives back the document as it was, one redo as the key left it.
TEST(MapDocument, EveryCommandIsUndoneAndRedoneByteForByte) {
  const PhysicalKey keys[] = {KEY_INSERT, KEY_DELETE, KEY_KP_PLUS, KEY_MINUS, KEY_1,
                              KEY_2,      KEY_3,      KEY_4,       KEY_RETURN, KEY_P};
  for (const PhysicalKey key : keys) {
    SCOPED_TRACE(static_cast<int>(key));
    MapDocument document;
    ResizeCubeMap(document.map, 6, 6, 6);
    for (std::int64_t i = 0; i <= 6; ++i) {
      for (std::int64_t j = 0; j <= 6; ++j) {
        for (std::int64_t k = 0; k <= 6; ++k) {
          const bool room = i >= 2 && i <= 4 && j >= 2 && j <= 4 && k >= 2 && k <= 4;
          if (!room) SetCellSolid(document.map, i, j, k, (i + 2 * j + 3 * k) % 20);
        }
      }
    }
    document.start = StartPosition{350, 350, 350, 0, 0, 0};
    StartNewHistory(document, "room.cbm");
    Camera camera;
    camera.x = 351, camera.y = 348, camera.z = 402;
    camera.pan = 10;
    TrigTables tables;
    FillTrigTables(tables);
    FaceClipboard clipboard{7, 3, 2};
    std::int64_t selectedFace = 0;
    const std::vector<unsigned char> before = Bytes(document);

    for (int frame = 0; frame < 4; ++frame) {
      ReleaseAllKeys(Keyboard());
      if (frame < 3) NoteKeyDown(Keyboard(), key, false);
      TrackTransaction(document, EditKeyHeld());
      MapTransaction change(document);
      applyEditCommands(EditTarget{document.map, document.start, change, camera, tables,
                                   clipboard, selectedFace});
    }
    ReleaseAllKeys(Keyboard());
    const std::vector<unsigned char> after = Bytes(document);
    ASSERT_NE(after, before) << "the key changed nothing: the case shows nothing";
    EXPECT_EQ(document.history.steps.size(), 1u);

    ASSERT_TRUE(UndoChange(document));
    EXPECT_EQ(Bytes(document), before);
    EXPECT_FALSE(DocumentUnsaved(document));
    ASSERT_TRUE(RedoChange(document));
    EXPECT_EQ(Bytes(document), after);
    EXPECT_TRUE(DocumentUnsaved(document));
  }
}

}  // namespace
}  // namespace cme
