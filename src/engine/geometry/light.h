#pragma once
// One light: a direction that circles on its own, its three angles stepped
// by 8 each frame (a 90-frame cycle), independent of the object's.
#include "math/fixed.h"

// The last vertex's dot product after a CalculateColor pass.
extern Fixedpoint DotProduct;

// Writes LightSource.x/y/z, the fixed direction +z. Called once at start-up,
// after the tables and before the normals.
void SetupLightSource();

// Steps LightSource.ax/ay/az and writes wx/wy/wz, turned and negated.
// Called every frame before the vertices are shaded.
void RotateLightSource();

// Reads every vertex's Nwx/Nwy/Nwz and LightSource.wx/wy/wz; writes every
// vertex's shadedcolor = 56 + floor(40 * dot). Called after RotateLightSource;
// the frame runs it as the second half of RotateNormalsAndShade.
void CalculateColor();
