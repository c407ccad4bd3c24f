#include "render/info_overlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/rounding.h"
#include "platform/window.h"
#include "render/scene_renderer.h"
#include "render/selection_box.h"
#include "world/map_file.h"

namespace cme {
namespace {

template <typename... Values>
void Format(OverlayText& line, const char* format, Values... values) {
  std::snprintf(line.data(), line.size(), format, values...);
}

// "texture 5  CAPT0005.BMP", with " (missing)" when its file was
// not read, or "texture 300  (no such texture)" beyond the table.
void FormatTexture(OverlayText& line, const char* label, std::uint16_t texture,
                   const TextureTable& textures) {
  const unsigned number = texture;
  if (texture >= TEXTURE_COUNT) {
    Format(line, "%s%u  (no such texture)", label, number);
    return;
  }
  Format(line, "%s%u  %s%s", label, number, TextureBaseName(texture),
         textures.loaded[texture] ? "" : " (missing)");
}

// Positions of the outline's corners for a face: the face's square moved
// OUTLINE_LIFT towards its empty neighbour and OUTLINE_LIFT inwards.
void OutlineCorners(std::int64_t i, std::int64_t j, std::int64_t k, std::int64_t slot,
                    float corners[4][3]) {
  const float low[3] = {static_cast<float>(i * CELL_SIZE), static_cast<float>(j * CELL_SIZE),
                        static_cast<float>(k * CELL_SIZE)};
  const float size = static_cast<float>(CELL_SIZE);
  // Slots 1..6: low z, high z, low x, high x, low y, high y.
  constexpr int AXIS[6] = {2, 2, 0, 0, 1, 1};
  const int axis = AXIS[slot - 1];
  const bool high = slot % 2 == 0;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  const float plane = low[axis] + (high ? size + OUTLINE_LIFT : -OUTLINE_LIFT);
  const float u0 = low[u] + OUTLINE_LIFT, u1 = low[u] + size - OUTLINE_LIFT;
  const float v0 = low[v] + OUTLINE_LIFT, v1 = low[v] + size - OUTLINE_LIFT;
  const float square[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  for (int n = 0; n < 4; ++n) {
    corners[n][axis] = plane;
    corners[n][u] = square[n][0];
    corners[n][v] = square[n][1];
  }
}

void DrawOutline(const OverlayContent& content, const Camera& camera) {
  float corners[4][3];
  OutlineCorners(content.cellX, content.cellY, content.cellZ, content.faceSlot, corners);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  LoadCameraView(camera);
  glDisable(GL_TEXTURE_2D);
  glDepthMask(GL_FALSE);  // the depth test stays on: nearer cubes hide it
  const float* colours[2] = {OUTLINE_DARK, OUTLINE_BRIGHT};
  const float widths[2] = {OUTLINE_DARK_WIDTH, OUTLINE_BRIGHT_WIDTH};
  for (int pass = 0; pass < 2; ++pass) {
    glLineWidth(widths[pass]);
    glColor3f(colours[pass][0], colours[pass][1], colours[pass][2]);
    glBegin(GL_LINE_LOOP);
    for (const auto& corner : corners) glVertex3f(corner[0], corner[1], corner[2]);
    glEnd();
  }
  glPopMatrix();
}

// The box's colour and the lines' text colours, as bytes.
constexpr std::uint8_t BOX_COLOUR[3] = {OVERLAY_BOX_COLOUR.red, OVERLAY_BOX_COLOUR.green,
                                       OVERLAY_BOX_COLOUR.blue};
constexpr std::uint8_t TEXT_COLOUR[3] = {255, 255, 255};
constexpr std::uint8_t PICK_COLOUR[3] = {153, 230, 255};  // the pick's line stands out

// Where each line and the thumbnails go, from the line height.
std::int64_t ThumbnailSize(const OverlayCache& cache) { return 2 * cache.lineHeight - 4; }

std::int64_t LineLeft(const OverlayCache& cache, std::size_t n) {
  const std::int64_t left = OVERLAY_MARGIN + OVERLAY_PADDING;
  // The texture lines make room for their thumbnails; the selection and the
  // notice are below them.
  const bool besideThumbnail = n >= OVERLAY_FACE_TEXTURE && n < OVERLAY_NOTICE;
  return besideThumbnail ? left + ThumbnailSize(cache) + OVERLAY_PADDING : left;
}

bool IsSelectionLine(std::size_t n) { return n == OVERLAY_SELECTION || n == OVERLAY_SELECTION_SIZE; }

// The row a line takes in the box: the selection's lines, while shown,
// come right after the clipboard's and push the notice's two rows down.
std::int64_t LineRow(const OverlayCache& cache, std::size_t n) {
  const auto row = static_cast<std::int64_t>(n);
  constexpr auto notice = static_cast<std::int64_t>(OVERLAY_NOTICE);
  if (IsSelectionLine(n)) return notice + row - static_cast<std::int64_t>(OVERLAY_SELECTION);
  return cache.selectionShown && n >= OVERLAY_NOTICE ? row + 2 : row;
}

std::int64_t LineTop(const OverlayCache& cache, std::size_t n) {
  return OVERLAY_MARGIN + OVERLAY_PADDING + LineRow(cache, n) * cache.lineHeight;
}

// A line that has a row and whose row lies inside the box texture (a font
// too tall for every row to fit loses the last notice lines while a
// selection is shown).
bool LineDrawn(const OverlayCache& cache, std::size_t n) {
  if (IsSelectionLine(n) && !cache.selectionShown) return false;
  return LineTop(cache, n) - OVERLAY_MARGIN + cache.lineHeight <= OVERLAY_BOX_TEXTURE_HEIGHT;
}

// The rows of the box texture that drawing reads: those of the lines that
// have text. Only the lines' own extents are drawn from the texture, so the
// rows below them are never read.
std::int64_t BoxRowsRead(const OverlayCache& cache) {
  std::int64_t rows = 0;
  for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
    if (!LineDrawn(cache, n) || cache.lines[n].width <= 0) continue;
    rows = std::max(rows, LineTop(cache, n) - OVERLAY_MARGIN + cache.lineHeight);
  }
  return std::min(rows, OVERLAY_BOX_TEXTURE_HEIGHT);
}

// The line beside whose text a thumbnail stands (0: the face's, 1: the
// clipboard's), and the thumbnail's top-left corner in window pixels.
std::size_t ThumbnailLine(std::size_t thumbnail) {
  return thumbnail == 0 ? OVERLAY_FACE_TEXTURE : OVERLAY_CLIPBOARD_TEXTURE;
}
std::int64_t ThumbnailLeft() { return OVERLAY_MARGIN + OVERLAY_PADDING; }
std::int64_t ThumbnailTop(const OverlayCache& cache, std::size_t thumbnail) {
  return LineTop(cache, ThumbnailLine(thumbnail)) + 2;
}
// A thumbnail is shown when it has a texture and room in the box.
bool ThumbnailShown(const OverlayCache& cache, std::size_t thumbnail) {
  return cache.thumbnailTextures[thumbnail] != OverlayCache::NO_THUMBNAIL &&
         ThumbnailSize(cache) > 0 && LineDrawn(cache, ThumbnailLine(thumbnail));
}

// The thumbnails that are shown, over the box texture's rows (box pixel
// (0, 0) is the window's (OVERLAY_MARGIN, OVERLAY_MARGIN)).
void LayThumbnails(OverlayCache& cache) {
  const std::int64_t size = ThumbnailSize(cache);
  for (std::size_t i = 0; i < cache.thumbnails.size(); ++i) {
    const std::vector<std::uint8_t>& picture = cache.thumbnails[i];
    if (!ThumbnailShown(cache, i) || picture.size() != static_cast<std::size_t>(size * size * 3)) {
      continue;
    }
    const std::int64_t left = ThumbnailLeft() - OVERLAY_MARGIN;
    const std::int64_t top = ThumbnailTop(cache, i) - OVERLAY_MARGIN;
    const std::int64_t rows = std::min(size, cache.boxRows - top);
    const std::int64_t columns = std::min(size, OVERLAY_TEXT_WIDTH - left);
    for (std::int64_t y = 0; y < rows; ++y) {
      for (std::int64_t x = 0; x < columns; ++x) {
        const std::uint8_t* from = picture.data() + (y * size + x) * 3;
        std::uint8_t* to = cache.boxPixels.data() + ((top + y) * OVERLAY_TEXT_WIDTH + left + x) * 4;
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
      }
    }
  }
}

// The box texture's rows that drawing reads: the box's colour with every
// line's glyphs laid on it by their coverage, and the thumbnails; pixel
// (0, 0) is the box's top-left corner.
void ComposeBox(OverlayCache& cache) {
  cache.boxRows = BoxRowsRead(cache);
  // Within the room kept when the cache was made: nothing is allocated.
  cache.boxPixels.resize(static_cast<std::size_t>(OVERLAY_TEXT_WIDTH * cache.boxRows * 4));
  std::uint8_t* box = cache.boxPixels.data();
  for (std::int64_t p = 0; p < OVERLAY_TEXT_WIDTH * cache.boxRows; ++p) {
    box[p * 4 + 0] = BOX_COLOUR[0];
    box[p * 4 + 1] = BOX_COLOUR[1];
    box[p * 4 + 2] = BOX_COLOUR[2];
    box[p * 4 + 3] = 255;
  }
  for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
    if (!LineDrawn(cache, n)) continue;
    const OverlayCache::Line& line = cache.lines[n];
    const std::uint8_t* colour = n == OVERLAY_PICK ? PICK_COLOUR : TEXT_COLOUR;
    const std::int64_t left = LineLeft(cache, n) - OVERLAY_MARGIN;
    const std::int64_t top = LineTop(cache, n) - OVERLAY_MARGIN;
    const std::int64_t width = std::min(line.width, OVERLAY_TEXT_WIDTH - left);
    const std::int64_t rows = std::min(cache.lineHeight, cache.boxRows - top);
    for (std::int64_t y = 0; y < rows; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        const unsigned coverage = line.pixels[static_cast<std::size_t>(y * OVERLAY_TEXT_WIDTH + x)];
        std::uint8_t* out = box + ((top + y) * OVERLAY_TEXT_WIDTH + left + x) * 4;
        for (int c = 0; c < 3; ++c) {
          out[c] = static_cast<std::uint8_t>((BOX_COLOUR[c] * (255 - coverage) + colour[c] * coverage + 127) / 255);
        }
      }
    }
  }
  LayThumbnails(cache);
}

