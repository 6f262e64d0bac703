#pragma once
// Gouraud triangles: the colour, a palette index, is interpolated down the
// edges and then across each span, all in 32-bit float with every operation
// rounded to float.
//
// Triangles that reach beyond the page draw exactly the pixels they would
// draw on an unbounded page that lie on it: edges step every line, only
// lines 0..239 are kept; spans step every pixel, only columns 0..319 are
// written. An edge entry that no edge wrote means "no span", never a clamp.
#include <cstdint>

#include "raster/trunc.h"

inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 240;

// Per line of the last triangle: the first pixel of the span, the first pixel
// after it, and the colours at both. Only the triangle's own lines, from its
// top corner's to the one above its bottom corner's, mean anything; where
// no edge entered one of them it holds edge_l > edge_r, as set from these:
// any x replaces them, so they never clamp. Eight entries more than the page
// has lines let the fill read eight lines at once from any line.
inline constexpr int kEdgeTableLines = kPageHeight + 8;
extern std::int32_t edge_l[kEdgeTableLines];
extern std::int32_t edge_r[kEdgeTableLines];
extern std::int8_t color_l[kEdgeTableLines];
extern std::int8_t color_r[kEdgeTableLines];
inline constexpr std::int32_t kNoSpanLeft = kTruncLimit;
inline constexpr std::int32_t kNoSpanRight = -kTruncLimit;

// Called by DrawPolygons for every triangle of every visible polygon, in
// the painter's order. The vertices may come in any order and either
// winding.
void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs);

// The same triangle drawn under what is already there: only the pixels that
// no triangle drawn since ClearCoverage (span_fill.h) has covered. Called by
// DrawPolygons for the triangles in reverse of the painter's order.
void GTriangleUnder(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
                    float c3, std::int16_t pageoffs);
