#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/window_layout.h"

namespace cme {
namespace {

constexpr SizeInUnits DESIGNED{1024, 768};

TEST(DensityScaleTest, QuarterStepsFromNormalDensityNeverBelowOne) {
  struct Case {
    double dpi;
    double scale;
  };
  const Case cases[] = {
      {96.0, 1.0},    // normal density
      {92.0, 1.0},    // a 24-inch 1920 × 1080 monitor measures about 92
      {107.9, 1.0},   // 4.496 quarters: the nearest step is still 1
      {108.0, 1.0},   // exactly 4.5 quarters: to the even step, 4
      {110.0, 1.25},  // a 27-inch 2560 × 1440 monitor measures about 109 to 110
      {120.0, 1.25},  // Windows' 125 %
      {144.0, 1.5},   // Windows' 150 %
      {141.2, 1.5},   // a 15.6-inch 1920 × 1080 laptop
      {192.0, 2.0},   // twice normal density
      {288.0, 3.0},
      {72.0, 1.0},    // lower densities keep the designed size
      {0.0, 1.0},     // not known
      {-5.0, 1.0},
      {std::numeric_limits<double>::quiet_NaN(), 1.0},
      {std::numeric_limits<double>::infinity(), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DensityScale(c.dpi), c.scale) << c.dpi << " dpi";
  }
}

// Screens and scales, and the client area the window opens with.
TEST(WindowSizeForTest, ScreensAndScalesGiveTheWindowSize) {
  struct Case {
    const char* screen;
    double density;
    double pixelsPerUnit;
    ScreenRoom room;
    SizeInUnits expected;
  };
  const Case cases[] = {
      // An ordinary screen: exactly the designed size.
      {"1920x1080, frame 2+2 x 37+2", 1.0, 1.0, {{1920, 1050}, {4, 39}}, {1024, 768}},
      {"1280x1024 without a frame", 1.0, 1.0, {{1280, 1024}, {0, 0}}, {1024, 768}},
      {"exactly room for it", 1.0, 1.0, {{1028, 807}, {4, 39}}, {1024, 768}},
      {"size not known", 1.0, 1.0, {{0, 0}, {0, 0}}, {1024, 768}},
      // Too small: the largest 4:3 client area that fits with its frame.
      {"1366x768 laptop, panel of 32", 1.0, 1.0, {{1366, 736}, {4, 39}}, {928, 696}},
      {"1280x720 without a frame", 1.0, 1.0, {{1280, 720}, {0, 0}}, {960, 720}},
      {"one pixel short", 1.0, 1.0, {{1028, 806}, {4, 39}}, {1020, 765}},
      {"tall and narrow", 1.0, 1.0, {{800, 1280}, {0, 0}}, {800, 600}},
      {"nearly nothing", 1.0, 1.0, {{3, 2}, {0, 0}}, {4, 3}},
      // High density: the same physical size, when it fits.
      {"2x on 3840x2160", 2.0, 1.0, {{3840, 2110}, {8, 78}}, {2048, 1536}},
      {"1.5x on 2560x1600", 1.5, 1.0, {{2560, 1560}, {6, 58}}, {1536, 1152}},
      {"1.25x on 1920x1080", 1.25, 1.0, {{1920, 1040}, {4, 45}}, {1280, 960}},
      {"2x on 2560x1440: too tall", 2.0, 1.0, {{2560, 1400}, {8, 78}}, {1760, 1320}},
      // A window system that scales by itself: the units are already large.
      {"Wayland at 2x", 2.0, 2.0, {{1920, 1040}, {0, 0}}, {1024, 768}},
      {"Wayland at 2x, density not known", 1.0, 2.0, {{1920, 1040}, {0, 0}}, {1024, 768}},
      {"Wayland at 1.5x on a 3x screen", 3.0, 1.5, {{2560, 1600}, {0, 0}}, {2048, 1536}},
      {"the same, too tall", 3.0, 1.5, {{2560, 1400}, {0, 0}}, {1864, 1398}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowSizeFor(DESIGNED, c.density, c.pixelsPerUnit, c.room), c.expected)
        << c.screen;
  }
}

TEST(WindowSizeForTest, AnotherDesignedShapeKeepsItsOwnSteps) {
  // 1000 × 600 is 5 × 3 in steps of 200.
  EXPECT_EQ(WindowSizeFor({1000, 600}, 1.0, 1.0, {{900, 900}, {0, 0}}), (SizeInUnits{900, 540}));
  EXPECT_EQ(WindowSizeFor({1000, 600}, 1.0, 1.0, {{1000, 600}, {0, 0}}), (SizeInUnits{1000, 600}));
}

TEST(ViewportForTest, CoversTheWholeDrawableAndIsNeverEmpty) {
  struct Case {
    SizeInUnits drawable;
    Viewport expected;
  };
  const Case cases[] = {
      {{1024, 768}, {0, 0, 1024, 768}},
      {{1600, 1000}, {0, 0, 1600, 1000}},
      {{1920, 1200}, {0, 0, 1920, 1200}},  // full screen
      {{2048, 1536}, {0, 0, 2048, 1536}},  // twice the density
      {{960, 720}, {0, 0, 960, 720}},
      {{0, 0}, {0, 0, 1, 1}},              // minimised
      {{640, 0}, {0, 0, 640, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViewportFor(c.drawable), c.expected)
        << c.drawable.width << " x " << c.drawable.height;
  }
}

TEST(TextZoomForTest, WholeNumberNearestToTheScreensScale) {
  struct Case {
    double density;
    double pixelsPerUnit;
    std::int64_t zoom;
  };
  const Case cases[] = {
      {1.0, 1.0, 1}, {1.25, 1.0, 1}, {1.5, 1.0, 2}, {1.75, 1.0, 2}, {2.0, 1.0, 2},
      {2.5, 1.0, 2},  // halves to even
      {3.0, 1.0, 3}, {1.0, 2.0, 2}, {2.0, 2.0, 2}, {1.0, 0.5, 1}, {0.0, 0.0, 1},
      {std::numeric_limits<double>::quiet_NaN(), 1.0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextZoomFor(c.density, c.pixelsPerUnit), c.zoom)
        << c.density << ", " << c.pixelsPerUnit;
  }
}

TEST(PixelsPerUnitTest, DrawableOverWindowWidth) {
  EXPECT_EQ(PixelsPerUnit({1024, 768}, {1024, 768}), 1.0);
  EXPECT_EQ(PixelsPerUnit({1024, 768}, {2048, 1536}), 2.0);
  EXPECT_EQ(PixelsPerUnit({0, 0}, {2048, 1536}), 1.0);
  EXPECT_EQ(PixelsPerUnit({1024, 768}, {0, 0}), 1.0);
}

}  // namespace
}  // namespace cme
