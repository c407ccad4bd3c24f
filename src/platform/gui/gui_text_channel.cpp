// The window's text channel, shared by the window layers: the channel's
// lines, the typed line's editing, and the panel over the frozen scene,
// drawn with OpenGL 1.1 (pixel rectangles and a few primitives).
#include "platform/gui/gui_text_channel.h"

#include <GL/gl.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/text_items.h"

namespace cme {
namespace gui {
namespace {

constexpr std::size_t KEPT_LINES = 64;
constexpr std::size_t SHOWN_LINES = 14;
constexpr int PANEL_MARGIN = 24;
constexpr int PANEL_PADDING = 14;

struct Channel {
  std::deque<std::string> lines;
  std::vector<std::uint8_t> scene;  // the frozen scene, RGBA rows bottom-up
  int sceneWidth = 0;               // its size in pixels
  int sceneHeight = 0;
  bool sceneValid = false;
  std::uint64_t frozenAtFrame = ~std::uint64_t{0};
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

void AddLine(const std::string& text) {
  Channel& c = TheChannel();
  c.lines.push_back(text);
  while (c.lines.size() > KEPT_LINES) c.lines.pop_front();
}

// One line of text with its top-left corner at (x, top) of a panel area of
// width × height, in units of `zoom` pixels each way.
void DrawTextLine(const std::string& text, int x, int top, Rgba colour, int width,
                  int height, int zoom) {
  TextImage image;
  if (!RenderChannelText(text.c_str(), colour, image)) return;
  const int visibleWidth = std::min(image.width, width - x);
  if (visibleWidth > 0) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.pitch / 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Image rows run downward from the top.
    glPixelZoom(static_cast<float>(zoom), -static_cast<float>(zoom));
    glRasterPos2i(x, height - top);
    glDrawPixels(visibleWidth, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
  }
  ReleaseChannelText(image);
}

}  // namespace

// The image is read from the back buffer: Mesa keeps the presented frame
// there, while its front buffer reads back black; a driver that flips
// buffers holds the frame before, which looks the same to the user.
void FreezeScene(int width, int height, std::uint64_t framesPresented) {
  Channel& c = TheChannel();
  if (c.frozenAtFrame == framesPresented) return;
  c.frozenAtFrame = framesPresented;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  c.scene.resize(bytes);
  c.sceneWidth = width;
  c.sceneHeight = height;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, c.scene.data());
  glReadBuffer(GL_BACK);
  glPopClientAttrib();
  c.sceneValid = glGetError() == GL_NO_ERROR;
}

void DrawChannel(int pixelWidth, int pixelHeight, int zoom, const std::string* openLine,
                 const char* hint) {
  Channel& c = TheChannel();
  if (zoom < 1) zoom = 1;
  // The panel is laid out in units of `zoom` pixels.
  const int width = pixelWidth / zoom;
  const int height = pixelHeight / zoom;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, static_cast<double>(pixelWidth) / zoom, 0, static_cast<double>(pixelHeight) / zoom,
          -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glViewport(0, 0, pixelWidth, pixelHeight);

  glClearColor(0.05f, 0.06f, 0.08f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (c.sceneValid && c.sceneWidth > 0 && c.sceneHeight > 0) {
    // The scene as it was frozen, stretched over the window when the window
    // has changed its size since, as the scene itself would be.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelZoom(static_cast<float>(pixelWidth) / static_cast<float>(c.sceneWidth),
                static_cast<float>(pixelHeight) / static_cast<float>(c.sceneHeight));
    glRasterPos2i(0, 0);
    glDrawPixels(c.sceneWidth, c.sceneHeight, GL_RGBA, GL_UNSIGNED_BYTE, c.scene.data());
  }

  std::vector<const std::string*> shown;
  const std::size_t historyRoom = SHOWN_LINES - (openLine ? 1 : 0);
  const std::size_t first = c.lines.size() > historyRoom ? c.lines.size() - historyRoom : 0;
  for (std::size_t i = first; i < c.lines.size(); ++i) shown.push_back(&c.lines[i]);

  const int lineHeight = ChannelLineHeight();
  const int rows = static_cast<int>(shown.size()) + (openLine ? 1 : 0) + 2;
  const int panelHeight = rows * lineHeight + 2 * PANEL_PADDING;
  const int panelTop = height - PANEL_MARGIN - panelHeight;

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The panel: a dark translucent box with a light frame.
  auto panelCorners = [&](GLenum mode) {
    glBegin(mode);
    glVertex2i(PANEL_MARGIN, height - panelTop);
    glVertex2i(width - PANEL_MARGIN, height - panelTop);
    glVertex2i(width - PANEL_MARGIN, PANEL_MARGIN);
    glVertex2i(PANEL_MARGIN, PANEL_MARGIN);
    glEnd();
  };
  glColor4f(0.0f, 0.0f, 0.0f, 0.78f);
  panelCorners(GL_QUADS);
  glColor4f(0.55f, 0.75f, 1.0f, 0.9f);
  panelCorners(GL_LINE_LOOP);

  const int x = PANEL_MARGIN + PANEL_PADDING;
  int top = panelTop + PANEL_PADDING;
  for (const std::string* line : shown) {
    DrawTextLine(*line, x, top, Rgba{225, 228, 235, 255}, width, height, zoom);
    top += lineHeight;
  }
  if (openLine) {
    DrawTextLine(*openLine + "_", x, top, Rgba{255, 230, 120, 255}, width, height, zoom);
    top += lineHeight;
  }
  top += lineHeight;
  DrawTextLine(hint, x, top, Rgba{120, 200, 255, 255}, width, height, zoom);

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

void EndTypedLine(const std::string& prompt, const std::string& typed, TextEntry outcome) {
  AddLine(prompt + typed + (outcome == TextEntry::Cancelled ? "  (cancelled)" : ""));
}

}  // namespace gui

void TextWriteLine(const std::string& text) { gui::AddLine(text); }

void TextClear() { gui::TheChannel().lines.clear(); }

TextEntry TextReadInteger(const std::string& prompt, bool questionMark,
                          std::int64_t& value) {
  std::string line;
  const TextEntry outcome = gui::ReadChannelLine(prompt + (questionMark ? "? " : ""), line);
  if (outcome == TextEntry::Entered) value = FirstIntegerItem(line);
  return outcome;
}

TextEntry TextReadLine(const std::string& prompt, std::string& item) {
  std::string line;
  const TextEntry outcome = gui::ReadChannelLine(prompt, line);
  if (outcome == TextEntry::Entered) item = FirstTextItem(line);
  return outcome;
}

}  // namespace cme