// Draws a line's text with the font and keeps its coverage. An empty text
// covers nothing and needs no drawing.
void DrawLineText(OverlayCache& cache, OverlayCache::Line& line) {
  line.width = 0;
  if (line.text[0] == '\0') return;
  std::uint8_t* drawn = cache.drawn.get();
  const std::int64_t width =
      RenderTextLine(line.text.data(), drawn, OVERLAY_TEXT_WIDTH, cache.lineHeight);
  line.width = std::clamp<std::int64_t>(width, 0, OVERLAY_TEXT_WIDTH);
  for (std::int64_t y = 0; y < cache.lineHeight; ++y) {
    const std::uint8_t* from = drawn + y * OVERLAY_TEXT_WIDTH * 4 + 3;
    std::uint8_t* to = line.pixels + y * OVERLAY_TEXT_WIDTH;
    for (std::int64_t x = 0; x < line.width; ++x) to[x] = from[x * 4];
  }
}

// The rectangle of a line's row that its glyphs cover with any coverage
// (the width it drew, the box's line height).
void FindInk(OverlayCache::Line& line, std::int64_t lineHeight) {
  line.inkLeft = line.width;
  line.inkRight = 0;
  line.inkTop = lineHeight;
  line.inkBottom = 0;
  for (std::int64_t y = 0; y < lineHeight; ++y) {
    for (std::int64_t x = 0; x < line.width; ++x) {
      const auto at = static_cast<std::size_t>(y * OVERLAY_TEXT_WIDTH + x);
      if (line.pixels[at] == 0) continue;
      line.inkLeft = std::min(line.inkLeft, x);
      line.inkRight = std::max(line.inkRight, x + 1);
      line.inkTop = std::min(line.inkTop, y);
      line.inkBottom = y + 1;
    }
  }
  if (line.inkBottom == 0) line.inkLeft = line.inkRight = line.inkTop = 0;
}

