// The textures the build draws into run-files/Textures: all present under
// the names the library reads, decodable, of the stated sizes, each material
// clearly its own, tiling without seams, and the test charts upright.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gl_recorder.h"
#include "platform/image.h"
#include "render/texture_library.h"
#include "support/test_paths.h"

namespace cme {
namespace {

namespace fs = std::filesystem;

const fs::path RUN_FILES = cme::test::RunFilesDir();

struct Mean {
  double r = 0, g = 0, b = 0;
};

Mean MeanColour(const Image& image) {
  Mean m;
  const std::int64_t w = ImageWidth(image), h = ImageHeight(image);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const std::uint32_t c = ImagePixel(image, x, y);
      m.r += (c >> 16) & 0xFF;
      m.g += (c >> 8) & 0xFF;
      m.b += c & 0xFF;
    }
  }
  const double n = static_cast<double>(w * h);
  return {m.r / n, m.g / n, m.b / n};
}

int Difference(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift : {0, 8, 16}) sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
  return sum;
}

Image Load(std::int64_t index) {
  Image image;
  EXPECT_TRUE(LoadBmpImage((RUN_FILES / TextureFileName(index)).string(), image)) << index;
  return image;
}

TEST(TextureSetTest, MaterialsAreTileableAndEachClearlyItsOwn) {
  std::vector<Mean> means;
  for (std::int64_t n = 0; n < 23; ++n) {
    SCOPED_TRACE(TextureFileName(n));
    const Image image = Load(n);
    ASSERT_EQ(ImageWidth(image), 256u);
    ASSERT_EQ(ImageHeight(image), 256u);
    // Seams: the step across the wrap (last column to first, last row to
    // first) is no larger than the step at the same place of a pattern
    // whose period divides 128 (column 127 to 128), or than the larger
    // steps inside the picture.
    for (bool columns : {true, false}) {
      SCOPED_TRACE(columns ? "columns" : "rows");
      std::vector<double> steps;
      for (std::int64_t u = 0; u < 256; ++u) {
        double step = 0;
        for (std::int64_t v = 0; v < 256; ++v) {
          step += columns ? Difference(ImagePixel(image, u, v), ImagePixel(image, (u + 1) % 256, v))
                          : Difference(ImagePixel(image, v, u), ImagePixel(image, v, (u + 1) % 256));
        }
        steps.push_back(step);
      }
      const double wrap = steps[255], middle = steps[127];
      std::vector<double> inside(steps.begin(), steps.begin() + 255);
      std::sort(inside.begin(), inside.end());
      const double usual = inside[inside.size() * 9 / 10];
      EXPECT_LE(wrap, 1.5 * std::max(middle, usual) + 256);
    }
    means.push_back(MeanColour(image));
  }
  for (std::size_t a = 0; a < means.size(); ++a) {
    for (std::size_t b = a + 1; b < means.size(); ++b) {
      const double distance = std::hypot(means[a].r - means[b].r, means[a].g - means[b].g,
                                         means[a].b - means[b].b);
      EXPECT_GT(distance, 20) << "textures " << a << " and " << b << " look alike";
    }
  }
}

TEST(TextureSetTest, TestChartsShowWhichWayIsUpAndRight) {
  const struct {
    std::int64_t index;
    std::uint32_t size;
  } charts[] = {{23, 256}, {24, 500}};
  for (const auto& chart : charts) {
    SCOPED_TRACE(chart.size);
    const Image image = Load(chart.index);
    ASSERT_EQ(ImageWidth(image), chart.size);
    ASSERT_EQ(ImageHeight(image), chart.size);
    const std::int64_t nearSide = chart.size / 16, farSide = chart.size - 1 - chart.size / 16 - 8;
    const auto at = [&](std::int64_t x, std::int64_t y) { return ImagePixel(image, x, y) & 0xFFFFFF; };
    const auto dominant = [&](std::int64_t x, std::int64_t y) {
      const std::uint32_t c = at(x + 3, y + 3);  // off the grid lines
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (r > 150 && g > 150 && b < 100) return 'Y';
      if (r > 150 && g < 100 && b < 100) return 'R';
      if (g > 150 && r < 100 && b < 100) return 'G';
      if (b > 150 && r < 100 && g < 150) return 'B';
      return '?';
    };
    EXPECT_EQ(dominant(nearSide, nearSide), 'R');  // top left
    EXPECT_EQ(dominant(farSide, nearSide), 'G');   // top right
    EXPECT_EQ(dominant(nearSide, farSide), 'B');   // bottom left
    EXPECT_EQ(dominant(farSide, farSide), 'Y');    // bottom right
    EXPECT_EQ(at(chart.size / 3, 0), 0xFFFFFFu);               // white top edge
    EXPECT_EQ(at(chart.size - 1, chart.size / 3), 0x000000u);  // black right edge
  }
}

TEST(TextureSetTest, LibraryUploadsEveryTextureAtItsOwnSize) {
  const fs::path previous = fs::current_path();
  fs::current_path(RUN_FILES);
  glrec::Reset();
  TextureTable table;
  LoadTextureLibrary(table);
  fs::current_path(previous);

  std::vector<std::pair<double, double>> sizes;
  for (const glrec::Call& call : glrec::Calls()) {
    if (call.name == "glTexImage2D") sizes.emplace_back(call.args[3], call.args[4]);
  }
  std::vector<std::pair<double, double>> expected(23, {256, 256});
  expected.push_back({256, 256});
  expected.push_back({500, 500});
  EXPECT_EQ(sizes, expected);
}

}  // namespace
}  // namespace cme
