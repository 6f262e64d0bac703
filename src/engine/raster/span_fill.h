#pragma once
// Span filling: the pixels of lines top..end-1 of the edge tables
// (gtriangle.h). Pixel k of a span from edge_l to edge_r gets the low byte
// of trunc(c_k), where c_0 is the span's left colour, c_(k+1) = c_k + step
// with every sum rounded to float, and step = (cr - cl) / (er - el), or
// cr - cl for a span of zero width. Only columns 0..319 are written; pixels
// left of the page are stepped through all the same.
#include <cstdint>

// Painter's order: every span over whatever the page holds. on_page: every
// span is known to lie on the page. Called by GTriangle after its edge walk.
void FillSpans(std::uint8_t* page, int top, int end, bool on_page);

// Front to back: only the pixels that no triangle drawn since ClearCoverage
// has covered; they then count as covered. Only the lines of the bands in
// `bands` (bit b: lines 8b..8b+7, coverage.h), which must hold every line
// with an uncovered pixel of a span. Called by GTriangleUnder after its
// edge walk.
void FillUncoveredSpans(std::uint8_t* page, int top, int end, std::uint32_t bands);

// Whether every pixel of columns left..right-1 of lines top..end-1 (all on
// the page) is known to be covered already.
bool CoveredBox(int top, int end, int left, int right);

// Forgets every covered pixel. Called once a frame before drawing front to
// back.
void ClearCoverage();
