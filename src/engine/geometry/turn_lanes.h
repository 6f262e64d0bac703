#pragma once
// The turning steps of rotation.h for eight vertices at once, in vector
// lanes where the processor has them (AVX2, chosen at run time), else one
// vertex after another (also when built with LUMITRAX_SCALAR_RASTER, the
// build without vector lanes). Each lane makes the same floored 16.16 products,
// wrapping sums and stores in the same order as Turn, so the results are
// Turn's, bit for bit.
#include <cstddef>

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
// Vox) or Nox), as Turn turns them. first + 7 must be a vertex of the array.
void TurnEightVertices(const TurnAngles& a, int first, std::size_t field, TurnedEight& out);

// The same, one vertex after another through Turn: what the lanes must
// equal, and what runs without them.
void TurnEightVerticesOneByOne(const TurnAngles& a, int first, std::size_t field, TurnedEight& out);

// The positions of eight vertices turned and projected: lane k holds the
// turned vector, the depth Z = z + Oz of its place, and FixedDiv(X, Z) and
// FixedDiv(Y, Z) for X = x + Ox and Y = y + Oy (32-bit wrapping sums).
struct ProjectedEight {
  TurnedEight turned;
  alignas(32) Fixedpoint depth[kTurnLanes];
  alignas(32) Fixedpoint x_over_z[kTurnLanes];
  alignas(32) Fixedpoint y_over_z[kTurnLanes];
};

// Turns Object.Vertex[first .. first + 7]'s Vox/Voy/Voz as
// TurnEightVertices does and projects them to the object's place (Ox, Oy,
// Oz). In the lanes each FixedDiv is one double division, truncated, which
// is exact: with a = DIVIDEND * 65536 and b = DIVISOR, exact doubles with
// |a| <= 2^47, the true quotient t = a / b lies at least 1/|b| from every
// whole number it is not, and the correctly rounded division errs by at
// most |t| * 2^-53 <= 2^-6 / |b|; so the rounded quotient lies on the same
// side of every whole number as t and truncates as t does. A zero divisor
// gives an infinity that the 32-bit limits clamp to FixedDiv's saturated
// value, and a zero dividend gives 0 whatever the divisor.
void TurnAndProjectEightVertices(const TurnAngles& a, int first, Fixedpoint Ox, Fixedpoint Oy,
                                 Fixedpoint Oz, ProjectedEight& out);

// The same one vertex after another, through Turn and FixedDiv.
void TurnAndProjectEightVerticesOneByOne(const TurnAngles& a, int first, Fixedpoint Ox,
                                         Fixedpoint Oy, Fixedpoint Oz, ProjectedEight& out);

// FixedDiv of eight pairs, in the lanes the projection divides in when it
// has them: for the tests, which check it against FixedDiv on its edges.
void FixedDivEight(const Fixedpoint (&dividend)[kTurnLanes],
                   const Fixedpoint (&divisor)[kTurnLanes], Fixedpoint (&quotient)[kTurnLanes]);

// True when the functions above use vector lanes on this processor.
bool TurnLanesInUse();
