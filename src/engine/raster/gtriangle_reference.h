#pragma once
// The Gouraud rasteriser and the frame drawing written out step by step,
// plainly and slowly, one x_put_pix a pixel: the reference that the fast
// GTriangle and DrawPolygons must match pixel for pixel, and the baseline
// they are timed against. Not linked into the programs.
//
// Off the page it does what an unbounded page would and keeps only what lies
// on the page: edges step through every line but only lines 0..239 are
// entered, spans step through every pixel but only columns 0..319 are
// written, and a table entry that no edge wrote means "no edge here", never
// a clamp. Positions and colours convert to integers toward zero, held at
// +-2^30 beyond it.
#include <cstdint>

namespace reference {

// Fills one triangle into the kit page with base `pageoffs`.
void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs);

// Walks one edge into the reference's own tables. Called only by GTriangle.
void ScanEdge(float x1, float y1, float c1, float x2, float y2, float c2);

// The frame drawing with this GTriangle: erases box 3 of the hidden page,
// draws every listed polygon as a fan, back to front, then moves the erase
// boxes on.
void DrawPolygons();

// Pixels written through x_put_pix since the last reset (on the page only).
std::int64_t PixelWrites();
void ResetPixelWrites();

}  // namespace reference