// Sizes the buffers once; draws a line's text anew when it changed and then
// the box's pixels, which wait for the next upload. No OpenGL call.
void UpdateText(const OverlayContent& content, OverlayCache& cache) {
  if (!cache.ready) {
    // The rows without a selection's lines fit the box texture whatever the
    // font; with them, the real font's lines (21 pixels) fit as well.
    constexpr auto rows = static_cast<std::int64_t>(OVERLAY_LINE_COUNT) - 2;
    cache.lineHeight = std::clamp<std::int64_t>(
        TextLineHeight(), 1, std::min<std::int64_t>(OVERLAY_TEXT_HEIGHT,
                                                    (OVERLAY_BOX_TEXTURE_HEIGHT - 2 * OVERLAY_PADDING) /
                                                        rows));
    // Left unwritten: each line writes the part it covers before it is read.
    const auto lineBytes = static_cast<std::size_t>(OVERLAY_TEXT_WIDTH * cache.lineHeight);
    cache.coverage.reset(new std::uint8_t[lineBytes * OVERLAY_LINE_COUNT]);
    cache.drawn.reset(new std::uint8_t[lineBytes * 4]);
    for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
      OverlayCache::Line& line = cache.lines[n];
      line.pixels = cache.coverage.get() + n * lineBytes;
      line.text.fill('\0');
      line.text[0] = '\x01';  // no text matches: every line is drawn once
      line.width = 0;
    }
    // Room for every row, filled only as far as the lines reach.
    cache.boxPixels.reserve(static_cast<std::size_t>(OVERLAY_TEXT_WIDTH * OVERLAY_BOX_TEXTURE_HEIGHT * 4));
    cache.ready = true;
  }
  bool changed = cache.selectionShown != content.selectionShown;
  cache.selectionShown = content.selectionShown;
  for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
    OverlayCache::Line& line = cache.lines[n];
    if (std::strcmp(line.text.data(), content.lines[n].data()) == 0) continue;
    line.text = content.lines[n];
    DrawLineText(cache, line);
    FindInk(line, cache.lineHeight);
    changed = true;
  }
  if (!changed) return;
  ComposeBox(cache);
  cache.boxStale = true;
}

