/*
 * Works out one frame's geometry a single vertex or polygon at a time. PrepareFrame runs the
 * stages: positions are turned and projected, normals turned, the light stepped, and only then the
 * vertices shaded; culling reads the projected corners, and the sort reads the depths and the
 * culled list. The stages pass everything through global records, so one run out of order works on
 * values left by an earlier frame.
 */
#include "geometry/geometry_reference.h"

#include <cstdlib>

#include "geometry/erase_boxes.h"
#include "geometry/light.h"
#include "geometry/visibility.h"
#include "math/tables.h"
#include "object/object.h"

namespace reference {

namespace {

// 32-bit sums, differences and negation that wrap, formed in 64 bits and
// cut back: the conversion to 32 bits is modulo 2^32.
Fixedpoint Add(Fixedpoint a, Fixedpoint b) {
  // 2147483647 + 1 is formed as 2147483648 and cut to -2147483648; the same sum in 32-bit int
  // would be undefined.
  return static_cast<Fixedpoint>(std::int64_t{a} + b);
}
Fixedpoint Sub(Fixedpoint a, Fixedpoint b) {
  return static_cast<Fixedpoint>(std::int64_t{a} - b);
}
Fixedpoint Neg(Fixedpoint a) {
  // -2147483648 has no positive counterpart in 32 bits and comes back as itself.
  return static_cast<Fixedpoint>(-std::int64_t{a});
}

// The upper 16 bits as a signed number.
std::int16_t IntPart(Fixedpoint f) {
  // The shift floors: -1, just below zero, gives -1 and not 0.
  return static_cast<std::int16_t>(f >> 16);
}

}  // namespace

Fixedpoint FixedMul(Fixedpoint M1, Fixedpoint M2) {
  // Widening both factors first keeps every bit of the product. The shift then rounds down: -1
  // times 32768 is -32768, which gives -1.
  const std::int64_t P = std::int64_t{M1} * std::int64_t{M2};
  return static_cast<Fixedpoint>(P >> 16);
}

Fixedpoint FixedDiv(Fixedpoint DIVIDEND, Fixedpoint DIVISOR) {
  // Scaled before dividing so that 16 fraction bits survive: 1.0 / 2.0 is 65536 * 65536 / 131072 =
  // 32768, or 0.5.
  const std::int64_t N = std::int64_t{DIVIDEND} << 16;
  if (DIVISOR == 0) {
    if (N > 0) return 2147483647;
    if (N < 0) return -2147483647 - 1;
    return 0;
  }
  const std::int64_t quotient = N / DIVISOR;
  // 1.0 divided by the raw value 1 is 4294967296, which is held at 2147483647 instead of being cut
  // to 0.
  if (quotient > 2147483647) return 2147483647;
  if (quotient < -2147483647 - 1) return -2147483647 - 1;
  return static_cast<Fixedpoint>(quotient);
}

void RotateObject() {
  // The angles index the tables directly, with no wrap here, so they must already be in range.
  const Fixedpoint sinxangle = sine[Object.Ax];
  const Fixedpoint cosxangle = cosine[Object.Ax];
  const Fixedpoint sinyangle = sine[Object.Ay];
  const Fixedpoint cosyangle = cosine[Object.Ay];
  const Fixedpoint sinzangle = sine[Object.Az];
  const Fixedpoint coszangle = cosine[Object.Az];
  Fixedpoint nx, ny, nz;

  // The box starts inside out so that the vertices pull its sides into place; with no vertices it
  // stays empty.
  eboxtop1 = 240;
  eboxleft1 = 320;
  eboxright1 = 0;
  eboxbottom1 = 0;

  for (int i = 0; i < Object.NumOfVertices; i++) {
    VertexTYPE& v = Object.Vertex[i];

    // x step: the first result goes into z, the second into y
    v.Vwz = Sub(FixedMul(v.Voy, cosxangle), FixedMul(v.Voz, sinxangle));
    v.Vwy = Add(FixedMul(v.Voy, sinxangle), FixedMul(v.Voz, cosxangle));
    v.Vwx = v.Vox;

    // y step
    nx = Sub(FixedMul(v.Vwx, cosyangle), FixedMul(v.Vwz, sinyangle));
    nz = Add(FixedMul(v.Vwx, sinyangle), FixedMul(v.Vwz, cosyangle));
    // Stored only now, because both sums above need the old Vwx and Vwz.
    v.Vwx = nx;
    v.Vwz = nz;

    // z step
    nx = Sub(FixedMul(v.Vwx, coszangle), FixedMul(v.Vwy, sinzangle));
    ny = Add(FixedMul(v.Vwx, sinzangle), FixedMul(v.Vwy, coszangle));
    v.Vwx = nx;
    v.Vwy = ny;

    // The moved position stays in locals; Vwx, Vwy and Vwz keep the turned position about the
    // object's own centre.
    const Fixedpoint X = Add(v.Vwx, Object.Ox);
    const Fixedpoint Y = Add(v.Vwy, Object.Oy);
    const Fixedpoint Z = Add(v.Vwz, Object.Oz);

    // 16777216 is 256.0 in 16.16. With X = 64.0 and Z = -1024.0 the quotient is -0.0625, the
    // product -16.0 and Vsx 144: in front of the viewer, positive x lands left of the centre.
    v.Vsx = static_cast<std::int16_t>(IntPart(FixedMul(FixedDiv(X, Z), 16777216)) + 160);
    v.Vsy = static_cast<std::int16_t>(IntPart(FixedMul(FixedDiv(Y, Z), 16777216)) + 120);
    v.Vsz = IntPart(Z);

    if (v.Vsx < eboxleft1) eboxleft1 = v.Vsx;
    if (v.Vsx > eboxright1) eboxright1 = v.Vsx;
    if (v.Vsy < eboxtop1) eboxtop1 = v.Vsy;
    if (v.Vsy > eboxbottom1) eboxbottom1 = v.Vsy;
  }

  if (eboxleft1 < 0) eboxleft1 = 0;
  if (eboxtop1 < 0) eboxtop1 = 0;
  if (eboxright1 > 319) eboxright1 = 319;
  if (eboxbottom1 > 239) eboxbottom1 = 239;
}

// The same steps as for the positions, but with no translation, since a direction does not move
// with the object.
void RotateNormals() {
  const Fixedpoint sinxangle = sine[Object.Ax];
  const Fixedpoint cosxangle = cosine[Object.Ax];
  const Fixedpoint sinyangle = sine[Object.Ay];
  const Fixedpoint cosyangle = cosine[Object.Ay];
  const Fixedpoint sinzangle = sine[Object.Az];
  const Fixedpoint coszangle = cosine[Object.Az];
  Fixedpoint nx, ny, nz;

  for (int i = 0; i < Object.NumOfVertices; i++) {
    VertexTYPE& v = Object.Vertex[i];

    v.Nwz = Sub(FixedMul(v.Noy, cosxangle), FixedMul(v.Noz, sinxangle));
    v.Nwy = Add(FixedMul(v.Noy, sinxangle), FixedMul(v.Noz, cosxangle));
    v.Nwx = v.Nox;

    nx = Sub(FixedMul(v.Nwx, cosyangle), FixedMul(v.Nwz, sinyangle));
    nz = Add(FixedMul(v.Nwx, sinyangle), FixedMul(v.Nwz, cosyangle));
    v.Nwx = nx;
    v.Nwz = nz;

    nx = Sub(FixedMul(v.Nwx, coszangle), FixedMul(v.Nwy, sinzangle));
    ny = Add(FixedMul(v.Nwx, sinzangle), FixedMul(v.Nwy, coszangle));

    v.Nwx = Neg(nx);
    v.Nwy = Neg(ny);
    // nz is final since the y step; the turn about z leaves it alone.
    v.Nwz = Neg(nz);
  }
}

void RotateLightSource() {
  LightSource.ax = static_cast<std::int16_t>(LightSource.ax + 8);
  // 712 + 8 reaches 720 and restarts at 0, so the index stays within the table. Stepping comes
  // before the lookups, so the direction written belongs to the new angles.
  if (LightSource.ax >= 720) LightSource.ax = 0;
  LightSource.ay = static_cast<std::int16_t>(LightSource.ay + 8);
  if (LightSource.ay >= 720) LightSource.ay = 0;
  LightSource.az = static_cast<std::int16_t>(LightSource.az + 8);
  if (LightSource.az >= 720) LightSource.az = 0;

  const Fixedpoint sinxangle = sine[LightSource.ax];
  const Fixedpoint cosxangle = cosine[LightSource.ax];
  const Fixedpoint sinyangle = sine[LightSource.ay];
  const Fixedpoint cosyangle = cosine[LightSource.ay];
  const Fixedpoint sinzangle = sine[LightSource.az];
  const Fixedpoint coszangle = cosine[LightSource.az];
  Fixedpoint nx, ny, nz;

  LightSource.wz = Sub(FixedMul(LightSource.y, cosxangle), FixedMul(LightSource.z, sinxangle));
  LightSource.wy = Add(FixedMul(LightSource.y, sinxangle), FixedMul(LightSource.z, cosxangle));
  LightSource.wx = LightSource.x;

  nx = Sub(FixedMul(LightSource.wx, cosyangle), FixedMul(LightSource.wz, sinyangle));
  nz = Add(FixedMul(LightSource.wx, sinyangle), FixedMul(LightSource.wz, cosyangle));
  LightSource.wx = nx;
  LightSource.wz = nz;

  nx = Sub(FixedMul(LightSource.wx, coszangle), FixedMul(LightSource.wy, sinzangle));
  ny = Add(FixedMul(LightSource.wx, sinzangle), FixedMul(LightSource.wy, coszangle));

  LightSource.wx = Neg(nx);
  LightSource.wy = Neg(ny);
  LightSource.wz = Neg(nz);
}

void CalculateColor() {
  for (int i = 0; i < Object.NumOfVertices; i++) {
    VertexTYPE& v = Object.Vertex[i];
    DotProduct = Add(Add(FixedMul(v.Nwx, LightSource.wx), FixedMul(v.Nwy, LightSource.wy)),
                     FixedMul(v.Nwz, LightSource.wz));
    // 0x00280000 is 40.0. A dot product of 0.5 gives 56 + 20 = 76, one of -0.5 gives 36.
    v.shadedcolor = static_cast<std::int16_t>(56 + IntPart(FixedMul(DotProduct, 0x00280000)));
  }
}

void MakePolygonList() {
  int i = 0;
  for (int j = 0; j < Object.NumOfPolygons; j++) {
    const PolygonTYPE& p = Object.Polygon[j];
    const VertexTYPE& v0 = Object.Vertex[p.Vertex[0]];
    const VertexTYPE& v1 = Object.Vertex[p.Vertex[1]];
    const VertexTYPE& v2 = Object.Vertex[p.Vertex[2]];
    // A - B is the cross product of two screen edges, from the first three corners. Corners (0,0),
    // (0,10), (10,0) give A = 0 and B = 100, so the polygon is kept; the opposite winding is
    // dropped, and so is an edge-on polygon, where A equals B. The products can exceed 32 bits,
    // hence the wide type.
    const std::int64_t A = (std::int64_t{v1.Vsx} - v0.Vsx) * (std::int64_t{v2.Vsy} - v0.Vsy);
    const std::int64_t B = (std::int64_t{v1.Vsy} - v0.Vsy) * (std::int64_t{v2.Vsx} - v0.Vsx);
    if (A < B) {
      PolygonOrderList[i] = static_cast<std::int16_t>(j);
      i++;
    }
  }
  NumOfSortedPolygons = static_cast<std::int16_t>(i);
}

// The arguments point at list entries, which are polygon numbers, so zcenter must be filled in
// before the sort. Equal depths return 0, and qsort promises no order among them.
int ComparePolygons(const void* a, const void* b) {
  const std::int16_t za = Object.Polygon[*static_cast<const std::int16_t*>(a)].zcenter;
  const std::int16_t zb = Object.Polygon[*static_cast<const std::int16_t*>(b)].zcenter;
  if (za < zb) return -1;
  if (za > zb) return 1;
  return 0;
}

void SortPolygons() {
  for (int k = 0; k < Object.NumOfPolygons; k++) {
    PolygonTYPE& p = Object.Polygon[k];
    std::int16_t minz = 32767;
    std::int16_t maxz = -32768;
    for (int j = 0; j < p.NumOfVertices; j++) {
      const std::int16_t z = Object.Vertex[p.Vertex[j]].Vsz;
      if (z < minz) minz = z;
      if (z > maxz) maxz = z;
    }
    // The middle of the depth range, not the mean of the corners: -1048 and -1000 give -2048, then
    // -1024. The sum is cut to 16 bits before it is halved.
    const auto sum = static_cast<std::int16_t>(minz + maxz);
    p.zcenter = static_cast<std::int16_t>(sum >> 1);
  }
  // Ascending order puts the most negative depth, the farthest, first. Only the entries that
  // passed culling are sorted.
  std::qsort(PolygonOrderList, static_cast<std::size_t>(NumOfSortedPolygons), sizeof(std::int16_t),
             ComparePolygons);
}

void PrepareFrame() {
  RotateObject();
  RotateNormals();
  RotateLightSource();
  CalculateColor();
  MakePolygonList();
  SortPolygons();
}

}  // namespace reference
