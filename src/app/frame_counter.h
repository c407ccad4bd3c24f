#pragma once
// Frames per second, counted over periods that begin where the rounded
// clock passes a whole second.
#include <cstdint>

namespace cme {

struct FrameCounter {
  std::int64_t frameCount = 0;  // frames completed in the current period
  std::int64_t fps = 0;         // frameCount of the last completed period
  std::int64_t lastSecond = 0;  // rounded clock value when the period began
};

using ClockFunction = double (*)();

// Called once per frame, after the panel is written and before the frame is
// presented.
void updateFrameCounter(FrameCounter& counter, ClockFunction clock);

}  // namespace cme