// A texture's picture averaged down to size × size pixels, upright (the
// texture's first row is the picture's bottom), as red, green and blue
// bytes, rows from the top; white where the texture has no image. Each
// pixel is the mean of the texels its square covers (at least one).
void MakeThumbnail(std::uint32_t texture, std::int64_t size, std::vector<std::uint8_t>& readBack,
                   std::vector<std::uint8_t>& thumbnail) {
  thumbnail.assign(static_cast<std::size_t>(size * size * 3), 255);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  if (width <= 0 || height <= 0) return;
  const std::int64_t w = width, h = height;
  try {
    readBack.resize(static_cast<std::size_t>(w * h * 4));
  } catch (const std::bad_alloc&) {
    return;  // a picture too large to read back here: the thumbnail stays white
  }
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data());
  glPopClientAttrib();
  for (std::int64_t y = 0; y < size; ++y) {
    // Rows from the picture's top: the texture's last rows.
    const std::int64_t firstRow = y * h / size;
    const std::int64_t endRow = std::max(firstRow + 1, (y + 1) * h / size);
    for (std::int64_t x = 0; x < size; ++x) {
      const std::int64_t firstColumn = x * w / size;
      const std::int64_t endColumn = std::max(firstColumn + 1, (x + 1) * w / size);
      std::int64_t sum[3] = {0, 0, 0};
      for (std::int64_t row = firstRow; row < endRow; ++row) {
        const std::uint8_t* texel = readBack.data() + ((h - 1 - row) * w + firstColumn) * 4;
        for (std::int64_t column = firstColumn; column < endColumn; ++column, texel += 4) {
          sum[0] += texel[0];
          sum[1] += texel[1];
          sum[2] += texel[2];
        }
      }
      const double count = static_cast<double>((endRow - firstRow) * (endColumn - firstColumn));
      std::uint8_t* out = thumbnail.data() + (y * size + x) * 3;
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>(RoundToInt64(static_cast<double>(sum[c]) / count));
      }
    }
  }
}

