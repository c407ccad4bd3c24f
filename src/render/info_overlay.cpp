#include "render/info_overlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/window.h"
#include "render/scene_renderer.h"

namespace cme {
namespace {

template <typename... Values>
void Format(OverlayText& line, const char* format, Values... values) {
  std::snprintf(line.data(), line.size(), format, values...);
}

// "texture 5  Textures/CAPT0005.BMP", with " (missing)" when its file was
// not read, or "texture 300  (no such texture)" beyond the table.
void FormatTexture(OverlayText& line, const char* label, std::uint16_t texture,
                   const TextureTable& textures) {
  const unsigned number = texture;
  if (texture >= TEXTURE_COUNT) {
    Format(line, "%s%u  (no such texture)", label, number);
    return;
  }
  // The library's own file names, without building a string per frame.
  char file[32];
  if (texture == 23) {
    std::snprintf(file, sizeof file, "Textures/TestPic256.BMP");
  } else if (texture == 24) {
    std::snprintf(file, sizeof file, "Textures/TestPic500.BMP");
  } else {
    std::snprintf(file, sizeof file, "Textures/CAPT%04u.BMP", number);
  }
  Format(line, "%s%u  %s%s", label, number, file, textures.loaded[texture] ? "" : " (missing)");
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

// Makes the line textures once; draws a line's text anew when it changed.
void UpdateText(const OverlayContent& content, OverlayCache& cache) {
  if (!cache.ready) {
    cache.pixels.assign(static_cast<std::size_t>(OVERLAY_TEXT_WIDTH * OVERLAY_TEXT_HEIGHT * 4), 0);
    cache.lineHeight = std::clamp<std::int64_t>(TextLineHeight(), 1, OVERLAY_TEXT_HEIGHT);
    for (OverlayCache::Line& line : cache.lines) {
      GLuint name = 0;
      glGenTextures(1, &name);
      line.texture = name;
      line.text.fill('\0');
      line.text[0] = '\x01';  // no text matches: every line is drawn once
      line.width = 0;
    }
    cache.ready = true;
  }
  for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
    OverlayCache::Line& line = cache.lines[n];
    if (std::strcmp(line.text.data(), content.lines[n].data()) == 0) continue;
    line.text = content.lines[n];
    line.width = RenderTextLine(line.text.data(), cache.pixels.data(), OVERLAY_TEXT_WIDTH,
                                OVERLAY_TEXT_HEIGHT);
    glBindTexture(GL_TEXTURE_2D, line.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(OVERLAY_TEXT_WIDTH),
                 static_cast<GLsizei>(OVERLAY_TEXT_HEIGHT), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 cache.pixels.data());
    // One texel to one pixel: nearest keeps the glyphs sharp.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
}

// Where each line and the thumbnails go, from the line height.
std::int64_t ThumbnailSize(const OverlayCache& cache) { return 2 * cache.lineHeight - 4; }

std::int64_t LineLeft(const OverlayCache& cache, std::size_t n) {
  const std::int64_t left = OVERLAY_MARGIN + OVERLAY_PADDING;
  return n >= OVERLAY_FACE_TEXTURE ? left + ThumbnailSize(cache) + OVERLAY_PADDING : left;
}

std::int64_t LineTop(const OverlayCache& cache, std::size_t n) {
  return OVERLAY_MARGIN + OVERLAY_PADDING + static_cast<std::int64_t>(n) * cache.lineHeight;
}

void Rectangle(GLenum mode, float left, float top, float right, float bottom) {
  glBegin(mode);
  glVertex2f(left, top);
  glVertex2f(right, top);
  glVertex2f(right, bottom);
  glVertex2f(left, bottom);
  glEnd();
}

// A picture square with its top at the given line: the texture upright
// (t = 0 is the picture's bottom edge), white where it has no image.
void DrawThumbnail(const OverlayCache& cache, std::size_t line, std::uint32_t texture) {
  const float left = static_cast<float>(OVERLAY_MARGIN + OVERLAY_PADDING);
  const float top = static_cast<float>(LineTop(cache, line) + 2);
  const float size = static_cast<float>(ThumbnailSize(cache));
  glEnable(GL_TEXTURE_2D);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(left, top);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(left + size, top);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(left + size, top + size);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(left, top + size);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glColor4f(0.6f, 0.6f, 0.6f, 1.0f);
  Rectangle(GL_LINE_LOOP, left - 0.5f, top - 0.5f, left + size + 0.5f, top + size + 0.5f);
}

void DrawTextLine(const OverlayCache& cache, std::size_t n) {
  const OverlayCache::Line& line = cache.lines[n];
  if (line.width <= 0) return;
  const float left = static_cast<float>(LineLeft(cache, n));
  const float top = static_cast<float>(LineTop(cache, n));
  const float right = left + static_cast<float>(line.width);
  const float bottom = top + static_cast<float>(cache.lineHeight);
  const float s = static_cast<float>(line.width) / static_cast<float>(OVERLAY_TEXT_WIDTH);
  const float t = static_cast<float>(cache.lineHeight) / static_cast<float>(OVERLAY_TEXT_HEIGHT);
  glBindTexture(GL_TEXTURE_2D, line.texture);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(left, top);
  glTexCoord2f(s, 0.0f);
  glVertex2f(right, top);
  glTexCoord2f(s, t);
  glVertex2f(right, bottom);
  glTexCoord2f(0.0f, t);
  glVertex2f(left, bottom);
  glEnd();
}

void DrawPanel(const OverlayContent& content, const TextureTable& textures,
               std::int64_t windowWidth, std::int64_t windowHeight, const OverlayCache& cache) {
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
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.0f);

  // A dark box behind the text keeps it readable on any picture.
  const OverlayBox box = OverlayBoxOf(cache);
  glColor4f(0.0f, 0.0f, 0.0f, 0.85f);
  Rectangle(GL_QUADS, static_cast<float>(box.left), static_cast<float>(box.top),
            static_cast<float>(box.left + box.width), static_cast<float>(box.top + box.height));

  if (content.faceFound) {
    DrawThumbnail(cache, OVERLAY_FACE_TEXTURE, FaceTexture(textures, content.faceTexture));
  }
  DrawThumbnail(cache, OVERLAY_CLIPBOARD_TEXTURE, FaceTexture(textures, content.clipboardTexture));

  glEnable(GL_TEXTURE_2D);
  for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
    // The pick's line stands out; the rest is plain white.
    if (n == OVERLAY_PICK) {
      glColor4f(0.6f, 0.9f, 1.0f, 1.0f);
    } else {
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    DrawTextLine(cache, n);
  }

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
                                 const FaceClipboard& clipboard) {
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

  content.clipboardTexture = clipboard.texture;
  FormatTexture(content.lines[OVERLAY_CLIPBOARD_TEXTURE], "copied texture ", clipboard.texture,
                textures);
  Format(content.lines[OVERLAY_CLIPBOARD_REPEATS], "repeats %u x %u", unsigned{clipboard.repeatX},
         unsigned{clipboard.repeatY});
  return content;
}

OverlayBox OverlayBoxOf(const OverlayCache& cache) {
  std::int64_t right = LineLeft(cache, OVERLAY_FACE_TEXTURE);  // room for the thumbnails
  for (std::size_t n = 0; n < OVERLAY_LINE_COUNT; ++n) {
    right = std::max(right, LineLeft(cache, n) + cache.lines[n].width);
  }
  OverlayBox box;
  box.left = OVERLAY_MARGIN;
  box.top = OVERLAY_MARGIN;
  box.width = right + OVERLAY_PADDING - OVERLAY_MARGIN;
  box.height = static_cast<std::int64_t>(OVERLAY_LINE_COUNT) * cache.lineHeight + 2 * OVERLAY_PADDING;
  return box;
}

void DrawInfoOverlay(const OverlayContent& content, const Camera& camera,
                     const TextureTable& textures, std::int64_t windowWidth,
                     std::int64_t windowHeight, OverlayCache& cache) {
  // Everything this changes comes back at the end: the next frame's scene
  // starts from the same state with or without the overlay.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  UpdateText(content, cache);
  if (content.faceFound) DrawOutline(content, camera);
  DrawPanel(content, textures, windowWidth, windowHeight, cache);
  glPopAttrib();
}

}  // namespace cme
