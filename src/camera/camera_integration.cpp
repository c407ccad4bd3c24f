// The steps of a frame that move the camera by its velocities and let them
// decay. Kept apart from the input steps, which read the window's pointer,
// so that programs without a window (the map tool) can run them.
#include <cmath>

#include "camera/camera.h"

namespace cme {
namespace {

float Scale(float velocity, double factor) {
  return static_cast<float>(static_cast<double>(velocity) * factor);
}

}  // namespace

void integrateCamera(Camera& camera) {
  camera.x += camera.vx;
  camera.y += camera.vy;
  camera.z += camera.vz;
  camera.pan += camera.panVelocity;
  camera.tilt += camera.tiltVelocity;
  camera.roll = BANK_GAIN * camera.rollVelocity;
}

float WrapAngle(float angle) {
  if (std::floor(angle) < 0) angle += 360.0f;
  if (std::floor(angle) > 359) angle -= 360.0f;
  return angle;
}

void dampCamera(Camera& camera) {
  camera.panVelocity = Scale(camera.panVelocity, TURN_DAMPING);
  camera.tiltVelocity = Scale(camera.tiltVelocity, TURN_DAMPING);
  camera.rollVelocity = Scale(camera.rollVelocity, BANK_DAMPING);
  camera.vx = Scale(camera.vx, MOVE_DAMPING);
  camera.vy = Scale(camera.vy, MOVE_DAMPING);
  camera.vz = Scale(camera.vz, MOVE_DAMPING);
  camera.tilt = WrapAngle(camera.tilt);
  camera.pan = WrapAngle(camera.pan);
  camera.roll = WrapAngle(camera.roll);
}

}  // namespace cme
