#pragma once
// The turning steps of turn_lanes.h in WebAssembly's 128-bit lanes, for the
// page's build (-msimd128): each group of eight vertices as two of four,
// the same floored 16.16 products, wrapping sums and stores in the same
// order as Turn, and each FixedDiv one double division as in the AVX2
// lanes. turn_lanes.cpp calls them where the build has these lanes.
#include <cstddef>

#include "geometry/turn_lanes.h"

void TurnEightInWasmLanes(const TurnAngles& a, int first, std::size_t field, TurnedEight& out);
void TurnAndProjectEightInWasmLanes(const TurnAngles& a, int first, Fixedpoint Ox, Fixedpoint Oy,
                                    Fixedpoint Oz, ProjectedEight& out, ScreenBoxLanes& box);
void TurnAndShadeEightInWasmLanes(const TurnAngles& a, int first, Fixedpoint lx, Fixedpoint ly,
                                  Fixedpoint lz, ShadedEight& out);
void FixedDivEightInWasmLanes(const Fixedpoint (&dividend)[kTurnLanes],
                              const Fixedpoint (&divisor)[kTurnLanes],
                              Fixedpoint (&quotient)[kTurnLanes]);
