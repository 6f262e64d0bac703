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

// True when TurnEightVertices uses vector lanes on this processor.
bool TurnLanesInUse();