// Makes the thumbnails whose texture changed (the face's is shown only
// while a face is found) and lays them into the box texture. Reads the
// textures back through OpenGL.
void UpdateThumbnails(const OverlayContent& content, const TextureTable& textures,
                      OverlayCache& cache) {
  const std::array<std::int64_t, 2> wanted{
      content.faceFound ? std::int64_t{FaceTexture(textures, content.faceTexture)}
                        : OverlayCache::NO_THUMBNAIL,
      std::int64_t{FaceTexture(textures, content.clipboardTexture)}};
  if (wanted == cache.thumbnailTextures) return;
  const std::int64_t size = ThumbnailSize(cache);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] == cache.thumbnailTextures[i] || wanted[i] == OverlayCache::NO_THUMBNAIL ||
        size <= 0) {
      continue;
    }
    MakeThumbnail(static_cast<std::uint32_t>(wanted[i]), size, cache.readBack,
                  cache.thumbnails[i]);
  }
  cache.thumbnailTextures = wanted;
  ComposeBox(cache);
  cache.boxStale = true;
}

// Makes the box texture once, at its full size, and gives it the rows that
// drawing reads when they changed.
void UploadBox(OverlayCache& cache) {
  if (cache.boxTexture == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    cache.boxTexture = name;
    glBindTexture(GL_TEXTURE_2D, cache.boxTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(OVERLAY_TEXT_WIDTH),
                 static_cast<GLsizei>(OVERLAY_BOX_TEXTURE_HEIGHT), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // One texel to one pixel: nearest keeps the glyphs sharp.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  if (!cache.boxStale) return;
  cache.boxStale = false;
  if (cache.boxRows <= 0) return;
  glBindTexture(GL_TEXTURE_2D, cache.boxTexture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(OVERLAY_TEXT_WIDTH),
                  static_cast<GLsizei>(cache.boxRows), GL_RGBA, GL_UNSIGNED_BYTE,
                  cache.boxPixels.data());
}

// A rectangle of the box texture drawn at the same place in the window
// (the texture's pixel (0, 0) lies at the window's (OVERLAY_MARGIN,
// OVERLAY_MARGIN)), inside glBegin(GL_QUADS) and glEnd.
void BoxRectangle(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) {
  const float texelS = 1.0f / static_cast<float>(OVERLAY_TEXT_WIDTH);
  const float texelT = 1.0f / static_cast<float>(OVERLAY_BOX_TEXTURE_HEIGHT);
  const float s0 = static_cast<float>(left - OVERLAY_MARGIN) * texelS;
  const float t0 = static_cast<float>(top - OVERLAY_MARGIN) * texelT;
  const float s1 = s0 + static_cast<float>(width) * texelS;
  const float t1 = t0 + static_cast<float>(height) * texelT;
  const float x0 = static_cast<float>(left), y0 = static_cast<float>(top);
  const float x1 = static_cast<float>(left + width), y1 = static_cast<float>(top + height);
  glTexCoord2f(s0, t0);
  glVertex2f(x0, y0);
  glTexCoord2f(s1, t0);
  glVertex2f(x1, y0);
  glTexCoord2f(s1, t1);
  glVertex2f(x1, y1);
  glTexCoord2f(s0, t1);
  glVertex2f(x0, y1);
}

void DrawPanel(std::int64_t windowWidth, std::int64_t windowHeight, const OverlayCache& cache,
               OverlayGround ground) {
  // Window pixels, y downward from the top edge.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, static_cast<double>(windowWidth), static_cast<double>(windowHeight), 0.0, -1.0,
          1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);

  // The box, opaque: it keeps the text readable on any picture and costs no
  // read of the pixels under it. A flat colour costs less per pixel than a
  // texture, so only the rectangle of each line that holds ink, and the
  // thumbnails, are drawn from the box texture.
  const OverlayBox box = OverlayBoxOf(cache);
  if (ground == OverlayGround::Paint) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(BOX_COLOUR[0] / 255.0f, BOX_COLOUR[1] / 255.0f, BOX_COLOUR[2] / 255.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(static_cast<float>(box.left), static_cast<float>(box.top));
    glVertex2f(static_cast<float>(box.left + box.width), static_cast<float>(box.top));
    glVertex2f(static_cast<float>(box.left + box.width), static_cast<float>(box.top + box.height));
    glVertex2f(static_cast<float>(box.left), static_cast<float>(box.top + box.height));
    glEnd();
  }
  // The texels as they are: replacing costs the software renderer less per
  // pixel than modulating by white, with the same result. (The state comes
  // back with the attributes at the end.)
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBindTexture(GL_TEXTURE_2D, cache.boxTexture);
  // All in one draw: each draw has a cost of its own in the renderer,
  // beside its pixels.
  glBegin(GL_QUADS);
  for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
    if (!LineDrawn(cache, n)) continue;
    const OverlayCache::Line& line = cache.lines[n];
    const std::int64_t right = std::min(line.inkRight, box.left + box.width - LineLeft(cache, n));
    if (right <= line.inkLeft || line.inkBottom <= line.inkTop) continue;
    BoxRectangle(LineLeft(cache, n) + line.inkLeft, LineTop(cache, n) + line.inkTop,
                 right - line.inkLeft, line.inkBottom - line.inkTop);
  }
  const std::int64_t size = ThumbnailSize(cache);
  for (std::size_t i = 0; i < cache.thumbnailTextures.size(); ++i) {
    if (ThumbnailShown(cache, i)) BoxRectangle(ThumbnailLeft(), ThumbnailTop(cache, i), size, size);
  }
  glEnd();

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
}

}  // namespace

