#pragma once
// The painter's fill of a triangle whose spans all lie on the page, without
// the spans' chains of additions where that gives the same pixels.
//
// A span's left colour cl is a whole number from -128 to 127. Inside cl's
// binade the floats are the multiples of one unit, and every addition
// c + step there rounds to c + r, where r = (cl + step) - cl is the first
// addition's rounding (float_steps.h; cl is an even number of units, so
// even a tie would go the same way every time). Pixel k then has colour
// cl + k * r, exactly, and all pixels can be computed side by side. A span
// keeps to this grid when its last pixel's colour, cl + (n-1) * r, lies in
// cl's binade, and is not the binade's first value unless it is cl itself:
// that value reached from above would be rounded on the finer grid below.
// (In the fill that refusal never decides alone: with whole-number colours
// and at most 320 pixels, a span lands exactly on a power of two from above
// only when its step is a whole number of 2^-8, and the exact-step test
// below takes it. Mutating it away changes no pixel; KeepsToGridTest pins
// it directly.)
// A span whose step is a whole number of 2^-16 keeps to a grid too, that
// of 2^-16 itself, whatever binades it crosses: its colours lie between
// two colour bytes, where every multiple of 2^-16 is a float (so is every
// k * step up to 255 in size), so no addition rounds and r is the step.
// In the vector lanes, a span of up to 32 pixels that leaves the binade
// once takes two grids: the second from the colour that the chain's own
// addition gives the first pixel beyond, where that grid holds to the end
// without a tie from an odd number of units (which the additions would
// round one way, then the other). All other spans take the chain of
// additions (span_colours.h).
#include <bit>
#include <cmath>
#include <cstdint>

// Whether the span of n >= 1 pixels from colour cl, whose first addition
// rounds to cl + r, keeps to the grid of cl's binade to its last pixel.
bool KeepsToGrid(float cl, float r, std::int32_t n);

// The second grid of a span of n pixels from colour cl (first addition
// rounding to cl + r) whose pixels 0..j-1 lie on cl's grid: c, the colour
// that the chain's own addition gives pixel j, and r = (c + step) - c.
// False where the rest does not keep to that grid, or where the step is a
// tie on it from an odd number of units, which the additions would round
// one way and then the other. The lanes' two-grid forms all decide here.
struct SecondGrid {
  float c, r;
};
inline bool SecondGridFrom(float cl, float r, float step, std::int32_t n, std::int32_t j,
                           SecondGrid& grid) {
  const float cj = (cl + static_cast<float>(j - 1) * r) + step;
  const float r2 = (cj + step) - cj;
  if (!KeepsToGrid(cj, r2, n - j)) return false;
  const std::uint32_t cj_bits = std::bit_cast<std::uint32_t>(cj);
  const std::uint32_t exponent = (cj_bits >> 23) & 0xFF;
  if (exponent < 25) return false;  // half a unit would not be a normal float
  const float half_unit = std::bit_cast<float>((exponent - 24) << 23);
  if (std::fabs(step - r2) == half_unit && (cj_bits & 1) != 0) return false;
  grid = {cj, r2};
  return true;
}

// Whether every addition of the step to a span's colours is exact, the step
// a whole number of 2^-16: pixel k then has colour cl + k * step too.
inline constexpr float kExactStepUnits = 65536.0f;  // 2^16
bool StepsExactly(float step);

// Lines top..end-1 of the edge tables (gtriangle.h), every span on the page,
// as FillSpans draws them. With vector lanes only where the processor has
// AVX2, FMA and BMI2: eight lines made ready at a time, then 16 pixels of
// each line in one store straight into its row (masked where it has
// AVX-512BW too), a second store for spans of up to 32 pixels, and the
// other spans after those. Returns false, drawing nothing, on a processor
// without them.
bool FillSpansOnGrid(std::uint8_t* page, int top, int end);

// Whether FillSpansOnGrid draws in its vector lanes: the processor has
// them and they are allowed (x86 at run time; the page's WebAssembly).
extern bool grid_lanes_in_use;
inline bool GridLanesInUse() {
  return grid_lanes_in_use;
}

// FillSpansOnGrid's pixels for lines top..end-1 of line_walks (gtriangle.h)
// in place of the edge tables: each line's span and colours made from its
// walks in the lanes, as the walk would have entered them. Only where
// GridLanesInUse.
void FillWalksOnGrid(std::uint8_t* page, int top, int end);

// A frame's `count` fan triangles (the vertices of their corners in
// `corners`) drawn in the painter's order on the page at pageoffs, each as
// GTriangleWhole draws it, in one loop that walks and fills those wholly on
// the page without a call (x86's lanes, and WebAssembly's in the page's
// build). False, drawing nothing, where the grid lanes are not in use.
struct WholeCorner;
bool DrawFansOnGrid(const WholeCorner* corners, const std::int16_t (*fans)[3], int count,
                    std::int16_t pageoffs);

// Whether FillSpansOnGrid may use its vector lanes, where the processor has
// them (the default). Tests turn them off to run the SSE2 fill of
// span_fill.cpp on this processor too. Returns the setting before.
bool AllowGridLanes(bool allowed);

// Whether the vector lanes store with AVX-512's masked byte stores, where
// the processor has AVX-512BW (the default); otherwise each store merges its
// 16 bytes with those already there. Returns the setting before.
bool AllowMaskedGridStores(bool allowed);
