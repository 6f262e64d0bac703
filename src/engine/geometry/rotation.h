#pragma once
// The one sequence of turning steps that vertices, normals and the light
// share. Its first step stores crosswise (y into z, z into y), which with the
// projection's mirrored x keeps the object's axes right-handed on screen.
#include "math/fixed.h"
#include "math/tables.h"

struct TurnAngles {
  Fixedpoint sinx, cosx, siny, cosy, sinz, cosz;
};

// The six table values, fetched once per call of a stage, not per vertex.
inline TurnAngles FetchTurnAngles(std::int16_t ax, std::int16_t ay, std::int16_t az) {
  return {sine[ax], cosine[ax], sine[ay], cosine[ay], sine[az], cosine[az]};
}

// Turns (x, y, z) into (wx, wy, wz) in the order of products and stores that
// every stage relies on; the caller negates or translates afterwards.
inline void Turn(const TurnAngles& a, Fixedpoint x, Fixedpoint y, Fixedpoint z, Fixedpoint& wx,
                 Fixedpoint& wy, Fixedpoint& wz) {
  wz = FixedSub(FixedMul(y, a.cosx), FixedMul(z, a.sinx));
  wy = FixedAdd(FixedMul(y, a.sinx), FixedMul(z, a.cosx));
  wx = x;
  const Fixedpoint nx1 = FixedSub(FixedMul(wx, a.cosy), FixedMul(wz, a.siny));
  const Fixedpoint nz = FixedAdd(FixedMul(wx, a.siny), FixedMul(wz, a.cosy));
  wx = nx1;
  wz = nz;
  const Fixedpoint nx2 = FixedSub(FixedMul(wx, a.cosz), FixedMul(wy, a.sinz));
  const Fixedpoint ny = FixedAdd(FixedMul(wx, a.sinz), FixedMul(wy, a.cosz));
  wx = nx2;
  wy = ny;
}
