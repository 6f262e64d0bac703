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

inline constexpr int kPageWidth = 320;
inline constexpr int kPageHeight = 240;

// Per line of the last triangle: the first pixel of the span, the first pixel
// after it, and the colours at both. Only lines that the triangle's edges
// entered hold a span; the others hold edge_l > edge_r.
extern std::int32_t edge_l[kPageHeight];
extern std::int32_t edge_r[kPageHeight];
extern std::int8_t color_l[kPageHeight];
extern std::int8_t color_r[kPageHeight];

// Called by DrawPolygons for every triangle of every visible polygon. The
// vertices may come in any order and either winding.
void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs);

// Walks one edge into the tables. Called only by GTriangle.
void ScanEdge(float x1, float y1, float c1, float x2, float y2, float c2);
