#include "app/frame_counter.h"

#include "platform/rounding.h"

namespace cme {

void updateFrameCounter(FrameCounter& counter, ClockFunction clock) {
  const std::int32_t now = RoundToInt32(clock());
  if (now > counter.lastSecond) {
    // The clock is read again for the new period's start, as the period
    // boundary is defined by the clock at the moment it is recorded.
    counter.lastSecond = RoundToInt32(clock());
    counter.fps = counter.frameCount;
    counter.frameCount = 0;
  }
  counter.frameCount += 1;
}

}  // namespace cme
