#pragma once
// Sines and cosines in 16.16 for the 720 half-degree angles 0..719.
// Written once by CreateLookupTables, read-only afterwards; every entry lies
// in -65536..65536. Readers index them without reducing the angle.
#include "math/fixed.h"

inline constexpr int kAngleSteps = 720;

extern Fixedpoint sine[kAngleSteps];
extern Fixedpoint cosine[kAngleSteps];

// Called once at start-up, after the object is loaded and before the light,
// the normals and the display are set up.
void CreateLookupTables();
