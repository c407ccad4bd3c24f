// The editor's frame with the information overlay shown, drawn by a real
// OpenGL driver (an off-screen context): the scene leaves the overlay's box
// to it, and the picture is the one of the scene with the overlay drawn
// over it, pixel for pixel.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "platform/offscreen_gl.h"
#include "render/info_overlay.h"
#include "render/scene_renderer.h"
#include "render/selection_box.h"
#include "support/fake_platform.h"
#include "world/cube_map.h"

namespace cme {
namespace {

constexpr std::int64_t WIDTH = 1024, HEIGHT = 768;

using Pixels = std::vector<std::uint8_t>;

class FramePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
#if defined(__SANITIZE_ADDRESS__)
    // The test programs count allocations through their own operator new
    // and delete (support/allocation_watch), and the software driver's
    // code generator frees memory that AddressSanitizer saw it allocate
    // with its own: a mismatch this test did not make. The other builds
    // (release, ThreadSanitizer) run it.
    GTEST_SKIP() << "the software driver's allocations under AddressSanitizer";
#endif
    std::string error;
    if (!OpenOffscreenGl(WIDTH, HEIGHT, error)) GTEST_SKIP() << "no OpenGL context: " << error;
    glViewport(0, 0, static_cast<GLsizei>(WIDTH), static_cast<GLsizei>(HEIGHT));
    ApplyGlDefaults();
    // 25 small textures of two colours each, in checks.
    for (std::size_t n = 0; n < TEXTURE_COUNT; ++n) {
      std::uint8_t texels[8 * 8 * 4];
      for (int t = 0; t < 64; ++t) {
        const bool odd = (t / 8 + t % 8) % 2 != 0;
        texels[t * 4 + 0] = static_cast<std::uint8_t>(odd ? 40 * (n % 6) : 255 - 9 * n);
        texels[t * 4 + 1] = static_cast<std::uint8_t>(odd ? 30 * (n % 8) : 10 * n);
        texels[t * 4 + 2] = static_cast<std::uint8_t>(odd ? 200 : 7 * n);
        texels[t * 4 + 3] = 255;
      }
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      textures.names[n] = name;
      textures.loaded[n] = true;
    }
    // A room whose walls, floor and ceiling carry every texture, with a few
    // pillars, seen from inside, turned so that the top-left corner of the
    // window shows walls and a pillar's edge.
    // Every wall lies within the far plane.
    ResizeCubeMap(map, 7, 5, 7);
    for (std::int64_t i = 0; i <= 7; ++i) {
      for (std::int64_t j = 0; j <= 5; ++j) {
        for (std::int64_t k = 0; k <= 7; ++k) {
          const bool wall = i == 0 || i == 7 || j == 0 || j == 5 || k == 0 || k == 7;
          const bool pillar = (i == 2 && k == 2) || (i == 5 && k == 2 && j < 3);
          if (wall || pillar) SetCellSolid(map, i, j, k, (i * 7 + j * 3 + k) % 25);
        }
      }
    }
    start = StartPosition{300, 250, 500, 30, 0, 0};
    camera.x = 420;
    camera.y = 280;
    camera.z = 540;
    camera.pan = 25;
    camera.tilt = -12;
    camera.roll = 3;
    content = OverlayContentFor("castle.cbm", true, map, camera, tables(), 0, textures,
                                FaceClipboard{}, "Unsaved changes kept in somewhere.cbm");
  }
  void TearDown() override {
    CloseOffscreenGl();
    fake::Reset();
  }

  static const TrigTables& tables() {
    static const TrigTables filled = [] {
      TrigTables t;
      FillTrigTables(t);
      return t;
    }();
    return filled;
  }

  Pixels Read() {
    Pixels rgba;
    std::string error;
    EXPECT_TRUE(ReadOffscreenPixels(rgba, error)) << error;
    return rgba;
  }

  // The frame as the overlay used to be drawn: the whole scene, then the
  // overlay over it.
  Pixels SceneThenOverlay(OverlayCache& cache) {
    drawScene(map, start, camera, textures);
    DrawInfoOverlay(content, camera, textures, WIDTH, HEIGHT, cache);
    return Read();
  }
  // The editor's frame: the box prepared, the scene under it, the overlay.
  Pixels EditorFrame(OverlayCache& cache) {
    DrawSceneUnderInfoOverlay(content, nullptr, map, start, camera, textures, WIDTH, HEIGHT, cache);
    return Read();
  }

  TextureTable textures;
  CubeMap map;
  StartPosition start;
  Camera camera;
  OverlayContent content;
};

bool Inside(const OverlayBox& box, std::int64_t x, std::int64_t y) {
  return x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height;
}

