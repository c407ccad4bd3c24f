#pragma once
// The viewer's camera and the mouse-look state.
#include <cstdint>

namespace cme {

// Position in world units (+y up), angles in degrees, velocities per frame.
// At pan = tilt = 0 the camera looks along −z with +x to its right.
struct Camera {
  float x = 0, y = 0, z = 0;
  float pan = 0, tilt = 0, roll = 0;
  float vx = 0, vy = 0, vz = 0;
  float panVelocity = 0, tiltVelocity = 0, rollVelocity = 0;
};

// Pointer position read this frame (client pixels, −1 when none), the
// reference position, and this frame's turn requests (+1, −1 or 0).
struct MouseLook {
  std::int64_t pointerX = 0, pointerY = 0;
  std::int64_t lastX = 0, lastY = 0;
  std::int64_t turnX = 0, turnY = 0;
};

}  // namespace cme
