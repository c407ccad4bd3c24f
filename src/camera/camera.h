#pragma once
// The viewer's camera: motion with inertia, mouse look and the whole-degree
// trigonometric tables that motion, picking and editing share.
#include <array>
#include <cstdint>

namespace cme {

// Position in world units (+y up), angles in degrees, velocities per frame.
// At pan = tilt = 0 the camera looks along −z with +x to its right;
// increasing pan turns right, increasing tilt looks down.
struct Camera {
  float x = 0, y = 0, z = 0;
  float pan = 0, tilt = 0, roll = 0;
  float vx = 0, vy = 0, vz = 0;
  float panVelocity = 0, tiltVelocity = 0, rollVelocity = 0;
};

// Pointer position read this frame (client pixels, −1 when none), the
// reference position, and this frame's turn requests: turnX +1 acts like
// Left, −1 like Right; turnY +1 like Up, −1 like Down.
struct MouseLook {
  std::int64_t pointerX = 0, pointerY = 0;
  std::int64_t lastX = 0, lastY = 0;
  std::int64_t turnX = 0, turnY = 0;
};

// A pixel of the window's client area.
struct PixelPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The centre pixel of a window of that size: (511, 383) for 1024 × 768.
constexpr PixelPoint WindowCentre(std::int64_t width, std::int64_t height) {
  return PixelPoint{(width - 1) / 2, (height - 1) / 2};
}

constexpr double MOVE_IMPULSE = 0.5;
constexpr double TURN_IMPULSE = 0.5;
constexpr double BANK_IMPULSE = 0.1;
constexpr float BANK_GAIN = 25.0f;
constexpr double MOVE_DAMPING = 0.8;
constexpr double TURN_DAMPING = 0.8;
constexpr double BANK_DAMPING = 0.9;

// Cosine and sine of the whole degrees 0..360 (360 is a real entry: angles
// just below 360 are looked up there).
struct TrigTables {
  std::array<float, 361> cosine{};
  std::array<float, 361> sine{};
};

void FillTrigTables(TrigTables& tables);

// Table index of an angle: the nearest whole degree, ties to even. An angle
// outside 0..360 (a start angle just read from a map) is first reduced into
// 0..359, so the index is always inside the tables.
std::int64_t DegreeIndex(float angle);

// The view direction's parts, looked up in the tables at the camera's pan
// and tilt (nearest whole degrees). Motion, picking and editing form their
// products from these in single precision, each in its own order.
struct ViewAngles {
  float sinPan = 0, cosPan = 0;
  float sinTilt = 0, cosTilt = 0;
};

ViewAngles ViewAnglesOf(const Camera& camera, const TrigTables& tables);

// A point at `distance` units along the view direction from the camera, in
// whole world units: the offset rounded per axis, added to the camera's
// position in single precision and rounded again. Picking samples the view
// along these points; Insert goes back to one of them.
struct SamplePoint {
  std::int64_t x = 0, y = 0, z = 0;
};

SamplePoint ViewSamplePoint(const Camera& camera, const ViewAngles& view, float distance);

// Puts the pointer at the window centre and hides it; confines it to the
// window when `confine` is set, else leaves the confinement as it is.
void CentrePointer(PixelPoint centre, bool confine);

// Movement keys, mouse look and turn keys of one frame: velocities change.
void applyCameraInput(Camera& camera, MouseLook& mouse, const TrigTables& tables,
                      PixelPoint centre);

// The three parts of applyCameraInput, in its order: movement keys E, C, W,
// S, A, D; mouse look; turn keys and turn requests Up, Down, Left, Right.
void ApplyMovementKeys(Camera& camera, const TrigTables& tables);
void ApplyTurnInput(Camera& camera, const MouseLook& mouse);

// Mouse look from one pointer reading: updates the pointer fields and the
// turn requests. True when the pointer must be put back at the centre
// (it did not move, or the window reported no position).
bool UpdateMouseLook(MouseLook& mouse, std::int64_t pointerX, std::int64_t pointerY,
                     PixelPoint centre);

// Velocities added to position and angles; roll follows the bank.
void integrateCamera(Camera& camera);

// Velocities decay; angles are wrapped one step towards [0, 360).
void dampCamera(Camera& camera);

// One wrap step: below 0 gains 360, then above 359 loses 360, at most once
// each, so an angle far out needs several frames to come back.
float WrapAngle(float angle);

}  // namespace cme
