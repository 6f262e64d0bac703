/*
 * Keeps one light as a fixed unit vector plus three angles. Each frame steps the angles and turns
 * the fixed vector afresh, so rounding errors do not build up from frame to frame. Shading reads
 * the turned vector, so the light must be turned first.
 */
#include "geometry/light.h"

#include <cmath>

#include "geometry/rotation.h"
#include "geometry/turn_lanes.h"
#include "object/object.h"

Fixedpoint DotProduct;

void SetupLightSource() {
  const double xlen = 0.0, ylen = 0.0, zlen = 10.0;
  const double length = std::sqrt(xlen * xlen + ylen * ylen + zlen * zlen);
  LightSource.x = static_cast<Fixedpoint>(xlen / length * 65536.0);
  LightSource.y = static_cast<Fixedpoint>(ylen / length * 65536.0);
  LightSource.z = static_cast<Fixedpoint>(zlen / length * 65536.0);
}

namespace {

// An angle in 0..719 stays in 0..719, which keeps it usable as an index into the sine and cosine
// tables: 712 steps to 0.
std::int16_t StepLightAngle(std::int16_t angle) {
  angle = static_cast<std::int16_t>(angle + 8);
  return angle >= 720 ? 0 : angle;
}

}  // namespace

void RotateLightSource() {
  LightSource.ax = StepLightAngle(LightSource.ax);
  LightSource.ay = StepLightAngle(LightSource.ay);
  LightSource.az = StepLightAngle(LightSource.az);
  const TurnAngles angles = FetchTurnAngles(LightSource.ax, LightSource.ay, LightSource.az);
  Fixedpoint nx, ny, nz;
  Turn(angles, LightSource.x, LightSource.y, LightSource.z, nx, ny, nz);
  LightSource.wx = FixedNeg(nx);
  LightSource.wy = FixedNeg(ny);
  LightSource.wz = FixedNeg(nz);
}

void CalculateColor() {
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    VertexTYPE& v = Object.Vertex[i];
    DotProduct = LightDot(v.Nwx, v.Nwy, v.Nwz, LightSource.wx, LightSource.wy, LightSource.wz);
    v.shadedcolor = ShadeOf(DotProduct);
  }
}
