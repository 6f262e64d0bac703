#include "geometry/transform.h"

#include <algorithm>

#include "geometry/erase_boxes.h"
#include "geometry/rotation.h"
#include "geometry/turn_lanes.h"
#include "object/object.h"

namespace {

// 256.0 in 16.16: the projection scale.
constexpr Fixedpoint kProjectionScale = 256 * kFixedOne;

// 16-bit addition that wraps, as the screen offsets are added.
std::int16_t Add16(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b));
}

}  // namespace

void RotateObject() {
  const TurnAngles angles = FetchTurnAngles(Object.Ax, Object.Ay, Object.Az);
  // Locals, not the globals: the 16-bit stores into the vertices could
  // otherwise be taken to change the box, and the 32-bit ones the position.
  const Fixedpoint Ox = Object.Ox, Oy = Object.Oy, Oz = Object.Oz;
  const int n = Object.NumOfVertices;
  std::int16_t top = 240, left = 320, right = 0, bottom = 0;
  // Stores one turned vertex, its depth Z and its screen position from the
  // quotients FixedDiv(X, Z) and FixedDiv(Y, Z), and widens the box by it.
  const auto place = [&](VertexTYPE& v, Fixedpoint wx, Fixedpoint wy, Fixedpoint wz, Fixedpoint Z,
                         Fixedpoint x_over_z, Fixedpoint y_over_z) {
    v.Vwx = wx;
    v.Vwy = wy;
    v.Vwz = wz;
    // The quotient is truncated to 16.16 first, only then scaled and floored.
    const std::int16_t sx = Add16(FixedIntPart(FixedMul(x_over_z, kProjectionScale)), 160);
    const std::int16_t sy = Add16(FixedIntPart(FixedMul(y_over_z, kProjectionScale)), 120);
    v.Vsx = sx;
    v.Vsy = sy;
    v.Vsz = FixedIntPart(Z);
    left = std::min(left, sx);
    right = std::max(right, sx);
    top = std::min(top, sy);
    bottom = std::max(bottom, sy);
  };
  int i = 0;
  for (; i + kTurnLanes <= n; i += kTurnLanes) {
    ProjectedEight p;
    TurnAndProjectEightVertices(angles, i, Ox, Oy, Oz, p);
    for (int k = 0; k < kTurnLanes; ++k) {
      place(Object.Vertex[i + k], p.turned.x[k], p.turned.y[k], p.turned.z[k], p.depth[k],
            p.x_over_z[k], p.y_over_z[k]);
    }
  }
  for (; i < n; ++i) {
    VertexTYPE& v = Object.Vertex[i];
    Fixedpoint wx, wy, wz;
    Turn(angles, v.Vox, v.Voy, v.Voz, wx, wy, wz);
    const Fixedpoint Z = FixedAdd(wz, Oz);
    place(v, wx, wy, wz, Z, FixedDiv(FixedAdd(wx, Ox), Z), FixedDiv(FixedAdd(wy, Oy), Z));
  }
  // One side of each coordinate only: an object wholly off one side leaves
  // an empty box or a box one pixel wide at the edge.
  eboxleft1 = std::max<std::int16_t>(left, 0);
  eboxtop1 = std::max<std::int16_t>(top, 0);
  eboxright1 = std::min<std::int16_t>(right, 319);
  eboxbottom1 = std::min<std::int16_t>(bottom, 239);
}