const char* FaceSideName(std::int64_t faceSlot) {
  constexpr const char* NAMES[6] = {"-z", "+z", "-x", "+x", "bottom", "top"};
  return faceSlot >= 1 && faceSlot <= 6 ? NAMES[faceSlot - 1] : "";
}

OverlayContent OverlayContentFor(const std::string& mapName, bool unsaved, const CubeMap& map,
                                 const Camera& camera, const TrigTables& tables,
                                 std::int64_t selectedFace, const TextureTable& textures,
                                 const FaceClipboard& clipboard, std::string_view notice,
                                 const OverlaySelection& marked) {
  OverlayContent content;
  Format(content.lines[OVERLAY_NAME], "%s%s", mapName.empty() ? NEW_MAP_NAME : mapName.c_str(),
         unsaved ? " *" : "");

  const FaceSelection selection = SelectFace(map, camera, tables, selectedFace);
  if (selection.found) {
    const FaceParams& face = CellAt(map, selection.cellX, selection.cellY, selection.cellZ)
                                 .faces[static_cast<std::size_t>(selection.faceSlot - 1)];
    content.faceFound = true;
    content.cellX = selection.cellX;
    content.cellY = selection.cellY;
    content.cellZ = selection.cellZ;
    content.faceSlot = selection.faceSlot;
    content.faceTexture = face.texture;
    Format(content.lines[OVERLAY_PICK], "cell %" PRId64 ", %" PRId64 ", %" PRId64 "  face %s",
           selection.cellX, selection.cellY, selection.cellZ, FaceSideName(selection.faceSlot));
    FormatTexture(content.lines[OVERLAY_FACE_TEXTURE], "texture ", face.texture, textures);
    Format(content.lines[OVERLAY_FACE_REPEATS], "repeats %u x %u", unsigned{face.repeatX},
           unsigned{face.repeatY});
  } else {
    Format(content.lines[OVERLAY_PICK], "%s", "nothing in reach");
  }

  if (marked.shown) {
    const CellBox& box = marked.box;
    const CellIndex size = BoxSize(box);
    content.selectionShown = true;
    Format(content.lines[OVERLAY_SELECTION],
           "selection %" PRId64 ", %" PRId64 ", %" PRId64 " to %" PRId64 ", %" PRId64 ", %" PRId64,
           box.first.i, box.first.j, box.first.k, box.second.i, box.second.j, box.second.k);
    Format(content.lines[OVERLAY_SELECTION_SIZE],
           "size %" PRId64 " x %" PRId64 " x %" PRId64 "  %" PRId64 " cells  %" PRId64 " solid",
           size.i, size.j, size.k, BoxCellCount(box), marked.solidCells);
  }

  content.clipboardTexture = clipboard.texture;
  FormatTexture(content.lines[OVERLAY_CLIPBOARD_TEXTURE], "copied texture ", clipboard.texture,
                textures);
  Format(content.lines[OVERLAY_CLIPBOARD_REPEATS], "repeats %u x %u", unsigned{clipboard.repeatX},
         unsigned{clipboard.repeatY});
  for (std::size_t n = OVERLAY_NOTICE; n <= OVERLAY_NOTICE_3 && !notice.empty(); ++n) {
    const std::size_t end = n < OVERLAY_NOTICE_3 ? notice.find('\n') : std::string_view::npos;
    const std::string_view part = notice.substr(0, end);
    Format(content.lines[n], "%.*s", static_cast<int>(part.size()), part.data());
    notice = end == std::string_view::npos ? std::string_view() : notice.substr(end + 1);
  }
  return content;
}

