#include <cmath>

#include "camera/camera.h"
#include "platform/keys.h"
#include "platform/rounding.h"
#include "platform/window.h"

namespace cme {
namespace {

// A velocity after adding an impulse: worked out in double, kept in single.
float Add(float velocity, double impulse) {
  return static_cast<float>(static_cast<double>(velocity) + impulse);
}

bool Held(int scanCode) { return IsKeyHeld(scanCode) != 0; }

}  // namespace

void FillTrigTables(TrigTables& tables) {
  // The angle is first brought within a quarter turn of zero with pi/2
  // held to 86 bits, so that the math library is asked only for arguments
  // where every library is accurate: near a multiple of pi/2 the sine of
  // the double angle is tiny and some libraries (Windows' among them) get
  // its float wrong. The tables are those of the double angle's exact sine
  // and cosine on every system.
  constexpr double HALF_PI = 1.5707963267948966;
  constexpr double HALF_PI_HEAD = 1.57079632673412561417e+00;  // its first 33 bits
  constexpr double HALF_PI_TAIL = 6.07710050650619224932e-11;  // the rest
  for (int d = 0; d <= 360; ++d) {
    const double radians = d * 3.141592653589793 / 180;
    const int quarter = static_cast<int>(std::nearbyint(radians / HALF_PI));
    // The head times a quarter count below 5 is exact, and so is the
    // subtraction from an angle that close to it.
    const double rest = (radians - quarter * HALF_PI_HEAD) - quarter * HALF_PI_TAIL;
    const double s = std::sin(rest);
    const double c = std::cos(rest);
    double sine = 0;
    double cosine = 0;
    switch (quarter & 3) {
      case 0: sine = s; cosine = c; break;
      case 1: sine = c; cosine = -s; break;
      case 2: sine = -s; cosine = -c; break;
      default: sine = -c; cosine = s; break;
    }
    tables.cosine[static_cast<std::size_t>(d)] = static_cast<float>(cosine);
    tables.sine[static_cast<std::size_t>(d)] = static_cast<float>(sine);
  }
}

std::int64_t DegreeIndex(float angle) {
  const std::int64_t index = RoundToInt64(angle);
  if (index >= 0 && index <= 360) return index;
  const std::int64_t reduced = index % 360;
  return reduced < 0 ? reduced + 360 : reduced;
}

ViewAngles ViewAnglesOf(const Camera& camera, const TrigTables& tables) {
  const auto p = static_cast<std::size_t>(DegreeIndex(camera.pan));
  const auto t = static_cast<std::size_t>(DegreeIndex(camera.tilt));
  return ViewAngles{tables.sine[p], tables.cosine[p], tables.sine[t], tables.cosine[t]};
}

SamplePoint ViewSamplePoint(const Camera& camera, const ViewAngles& view, float distance) {
  const float d = distance;
  const std::int64_t dx = RoundToInt64(view.cosTilt * (d * view.sinPan));
  const std::int64_t dy = RoundToInt64(view.sinTilt * (-d));
  const std::int64_t dz = RoundToInt64(view.cosTilt * ((-d) * view.cosPan));
  return SamplePoint{RoundToInt64(static_cast<float>(dx) + camera.x),
                     RoundToInt64(static_cast<float>(dy) + camera.y),
                     RoundToInt64(static_cast<float>(dz) + camera.z)};
}

void CentrePointer(PixelPoint centre, bool confine) {
  SetPointer(centre.x, centre.y, 0, confine ? 1 : -1);
}

bool UpdateMouseLook(MouseLook& mouse, std::int64_t pointerX, std::int64_t pointerY,
                     PixelPoint centre) {
  mouse.pointerX = pointerX;
  mouse.pointerY = pointerY;
  bool recentre = false;
  if (pointerX < 0 || pointerY < 0 ||
      (pointerX == mouse.lastX && pointerY == mouse.lastY)) {
    recentre = true;
    mouse.lastX = mouse.pointerX = centre.x;
    mouse.lastY = mouse.pointerY = centre.y;
  }
  if (mouse.pointerX == mouse.lastX) {
    mouse.turnX = 0;
  } else {
    mouse.turnX = mouse.pointerX > mouse.lastX ? -1 : 1;
    mouse.lastX = mouse.pointerX;
  }
  if (mouse.pointerY == mouse.lastY) {
    mouse.turnY = 0;
  } else {
    mouse.turnY = mouse.pointerY > mouse.lastY ? -1 : 1;
    mouse.lastY = mouse.pointerY;
  }
  return recentre;
}

void ApplyMovementKeys(Camera& camera, const TrigTables& tables) {
  const ViewAngles view = ViewAnglesOf(camera, tables);
  const float sinP = view.sinPan, cosP = view.cosPan;
  const float sinT = view.sinTilt, cosT = view.cosTilt;
  // Products of two table entries are formed in single precision.
  const float sinPsinT = sinP * sinT;
  const float sinTcosP = sinT * cosP;
  const float cosTsinP = cosT * sinP;
  const float cosTcosP = cosT * cosP;
  const double m = MOVE_IMPULSE;

  if (Held(SC_E)) {
    camera.vx = Add(camera.vx, m * sinPsinT);
    camera.vy = Add(camera.vy, m * cosT);
    camera.vz = Add(camera.vz, -m * sinTcosP);
  }
  if (Held(SC_C)) {
    camera.vx = Add(camera.vx, -m * sinPsinT);
    camera.vy = Add(camera.vy, -m * cosT);
    camera.vz = Add(camera.vz, m * sinTcosP);
  }
  if (Held(SC_W)) {
    camera.vx = Add(camera.vx, m * cosTsinP);
    camera.vy = Add(camera.vy, -m * sinT);
    camera.vz = Add(camera.vz, -m * cosTcosP);
  }
  if (Held(SC_S)) {
    camera.vx = Add(camera.vx, -m * cosTsinP);
    camera.vy = Add(camera.vy, m * sinT);
    camera.vz = Add(camera.vz, m * cosTcosP);
  }
  if (Held(SC_A)) {
    camera.vx = Add(camera.vx, -m * cosP);
    camera.vz = Add(camera.vz, -m * sinP);
  }
  if (Held(SC_D)) {
    camera.vx = Add(camera.vx, m * cosP);
    camera.vz = Add(camera.vz, m * sinP);
  }
}

void ApplyTurnInput(Camera& camera, const MouseLook& mouse) {
  // A key and a pointer move in the same direction give one impulse.
  if (Held(SC_UP) || mouse.turnY == 1) {
    camera.tiltVelocity = Add(camera.tiltVelocity, -TURN_IMPULSE);
  }
  if (Held(SC_DOWN) || mouse.turnY == -1) {
    camera.tiltVelocity = Add(camera.tiltVelocity, TURN_IMPULSE);
  }
  if (Held(SC_LEFT) || mouse.turnX == 1) {
    camera.panVelocity = Add(camera.panVelocity, -TURN_IMPULSE);
    camera.rollVelocity = Add(camera.rollVelocity, BANK_IMPULSE);
  }
  if (Held(SC_RIGHT) || mouse.turnX == -1) {
    camera.panVelocity = Add(camera.panVelocity, TURN_IMPULSE);
    camera.rollVelocity = Add(camera.rollVelocity, -BANK_IMPULSE);
  }
}

void applyCameraInput(Camera& camera, MouseLook& mouse, const TrigTables& tables,
                      PixelPoint centre) {
  ApplyMovementKeys(camera, tables);
  const PointerReading pointer = ReadPointer();
  if (UpdateMouseLook(mouse, pointer.x, pointer.y, centre)) {
    CentrePointer(centre, false);
  }
  ApplyTurnInput(camera, mouse);
}

}  // namespace cme