// Pixels (x, y from the top-left corner) where the two pictures differ,
// counted inside and outside the box.
struct Differences {
  std::size_t inside = 0, outside = 0;
};
Differences Compare(const Pixels& a, const Pixels& b, const OverlayBox& box) {
  Differences d;
  for (std::int64_t y = 0; y < HEIGHT; ++y) {
    for (std::int64_t x = 0; x < WIDTH; ++x) {
      const std::size_t at = static_cast<std::size_t>((y * WIDTH + x) * 4);
      const bool same = a[at] == b[at] && a[at + 1] == b[at + 1] && a[at + 2] == b[at + 2];
      if (same) continue;
      (Inside(box, x, y) ? d.inside : d.outside) += 1;
    }
  }
  return d;
}

TEST_F(FramePicture, TheSceneLeavesTheOverlaysBoxToItAndThePictureStaysTheSame) {
  ASSERT_TRUE(content.faceFound) << "the outline is drawn too";
  OverlayCache oldCache, newCache, bareCache;
  const Pixels scene = [&] {
    drawScene(map, start, camera, textures);
    return Read();
  }();
  const Pixels before = SceneThenOverlay(oldCache);
  const OverlayBox box = OverlayBoxOf(oldCache);
  ASSERT_GT(box.width * box.height, 0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame == 0 ? "first frame: text drawn" : "second frame: text kept");
    const Pixels now = EditorFrame(newCache);
    const Differences fromBefore = Compare(now, before, box);
    EXPECT_EQ(fromBefore.inside, 0u);
    EXPECT_EQ(fromBefore.outside, 0u);
    // Inside the box every pixel is the box texture's pixel at the same
    // place: the text and the thumbnails as composed, on the ground,
    // however little of it the drawing textures.
    std::size_t unlike = 0, compared = 0;
    for (std::int64_t y = box.top; y < box.top + box.height; ++y) {
      for (std::int64_t x = box.left; x < box.left + box.width; ++x) {
        const std::size_t at = static_cast<std::size_t>((y * WIDTH + x) * 4);
        ++compared;
        // Below the texture's rows that hold lines (the box's bottom
        // padding) the box is its ground colour.
        if (y - OVERLAY_MARGIN >= newCache.boxRows) {
          const std::uint8_t ground[3] = {OVERLAY_BOX_COLOUR.red, OVERLAY_BOX_COLOUR.green,
                                          OVERLAY_BOX_COLOUR.blue};
          for (int c = 0; c < 3; ++c) unlike += now[at + c] != ground[c];
          continue;
        }
        const std::size_t texel = static_cast<std::size_t>(
            ((y - OVERLAY_MARGIN) * OVERLAY_TEXT_WIDTH + x - OVERLAY_MARGIN) * 4);
        for (int c = 0; c < 3; ++c) unlike += now[at + c] != newCache.boxPixels.at(texel + c);
      }
    }
    EXPECT_GT(compared, static_cast<std::size_t>(box.width * box.height) / 2);
    EXPECT_EQ(unlike, 0u);
  }
  // The scene alone is the same outside the box; inside, nothing of it is
  // drawn (every pixel is the box's colour), where it does show in full.
  const Pixels under = [&] {
    DrawSceneUnder(PrepareInfoOverlay(content, bareCache), OVERLAY_BOX_COLOUR, WIDTH, HEIGHT, map,
                   start, camera, textures);
    return Read();
  }();
  EXPECT_EQ(Compare(under, scene, box).outside, 0u);
  std::size_t sceneShown = 0, underGround = 0;
  for (std::int64_t y = box.top; y < box.top + box.height; ++y) {
    for (std::int64_t x = box.left; x < box.left + box.width; ++x) {
      const std::size_t at = static_cast<std::size_t>((y * WIDTH + x) * 4);
      sceneShown += scene[at] + scene[at + 1] + scene[at + 2] > 0;
      underGround += under[at] == OVERLAY_BOX_COLOUR.red &&
                     under[at + 1] == OVERLAY_BOX_COLOUR.green &&
                     under[at + 2] == OVERLAY_BOX_COLOUR.blue;
    }
  }
  EXPECT_EQ(sceneShown, static_cast<std::size_t>(box.width * box.height)) << "walls all over";
  EXPECT_EQ(underGround, static_cast<std::size_t>(box.width * box.height))
      << "every pixel of the box was left to the overlay, on its ground";
}

