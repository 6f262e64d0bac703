#pragma once
// The turning steps of rotation.h for eight vertices at once, in vector
// lanes where the processor has them (AVX2, chosen at run time; in the
// page's build WebAssembly's, four at a time: turn_lanes_wasm.cpp), else one
// vertex after another (also when built with LUMITRAX_SCALAR_RASTER, the
// build without vector lanes). Each lane makes the same floored 16.16 products,
// wrapping sums and stores in the same order as Turn, so the results are
// Turn's, bit for bit.
#include <cstddef>
#include <cstdint>

#include "geometry/rotation.h"

inline constexpr int kTurnLanes = 8;

// The turned vectors of one group of eight vertices, lane k for vertex
// first + k.
struct TurnedEight {
  alignas(32) Fixedpoint x[kTurnLanes];
  alignas(32) Fixedpoint y[kTurnLanes];
  alignas(32) Fixedpoint z[kTurnLanes];
};

// Turns Object.Vertex[first .. first + 7]: each one's three Fixedpoint
// fields that begin `field` bytes into its record (offsetof(VertexTYPE,
// Vox) or Nox), as Turn turns them. first + 7 must be a vertex of the array,
// and the 16 bytes from `field` must lie within the record.
void TurnEightVertices(const TurnAngles& a, int first, std::size_t field, TurnedEight& out);

// The same, one vertex after another through Turn: what the lanes must
// equal, and what runs without them.
void TurnEightVerticesOneByOne(const TurnAngles& a, int first, std::size_t field, TurnedEight& out);

// The positions of eight vertices turned and projected: lane k holds the
// turned vector, the depth Z = z + Oz of its place, FixedDiv(X, Z) and
// FixedDiv(Y, Z) for X = x + Ox and Y = y + Oy (32-bit wrapping sums), and
// the screen position the vertex takes from them (16-bit values).
struct ProjectedEight {
  TurnedEight turned;
  alignas(32) Fixedpoint depth[kTurnLanes];
  alignas(32) Fixedpoint x_over_z[kTurnLanes];
  alignas(32) Fixedpoint y_over_z[kTurnLanes];
  alignas(32) std::int32_t screen_x[kTurnLanes];  // Vsx
  alignas(32) std::int32_t screen_y[kTurnLanes];  // Vsy
  alignas(32) std::int32_t screen_z[kTurnLanes];  // Vsz
};

// Vsx (Vsy) of a vertex from FixedDiv(X, Z) (FixedDiv(Y, Z)) and the
// screen's centre column (line): the quotient is truncated to 16.16 first,
// only then scaled by 256 and floored, and the centre added in 16 bits.
inline std::int16_t ScreenPosition(Fixedpoint over_z, std::int16_t centre) {
  const std::int16_t scaled = FixedIntPart(FixedMul(over_z, 256 * kFixedOne));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(scaled) +
                                   static_cast<std::uint16_t>(centre));
}
inline constexpr std::int16_t kScreenCentreX = 160, kScreenCentreY = 120;

// The least and greatest screen column and line of the vertices placed so
// far, lane k of the vertices in lane k of each group; one box when reduced.
struct ScreenBoxLanes {
  alignas(32) std::int32_t left[kTurnLanes];
  alignas(32) std::int32_t right[kTurnLanes];
  alignas(32) std::int32_t top[kTurnLanes];
  alignas(32) std::int32_t bottom[kTurnLanes];
};

