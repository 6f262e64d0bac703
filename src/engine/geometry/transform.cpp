#include "geometry/transform.h"

#include "geometry/erase_boxes.h"
#include "geometry/rotation.h"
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
  eboxtop1 = 240;
  eboxleft1 = 320;
  eboxright1 = 0;
  eboxbottom1 = 0;
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    VertexTYPE& v = Object.Vertex[i];
    Turn(angles, v.Vox, v.Voy, v.Voz, v.Vwx, v.Vwy, v.Vwz);
    const Fixedpoint X = FixedAdd(v.Vwx, Object.Ox);
    const Fixedpoint Y = FixedAdd(v.Vwy, Object.Oy);
    const Fixedpoint Z = FixedAdd(v.Vwz, Object.Oz);
    // The quotient is truncated to 16.16 first, only then scaled and floored.
    v.Vsx = Add16(FixedIntPart(FixedMul(FixedDiv(X, Z), kProjectionScale)), 160);
    v.Vsy = Add16(FixedIntPart(FixedMul(FixedDiv(Y, Z), kProjectionScale)), 120);
    v.Vsz = FixedIntPart(Z);
    if (v.Vsx < eboxleft1) eboxleft1 = v.Vsx;
    if (v.Vsx > eboxright1) eboxright1 = v.Vsx;
    if (v.Vsy < eboxtop1) eboxtop1 = v.Vsy;
    if (v.Vsy > eboxbottom1) eboxbottom1 = v.Vsy;
  }
  // One side of each coordinate only: an object wholly off one side leaves
  // an empty box or a box one pixel wide at the edge.
  if (eboxleft1 < 0) eboxleft1 = 0;
  if (eboxtop1 < 0) eboxtop1 = 0;
  if (eboxright1 > 319) eboxright1 = 319;
  if (eboxbottom1 > 239) eboxbottom1 = 239;
}
