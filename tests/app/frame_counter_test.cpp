#include <gtest/gtest.h>

#include <vector>

#include "app/editor_state.h"
#include "app/frame_counter.h"

namespace cme {
namespace {

// A clock that gives scripted readings, one per call.
std::vector<double> g_readings;
std::size_t g_next = 0;
double ScriptedClock() {
  const double value = g_readings.at(g_next);
  ++g_next;
  return value;
}

struct Step {
  std::vector<double> readings;  // what the clock says during this frame
  std::int64_t fps;              // after the frame
  std::int64_t frameCount;
  std::int64_t lastSecond;
};

void RunSteps(const std::vector<Step>& steps) {
  FrameCounter counter;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    g_readings = steps[i].readings;
    g_next = 0;
    updateFrameCounter(counter, ScriptedClock);
    EXPECT_EQ(g_next, g_readings.size()) << "clock reads";
    EXPECT_EQ(counter.fps, steps[i].fps);
    EXPECT_EQ(counter.frameCount, steps[i].frameCount);
    EXPECT_EQ(counter.lastSecond, steps[i].lastSecond);
  }
}

TEST(FrameCounter, FirstFrameStartsAPeriodAndFpsStaysZeroUntilItEnds) {
  RunSteps({
      {{1000.2, 1000.2}, 0, 1, 1000},  // first frame: a period begins at once
      {{1000.3}, 0, 2, 1000},
      {{1000.49}, 0, 3, 1000},
      // 1000.5 rounds to 1000 (halves to even): still the same period.
      {{1000.5}, 0, 4, 1000},
      // The short first period ends where the clock passes 1000.5.
      {{1000.51, 1000.6}, 4, 1, 1001},
      {{1001.2}, 4, 2, 1001},
      // 1001.5 rounds to 1002: a full second's period begins.
      {{1001.5, 1001.5}, 2, 1, 1002},
      {{1002.4}, 2, 2, 1002},
      {{1002.49}, 2, 3, 1002},
      // 1002.5 rounds to 1002 (even): no new period yet.
      {{1002.5}, 2, 4, 1002},
      {{1002.7, 1002.7}, 4, 1, 1003},
  });
}

TEST(FrameCounter, SecondReadingDecidesWhereThePeriodBegins) {
  // The clock passes a boundary between the two reads: the period is
  // recorded at the later second.
  RunSteps({
      {{41.0, 41.0}, 0, 1, 41},
      {{41.6, 42.6}, 1, 1, 43},
      {{42.9}, 1, 2, 43},
      {{43.6, 43.6}, 2, 1, 44},
  });
}

TEST(FrameCounter, ClockNearZeroAtStartWaitsForTheFirstSecond) {
  RunSteps({
      {{0.2}, 0, 1, 0},
      {{0.4}, 0, 2, 0},
      {{0.6, 0.6}, 2, 1, 1},
  });
}

TEST(WindowCentre, IsTheMiddlePixelWithTheFractionDropped) {
  EXPECT_EQ(WindowCentre(1024, 768).x, 511);
  EXPECT_EQ(WindowCentre(1024, 768).y, 383);
  EXPECT_EQ(WindowCentre(WINDOW_WIDTH, WINDOW_HEIGHT).x, 511);
  EXPECT_EQ(WindowCentre(5, 4).y, 1);
}

}  // namespace
}  // namespace cme