// Turns Object.Vertex[first .. first + 7]'s Vox/Voy/Voz as
// TurnEightVertices does, projects them to the object's place (Ox, Oy,
// Oz) and widens `box` by their screen positions. In the lanes each
// FixedDiv is one double division, truncated, which
// is exact: with a = DIVIDEND * 65536 and b = DIVISOR, exact doubles with
// |a| <= 2^47, the true quotient t = a / b lies at least 1/|b| from every
// whole number it is not, and the correctly rounded division errs by at
// most |t| * 2^-53 <= 2^-6 / |b|; so the rounded quotient lies on the same
// side of every whole number as t and truncates as t does. A zero divisor
// gives an infinity that the 32-bit limits clamp to FixedDiv's saturated
// value, and a zero dividend gives 0 whatever the divisor.
void TurnAndProjectEightVertices(const TurnAngles& a, int first, Fixedpoint Ox, Fixedpoint Oy,
                                 Fixedpoint Oz, ProjectedEight& out, ScreenBoxLanes& box);

// Lane k of `out` and of `box` from Object.Vertex[vertex] alone, through
// Turn, FixedDiv and ScreenPosition: what the lanes give a vertex, for the
// few after the last whole group of eight.
void ProjectVertexIntoLane(const TurnAngles& a, int vertex, Fixedpoint Ox, Fixedpoint Oy,
                           Fixedpoint Oz, int k, ProjectedEight& out, ScreenBoxLanes& box);

// The same one vertex after another, through Turn, FixedDiv and
// ScreenPosition.
void TurnAndProjectEightVerticesOneByOne(const TurnAngles& a, int first, Fixedpoint Ox,
                                         Fixedpoint Oy, Fixedpoint Oz, ProjectedEight& out,
                                         ScreenBoxLanes& box);

// The normals of eight vertices turned, negated (Nwx/Nwy/Nwz) and shaded
// by the light's turned direction (wx, wy, wz): lane k holds vertex first +
// k's normal, its dot product with the light and its shadedcolor.
struct ShadedEight {
  TurnedEight normal;
  alignas(32) Fixedpoint dot[kTurnLanes];
  alignas(32) std::int32_t shade[kTurnLanes];  // 16-bit values
};

// The dot product of a turned normal with the light's direction, and the
// palette index it shades to: 56 + floor(40 * dot), in 16 bits. 40 is
// whole, so the 16.16 product is exact and its upper half is the floor.
inline Fixedpoint LightDot(Fixedpoint nx, Fixedpoint ny, Fixedpoint nz, Fixedpoint lx,
                           Fixedpoint ly, Fixedpoint lz) {
  return FixedAdd(FixedAdd(FixedMul(nx, lx), FixedMul(ny, ly)), FixedMul(nz, lz));
}
inline std::int16_t ShadeOf(Fixedpoint dot) {
  return static_cast<std::int16_t>(56 + FixedIntPart(FixedMul(dot, 40 * kFixedOne)));
}

// Turns Object.Vertex[first .. first + 7]'s Nox/Noy/Noz as
// TurnEightVertices does, negates them and shades them by LightDot and
// ShadeOf, in the lanes where there are lanes.
void TurnAndShadeEightNormals(const TurnAngles& a, int first, Fixedpoint lx, Fixedpoint ly,
                              Fixedpoint lz, ShadedEight& out);

// Lane k of `out` from Object.Vertex[vertex]'s normal alone, through Turn,
// LightDot and ShadeOf.
void ShadeNormalIntoLane(const TurnAngles& a, int vertex, Fixedpoint lx, Fixedpoint ly,
                         Fixedpoint lz, int k, ShadedEight& out);

// The same one vertex after another, through Turn, LightDot and ShadeOf.
void TurnAndShadeEightNormalsOneByOne(const TurnAngles& a, int first, Fixedpoint lx, Fixedpoint ly,
                                      Fixedpoint lz, ShadedEight& out);

// FixedDiv of eight pairs, in the lanes the projection divides in when it
// has them: for the tests, which check it against FixedDiv on its edges.
void FixedDivEight(const Fixedpoint (&dividend)[kTurnLanes],
                   const Fixedpoint (&divisor)[kTurnLanes], Fixedpoint (&quotient)[kTurnLanes]);

// True when the functions above use vector lanes on this processor.
bool TurnLanesInUse();
