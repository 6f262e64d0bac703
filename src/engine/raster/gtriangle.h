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

#include "display/kit.h"
#include "raster/trunc.h"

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
// Per line of the last triangle that GTriangleWhole drew wholly on the page
// in the grid lanes (grid_spans.h), in place of the tables' entries: its
// two walks as they reach the line, the long edge's x and colour, then the
// other edge's. Room beyond the page for the walk's last 16 lines and the
// walk after them.
inline constexpr int kLineWalks = kEdgeTableLines + 8;
extern float line_walks[kLineWalks][4];
inline constexpr std::int32_t kNoSpanLeft = kTruncLimit;
inline constexpr std::int32_t kNoSpanRight = -kTruncLimit;

// A corner with a whole-number position and colour, as DrawPolygons has
// them (16-bit), made once a frame for every vertex: the floats that the
// walk starts from, and which paths the triangles it is a corner of may
// take. Lines from -2^13 to 2^13 and colours within 2^20, the corners
// MakeWholeCorner makes, keep an index below kMaxWholeCorners beside the line
// in 32 bits.
inline constexpr std::int32_t kNearPageCorner = 1;  // x and y within 2^13 of the page
inline constexpr std::int32_t kOnPageCorner = 2;    // and on the page, edges included
inline constexpr int kMaxWholeCorners = 512;
inline constexpr std::int32_t kNearPageReach = 8192;  // 2^13, both ways from the page's origin
struct alignas(16) WholeCorner {
  float x, c;
  std::int32_t y;
  std::int32_t paths;  // kNearPageCorner, kOnPageCorner
};

inline WholeCorner MakeWholeCorner(std::int16_t x, std::int16_t y, std::int16_t c) {
  const auto within = [](std::int32_t v, std::int32_t low, std::int32_t high) {
    return static_cast<std::uint32_t>(v - low) <= static_cast<std::uint32_t>(high - low);
  };
  const bool near =
      within(x, -kNearPageReach, kNearPageReach) && within(y, -kNearPageReach, kNearPageReach);
  const bool on = within(x, 0, kPageWidth) && within(y, 0, kPageHeight);
  return {static_cast<float>(x), static_cast<float>(c), y,
          (near ? kNearPageCorner : 0) | (near && on ? kOnPageCorner : 0)};
}

// GTriangle and GTriangleUnder of corners[v[0]], corners[v[1]] and
// corners[v[2]] (each v below kMaxWholeCorners), with the same pages.
void GTriangleWhole(const WholeCorner* corners, const std::int16_t (&v)[3], std::int16_t pageoffs);
void GTriangleWholeUnder(const WholeCorner* corners, const std::int16_t (&v)[3],
                         std::int16_t pageoffs);

// A triangle of any corners, drawn in the painter's order. The vertices may
// come in any order and either winding.
void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs);

// The same triangle drawn under what is already there: only the pixels that
// no triangle drawn since ClearCoverage (span_fill.h) has covered. Drawn for
// the triangles in reverse of the painter's order.
void GTriangleUnder(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
                    float c3, std::int16_t pageoffs);
