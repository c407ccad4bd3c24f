#pragma once
// The information overlay: in the window's top-left corner, over the scene,
// the map's name, the cell and face that the face keys would change now,
// that face's texture (number, file, thumbnail) and repeats, what Tab has
// copied, and the selection (its corners, size, cells and solid cells) when
// there is one; in the 3D view, an outline around that face.
//
// The content is worked out from the editor's records without changing any
// of them: the pick is the face commands' own (SelectFace) with the
// selection handed in by value. Drawing comes after the scene and the
// crosshair and leaves the OpenGL state as the scene left it; text is drawn
// into cached textures only when a line's text changes, so a frame whose
// text is unchanged allocates nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera.h"
#include "camera/picking.h"
#include "render/scene_renderer.h"
#include "render/texture_library.h"
#include "world/cell_box.h"
#include "world/cube_map.h"

namespace cme {

// The overlay's text lines. They are drawn from the top in this order,
// except that the selection's two lines, while there is a selection, come
// between the clipboard's lines and the notice's.
enum OverlayLine : std::size_t {
  OVERLAY_NAME,                 // map name, " *" when unsaved
  OVERLAY_PICK,                 // cell and face, or "nothing in reach"
  OVERLAY_FACE_TEXTURE,         // the face's texture number and file
  OVERLAY_FACE_REPEATS,         // the face's repeats
  OVERLAY_CLIPBOARD_TEXTURE,    // what Tab copied: texture number
  OVERLAY_CLIPBOARD_REPEATS,    // and repeats
  OVERLAY_NOTICE,               // a notice of the editor's, or empty
  OVERLAY_NOTICE_2,             // its second and third lines ("\n" in the notice)
  OVERLAY_NOTICE_3,
  OVERLAY_SELECTION,            // the selection's corners, or empty without one
  OVERLAY_SELECTION_SIZE,       // its size, cells and solid cells
  OVERLAY_LINE_COUNT
};

// Bytes of one line, the terminating zero included; a longer text (a long
// map name) is cut.
constexpr std::size_t OVERLAY_LINE_BYTES = 256;

using OverlayText = std::array<char, OVERLAY_LINE_BYTES>;

// The selection as the overlay shows it: the box with its corners as they
// were marked, and the number of its solid cells (CountSolidCells, which the
// caller counts anew only when the selection or the map changes).
struct OverlaySelection {
  bool shown = false;
  CellBox box;
  std::int64_t solidCells = 0;
};

// What the overlay shows, as texts and as the values drawing needs.
struct OverlayContent {
  std::array<OverlayText, OVERLAY_LINE_COUNT> lines{};
  // The face the face keys would change now (SelectFace found one).
  bool faceFound = false;
  std::int64_t cellX = 0, cellY = 0, cellZ = 0;
  std::int64_t faceSlot = 0;       // 1..6 when faceFound
  std::uint16_t faceTexture = 0;   // its texture index, as stored
  std::uint16_t clipboardTexture = 0;
  // The selection's two lines are shown (between the clipboard's lines and
  // the notice); without a selection the lines below move up into their
  // place, so the overlay looks as it would without the selection lines.
  bool selectionShown = false;
};

// The face's side as the overlay names it: slots 1..6 are "-z", "+z", "-x",
// "+x", "bottom", "top"; "" for any other slot.
const char* FaceSideName(std::int64_t faceSlot);

// The overlay's content. `mapName` is the file the map was last loaded from
// or saved to (empty: a new map); `unsaved` adds the unsaved mark.
// `selectedFace` is the face commands' persistent selection, read only.
// `notice` is shown on the last lines (where unsaved changes were kept when
// a map was replaced, say): "\n" starts its next line, and a fourth part
// joins the third. `selection`, when shown, gives the selection's lines:
// "selection 2, 1, 2 to 11, 4, 11" (first and second corner, as marked) and
// "size 10 x 4 x 10  400 cells  136 solid". Allocates nothing.
OverlayContent OverlayContentFor(const std::string& mapName, bool unsaved, const CubeMap& map,
                                 const Camera& camera, const TrigTables& tables,
                                 std::int64_t selectedFace, const TextureTable& textures,
                                 const FaceClipboard& clipboard, std::string_view notice = {},
                                 const OverlaySelection& selection = {});

// One line of text is drawn into OVERLAY_TEXT_WIDTH × OVERLAY_TEXT_HEIGHT
// pixels; the box with all its lines is one texture of OVERLAY_TEXT_WIDTH ×
// OVERLAY_BOX_TEXTURE_HEIGHT pixels (powers of two, as OpenGL 1.1 wants).
constexpr std::int64_t OVERLAY_TEXT_WIDTH = 512;
constexpr std::int64_t OVERLAY_TEXT_HEIGHT = 32;
constexpr std::int64_t OVERLAY_BOX_TEXTURE_HEIGHT = 256;

// The overlay's place in the window: distance of its box from the window's
// top and left edges, and the padding inside it.
constexpr std::int64_t OVERLAY_MARGIN = 8;
constexpr std::int64_t OVERLAY_PADDING = 8;

// How far the outline lies in front of the face and inside its edges, in
// world units: enough to win the depth test against the face itself and the
// faces that meet it, small enough to look like the face's border.
constexpr float OUTLINE_LIFT = 0.5f;

// The outline's colours: a wide dark pass under a narrow bright one, so
// that it shows on light and dark textures alike.
constexpr float OUTLINE_DARK[3] = {0.0f, 0.0f, 0.0f};
constexpr float OUTLINE_BRIGHT[3] = {1.0f, 0.0f, 1.0f};
constexpr float OUTLINE_DARK_WIDTH = 3.0f;
constexpr float OUTLINE_BRIGHT_WIDTH = 1.0f;

// The box's flat colour, under the text.
constexpr FlatColour OVERLAY_BOX_COLOUR{15, 18, 23};

// The text drawn so far, kept from frame to frame: the box with its lines
// and thumbnails as one opaque texture (text laid on the box's colour, so
// nothing needs blending), made anew only when a line's text or a
// thumbnail's texture changes.
struct OverlayCache {
  struct Line {
    OverlayText text{};
    std::int64_t width = 0;  // pixels the text covers
    // Its glyphs' coverage, as drawn: one byte a pixel, rows of
    // OVERLAY_TEXT_WIDTH bytes from the top, lineHeight rows; only the
    // first `width` bytes of each row hold the line's pixels. Points into
    // `coverage`.
    std::uint8_t* pixels = nullptr;
    // The rectangle of its row that holds ink, in pixels from the line's
    // top-left corner: the rest of the row is the box's ground. Empty
    // (inkTop == inkBottom) without ink.
    std::int64_t inkLeft = 0, inkRight = 0, inkTop = 0, inkBottom = 0;
  };
  std::array<Line, OVERLAY_LINE_COUNT> lines{};
  // The lines' coverage, one block for all of them, written only where a
  // line's text covers it: a line that has never held text costs no memory
  // the system must supply.
  std::unique_ptr<std::uint8_t[]> coverage;
  // The font's pixels of the line being drawn (red, green, blue, alpha),
  // OVERLAY_TEXT_WIDTH × lineHeight, used for every line in turn.
  std::unique_ptr<std::uint8_t[]> drawn;
  // The box texture's rows that drawing reads (boxRows of them), as
  // red, green, blue and alpha bytes.
  std::vector<std::uint8_t> boxPixels;
  std::int64_t boxRows = 0;
  std::uint32_t boxTexture = 0;         // 0 until the first drawing makes it
  bool boxStale = false;                // boxPixels changed since the last upload
  std::int64_t lineHeight = 0;
  // The two thumbnails (the face's texture, the clipboard's), laid into
  // the box texture: the texture each shows (NO_THUMBNAIL while none is
  // shown) and its picture averaged down to the thumbnail's size, red,
  // green and blue bytes, rows from the top. Made anew only when the
  // texture changes.
  static constexpr std::int64_t NO_THUMBNAIL = -1;
  std::array<std::int64_t, 2> thumbnailTextures{NO_THUMBNAIL, NO_THUMBNAIL};
  std::array<std::vector<std::uint8_t>, 2> thumbnails;
  // A texture's image as read back for its thumbnail; kept to be reused.
  std::vector<std::uint8_t> readBack;
  bool selectionShown = false;          // the box holds the selection's lines
  bool ready = false;                   // buffers sized
};

// The box the overlay covers in a window, in pixels from the top-left
// corner (for a cache that has drawn its text).
using OverlayBox = WindowRect;
OverlayBox OverlayBoxOf(const OverlayCache& cache);

// Draws the lines whose text changed into the cache (no OpenGL call) and
// gives the box the overlay will cover with that content: the frame can
// then have the scene leave those pixels to it, painted in the box's
// colour (DrawSceneUnder with OVERLAY_BOX_COLOUR), before DrawInfoOverlay
// draws it.
OverlayBox PrepareInfoOverlay(const OverlayContent& content, OverlayCache& cache);

// Who paints the box's flat colour: DrawInfoOverlay itself, over whatever
// the frame holds there, or nobody, because the box's pixels still hold
// the colour DrawSceneUnder painted them with (nothing drawn since passed
// the depth test there: not so for the selection's hidden edges, which are
// drawn where the depth lies nearer than they do).
enum class OverlayGround { Paint, AlreadyPainted };

// Draws the outline around the face and the overlay's box in the top-left
// corner of a window of that size. Called after drawScene (or
// DrawSceneUnder), before the frame is presented; needs a current OpenGL
// context and leaves every piece of its state as it found it.
void DrawInfoOverlay(const OverlayContent& content, const Camera& camera,
                     const TextureTable& textures, std::int64_t windowWidth,
                     std::int64_t windowHeight, OverlayCache& cache,
                     OverlayGround ground = OverlayGround::Paint);

// The editor's frame with the overlay shown, up to its presentation: the
// box prepared (PrepareInfoOverlay), the scene drawn under it
// (DrawSceneUnder, which paints the box's ground), the selection's wire box
// when `selection` is given, and the overlay, which paints its ground again
// only when the wire box may have been drawn over it. The picture is the
// one drawScene, DrawSelectionBox and DrawInfoOverlay draw one after the
// other.
void DrawSceneUnderInfoOverlay(const OverlayContent& content, const CellBox* selection,
                               const CubeMap& map, const StartPosition& start,
                               const Camera& camera, const TextureTable& textures,
                               std::int64_t windowWidth, std::int64_t windowHeight,
                               OverlayCache& cache);

}  // namespace cme
