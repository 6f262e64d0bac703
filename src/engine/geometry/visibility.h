#pragma once
// Back-face culling and the painter's order. There is no depth buffer.
#include <cstdint>

#include "object/object.h"

// The visible polygons of this frame, farthest first; only the first
// NumOfSortedPolygons entries mean anything.
extern std::int16_t PolygonOrderList[MaxPolygons];
extern std::int16_t NumOfSortedPolygons;

// Twice the screen area of the listed polygons' fan triangles (of those
// with three corners or more), summed for the choice of paint order: the
// first of each fan by the culling's own cross product, the others by the
// absolute values of theirs. Written by MakePolygonList.
extern std::int64_t ListedFansArea2;

// Reads every polygon's corners and their Vsx/Vsy/Vsz; writes every
// polygon's zcenter (the halved sum of its least and greatest Vsz) and
// lists, in ascending index, the polygons whose first three corners run
// counter-clockwise on screen. Called after RotateObject. Eight polygons
// at a time in AVX2 lanes where the processor has them, four in
// WebAssembly's lanes in the page's build.
void MakePolygonList();

// The same, polygon by polygon: what the lanes must equal, and what runs
// without them.
void MakePolygonListOneByOne();

// Sorts the listed polygons by zcenter, ascending; equal keys keep
// ascending polygon index (by rank in AVX2 lanes for up to 64 polygons,
// else by counting; any correct sort gives this one list). Called after
// MakePolygonList.
void SortPolygons();

// -1, 0 or +1 as the zcenter of the polygon *a names is below, equal to or
// above that of *b.
int ComparePolygons(const void* a, const void* b);