OverlayBox PrepareInfoOverlay(const OverlayContent& content, OverlayCache& cache) {
  UpdateText(content, cache);
  return OverlayBoxOf(cache);
}

OverlayBox OverlayBoxOf(const OverlayCache& cache) {
  std::int64_t right = LineLeft(cache, OVERLAY_FACE_TEXTURE);  // room for the thumbnails
  for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
    if (LineDrawn(cache, n)) right = std::max(right, LineLeft(cache, n) + cache.lines[n].width);
  }
  OverlayBox box;
  box.left = OVERLAY_MARGIN;
  box.top = OVERLAY_MARGIN;
  box.width = std::min(right + OVERLAY_PADDING - OVERLAY_MARGIN, OVERLAY_TEXT_WIDTH);
  // The selection's lines while there is one, the notice's lines only while
  // there is a notice.
  std::int64_t rows = LineRow(cache, OVERLAY_NOTICE);
  for (std::size_t n = OVERLAY_NOTICE; n <= OVERLAY_NOTICE_3; ++n) {
    if (cache.lines[n].width > 0 && LineDrawn(cache, n)) rows = LineRow(cache, n) + 1;
  }
  box.height = rows * cache.lineHeight + 2 * OVERLAY_PADDING;
  return box;
}

void DrawInfoOverlay(const OverlayContent& content, const Camera& camera,
                     const TextureTable& textures, std::int64_t windowWidth,
                     std::int64_t windowHeight, OverlayCache& cache, OverlayGround ground) {
  // Everything this changes comes back at the end: the next frame's scene
  // starts from the same state with or without the overlay.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  UpdateText(content, cache);
  UpdateThumbnails(content, textures, cache);
  UploadBox(cache);
  if (content.faceFound) DrawOutline(content, camera);
  DrawPanel(windowWidth, windowHeight, cache, ground);
  glPopAttrib();
}

void DrawSceneUnderInfoOverlay(const OverlayContent& content, const CellBox* selection,
                               const CubeMap& map, const StartPosition& start,
                               const Camera& camera, const TextureTable& textures,
                               std::int64_t windowWidth, std::int64_t windowHeight,
                               OverlayCache& cache) {
  const OverlayBox box = PrepareInfoOverlay(content, cache);
  DrawSceneUnder(box, OVERLAY_BOX_COLOUR, windowWidth, windowHeight, map, start, camera, textures);
  // The wire box's hidden edges are drawn where the depth lies nearer than
  // they do, which the box's pixels now all do.
  if (selection != nullptr) DrawSelectionBox(*selection, camera);
  DrawInfoOverlay(content, camera, textures, windowWidth, windowHeight, cache,
                  selection != nullptr ? OverlayGround::Paint : OverlayGround::AlreadyPainted);
}

}  // namespace cme
