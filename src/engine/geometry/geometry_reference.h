#pragma once
// The per-frame geometry written out step by step, plainly: the reference
// that the engine's geometry must match field for field, and the geometry
// the benchmark's literal side times. Not linked into the programs.
//
// It reads and writes the engine's own records and tables (Object,
// LightSource, DotProduct, PolygonOrderList, NumOfSortedPolygons, erase box
// 1), so that the literal rasteriser draws what it leaves. It shares nothing
// else with the engine: its 16.16 products and quotients, its turning steps,
// its culling and its sort (the standard qsort with ComparePolygons) are its
// own. It reads the angle tables, which are built once at start-up.
#include <cstdint>

#include "math/fixed.h"

namespace reference {

// floor(M1 * M2 / 65536) of the exact 64-bit product, cut to 32 bits.
Fixedpoint FixedMul(Fixedpoint M1, Fixedpoint M2);

// DIVIDEND * 65536 / DIVISOR, truncated toward zero; a zero divisor or a
// quotient beyond 32 bits gives the largest magnitude with the quotient's
// sign (zero over zero gives 0), as the engine does.
Fixedpoint FixedDiv(Fixedpoint DIVIDEND, Fixedpoint DIVISOR);

// The stages of a frame, each as the engine's stage of the same name.
void RotateObject();
void RotateNormals();
void RotateLightSource();
void CalculateColor();
void MakePolygonList();
void SortPolygons();
int ComparePolygons(const void* a, const void* b);

// RotateObject, RotateNormals, RotateLightSource, CalculateColor,
// MakePolygonList and SortPolygons, in the driver's order.
void PrepareFrame();

}  // namespace reference