// A thumbnail shows its texture's picture upright, each pixel the mean of
// the texels its square covers (halves to even), and a texture without an
// image as white.
TEST_F(FramePicture, ThumbnailsShowTheirPictureUprightAveragedAndWhiteWithoutOne) {
  ASSERT_TRUE(content.faceFound);
  OverlayCache cache;
  DrawSceneUnderInfoOverlay(content, nullptr, map, start, camera, textures, WIDTH, HEIGHT, cache);
  const std::int64_t size = 2 * cache.lineHeight - 4;
  ASSERT_GT(size, 0);
  // Twice the thumbnail's size: each of its pixels covers 2 x 2 texels.
  // Red tells the picture's top half (200, the texels of the thumbnail's
  // first size / 2 rows) from its bottom half (10);
  // green alternates 0 and 255 by column (mean 127.5: 128), blue 2 and 3
  // by row (mean 2.5: 2).
  const std::int64_t side = 2 * size;
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(side * side * 4));
  for (std::int64_t row = 0; row < side; ++row) {     // the texture's rows: bottom first
    for (std::int64_t column = 0; column < side; ++column) {
      std::uint8_t* t = texels.data() + (row * side + column) * 4;
      t[0] = side - 1 - row < 2 * (size / 2) ? 200 : 10;
      t[1] = column % 2 == 0 ? 0 : 255;
      t[2] = row % 2 == 0 ? 2 : 3;
      t[3] = 255;
    }
  }
  GLuint picture = 0, empty = 0;
  glGenTextures(1, &picture);
  glBindTexture(GL_TEXTURE_2D, picture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(side), static_cast<GLsizei>(side),
               0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glGenTextures(1, &empty);
  textures.names[content.faceTexture] = picture;
  textures.names[content.clipboardTexture] = empty;
  DrawSceneUnderInfoOverlay(content, nullptr, map, start, camera, textures, WIDTH, HEIGHT, cache);
  const Pixels shown = Read();
  auto pixel = [&](std::int64_t x, std::int64_t y) {
    const std::uint8_t* p = shown.data() + (y * WIDTH + x) * 4;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::int64_t left = OVERLAY_MARGIN + OVERLAY_PADDING;
  const std::int64_t faceTop = left + 2 * cache.lineHeight + 2;
  const std::int64_t copiedTop = left + 4 * cache.lineHeight + 2;
  std::size_t unlike = 0;
  for (std::int64_t y = 0; y < size; ++y) {
    for (std::int64_t x = 0; x < size; ++x) {
      const std::vector<int> face{y < size / 2 ? 200 : 10, 128, 2};
      unlike += pixel(left + x, faceTop + y) != face;
      unlike += pixel(left + x, copiedTop + y) != std::vector<int>{255, 255, 255};
    }
  }
  EXPECT_EQ(unlike, 0u) << "face thumbnail's top-left "
                        << ::testing::PrintToString(pixel(left, faceTop)) << ", bottom-left "
                        << ::testing::PrintToString(pixel(left, faceTop + size - 1))
                        << ", copied " << ::testing::PrintToString(pixel(left, copiedTop));
  glDeleteTextures(1, &picture);
  glDeleteTextures(1, &empty);
}

// A selection around the whole room: its wire box lies behind the walls,
// and its hidden edges, drawn where a face lies in front of them, cross the
// overlay's corner, where the box's pixels hold the nearest depth. The
// overlay's ground must cover them as it covers them over the whole scene.
TEST_F(FramePicture, TheSelectionsHiddenEdgesStayUnderTheOverlaysBox) {
  const CellBox room{{0, 0, 0}, {7, 5, 7}};
  OverlaySelection marked;
  marked.shown = true;
  marked.box = room;
  content = OverlayContentFor("castle.cbm", true, map, camera, tables(), 0, textures,
                              FaceClipboard{}, "Unsaved changes kept in somewhere.cbm", marked);
  ASSERT_TRUE(content.selectionShown);
  OverlayCache oldCache, newCache;
  const Pixels scene = [&] {
    drawScene(map, start, camera, textures);
    return Read();
  }();
  drawScene(map, start, camera, textures);
  DrawSelectionBox(room, camera);
  const Pixels wire = Read();
  DrawInfoOverlay(content, camera, textures, WIDTH, HEIGHT, oldCache);
  const Pixels before = Read();
  const OverlayBox box = OverlayBoxOf(oldCache);
  ASSERT_GT(Compare(wire, scene, box).inside, 0u) << "hidden edges cross the box";
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame == 0 ? "first frame: text drawn" : "second frame: text kept");
    DrawSceneUnderInfoOverlay(content, &room, map, start, camera, textures, WIDTH, HEIGHT,
                              newCache);
    const Differences fromBefore = Compare(Read(), before, box);
    EXPECT_EQ(fromBefore.inside, 0u);
    EXPECT_EQ(fromBefore.outside, 0u);
  }
}

}  // namespace
}  // namespace cme
