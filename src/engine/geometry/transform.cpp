#include "geometry/transform.h"

#include <algorithm>
#include <cstddef>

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
  // Places and projects one turned vertex and widens the box by it.
  const auto place = [&](VertexTYPE& v, Fixedpoint wx, Fixedpoint wy, Fixedpoint wz) {
    v.Vwx = wx;
    v.Vwy = wy;
    v.Vwz = wz;
    const Fixedpoint X = FixedAdd(wx, Ox);
    const Fixedpoint Y = FixedAdd(wy, Oy);
    const Fixedpoint Z = FixedAdd(wz, Oz);
    // The quotient is truncated to 16.16 first, only then scaled and floored.
    const std::int16_t sx = Add16(FixedIntPart(FixedMul(FixedDiv(X, Z), kProjectionScale)), 160);
    const std::int16_t sy = Add16(FixedIntPart(FixedMul(FixedDiv(Y, Z), kProjectionScale)), 120);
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
    TurnedEight turned;
    TurnEightVertices(angles, i, offsetof(VertexTYPE, Vox), turned);
    for (int k = 0; k < kTurnLanes; ++k)
      place(Object.Vertex[i + k], turned.x[k], turned.y[k], turned.z[k]);
  }
  for (; i < n; ++i) {
    VertexTYPE& v = Object.Vertex[i];
    Fixedpoint wx, wy, wz;
    Turn(angles, v.Vox, v.Voy, v.Voz, wx, wy, wz);
    place(v, wx, wy, wz);
  }
  // One side of each coordinate only: an object wholly off one side leaves
  // an empty box or a box one pixel wide at the edge.
  eboxleft1 = std::max<std::int16_t>(left, 0);
  eboxtop1 = std::max<std::int16_t>(top, 0);
  eboxright1 = std::min<std::int16_t>(right, 319);
  eboxbottom1 = std::min<std::int16_t>(bottom, 239);
}
