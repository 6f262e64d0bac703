#pragma once
// The Gouraud rasteriser written out step by step, plainly and slowly: the
// reference that the engine's fast GTriangle must match pixel for pixel.
//
// It keeps its own edge tables and writes every pixel through x_put_pix. Off
// the page it does what an unbounded page would and keeps only what lies on
// the page: edges step through every line but only lines 0..239 are entered,
// spans step through every pixel but only columns 0..319 are written, and a
// table entry that no edge wrote means "no edge here", never a clamp.
#include <cstdint>

namespace raster_oracle {

inline constexpr int kLines = 240;
inline constexpr int kColumns = 320;

// Fills one triangle into the kit page with base `pageoffs`.
void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs);

// Walks one edge into the oracle's tables. Called only by GTriangle.
void ScanEdge(float x1, float y1, float c1, float x2, float y2, float c2);

// The frame drawing of the engine with this GTriangle in place of the
// engine's: erases box 3 of the hidden page, draws every listed polygon as a
// fan, then moves the erase boxes on.
void DrawPolygons();

// Pixels written through x_put_pix since the last reset (on the page only).
std::int64_t PixelWrites();
void ResetPixelWrites();

}  // namespace raster_oracle
