// The painter's fill of triangles wholly on the page on their colours'
// grids in WebAssembly's 128-bit lanes: four lines made ready at a time,
// then 16 pixels a store, four float lanes truncated and narrowed to bytes.
// The same tests and the same exact colours as grid_spans.cpp's forms.
// Table of the rasteriser's paths: raster/README.md.
#if defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)

#include <wasm_simd128.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "raster/grid_spans.h"
#include "raster/gtriangle.h"
#include "raster/span_colours.h"

namespace {

// The low byte of each lane's truncation, in the lane's low byte: the
// truncation is a whole number, and 1.5 * 2^23 added to one of less than
// 2^22 in size is exact, with the number's two's complement in the low
// bits. Cheaper here than the saturating conversion, and the same bytes for
// every colour a span has.
inline v128_t LowBytes(v128_t colours) {
  const v128_t biased = wasm_f32x4_add(wasm_f32x4_trunc(colours), wasm_f32x4_splat(12582912.0f));
  return wasm_v128_and(biased, wasm_i32x4_splat(0xFF));
}

// Bytes 0..15 set, 16..31 clear: the 16 bytes from 16 - m on set the first
// m of 16.
alignas(16) constexpr std::uint8_t kFirstBytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The 16 pixels of colours a, b, c and d (four each, in pixel order) into
// dst, of which the first `length` (0..16) are kept and the rest of the 16
// bytes written back unchanged. Bytes of 0..255 pass both narrowings as
// they are.
inline void StoreSixteen(std::uint8_t* dst, v128_t a, v128_t b, v128_t c, v128_t d,
                         std::int32_t length) {
  const v128_t bytes = wasm_u8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(LowBytes(a), LowBytes(b)),
                                               wasm_i16x8_narrow_i32x4(LowBytes(c), LowBytes(d)));
  const v128_t keep_new = wasm_v128_load(kFirstBytes + 16 - length);
  wasm_v128_store(dst, wasm_v128_bitselect(bytes, wasm_v128_load(dst), keep_new));
}

// Pixels from..from+15 of colours cl + k * r into dst, the first `length`
// (at most 16) of them kept: each product and each sum is exact on the
// grid, as in the scalar form.
inline void SixteenPixels(std::uint8_t* dst, v128_t cl, v128_t r, float from, std::int32_t length) {
  const v128_t k0 = wasm_f32x4_add(wasm_f32x4_splat(from), wasm_f32x4_make(0, 1, 2, 3));
  const v128_t four = wasm_f32x4_splat(4.0f);
  const v128_t k1 = wasm_f32x4_add(k0, four), k2 = wasm_f32x4_add(k1, four);
  const v128_t k3 = wasm_f32x4_add(k2, four);
  const auto colour = [&](v128_t k) { return wasm_f32x4_add(cl, wasm_f32x4_mul(k, r)); };
  StoreSixteen(dst, colour(k0), colour(k1), colour(k2), colour(k3), length);
}

// Four colour bytes as floats.
inline v128_t FourColours(const std::int8_t* bytes) {
  std::int32_t four;
  std::memcpy(&four, bytes, 4);
  return wasm_f32x4_convert_i32x4(
      wasm_i32x4_extend_low_i16x8(wasm_i16x8_extend_low_i8x16(wasm_i32x4_splat(four))));
}

// Four lines, one per lane, made ready for their stores.
struct FourSpans {
  alignas(16) float cl[4];    // left colour
  alignas(16) float r[4];     // the step as the first addition rounds it
  alignas(16) float step[4];  // the step itself
  // Where the first store goes in the page, and how many of its 16 pixels
  // it keeps: for a line not drawn, none, at its row's first pixel.
  alignas(16) std::int32_t at[4];
  alignas(16) std::int32_t length[4];
  int others;   // lanes off the grid or longer than 16: drawn (again) after the stores
  int on_grid;  // lanes whose colours keep to a grid
};

// Lines y .. y+3 of the tables, of which only those before `end` draw:
// KeepsToGrid and StepsExactly in the lanes.
inline void PrepareFour(int y, int end, FourSpans& g) {
  const v128_t left = wasm_v128_load(edge_l + y);
  const v128_t right = wasm_v128_load(edge_r + y);
  const v128_t lines = wasm_i32x4_add(wasm_i32x4_splat(y), wasm_i32x4_make(0, 1, 2, 3));
  const v128_t drawn =
      wasm_v128_and(wasm_i32x4_gt(wasm_i32x4_splat(end), lines), wasm_i32x4_gt(right, left));
  const v128_t n = wasm_i32x4_sub(right, left);
  // Lines that draw nothing divide by one.
  const v128_t nf = wasm_f32x4_convert_i32x4(wasm_v128_bitselect(n, wasm_i32x4_splat(1), drawn));
  const v128_t cl = FourColours(color_l + y), cr = FourColours(color_r + y);
  const v128_t step = wasm_f32x4_div(wasm_f32x4_sub(cr, cl), nf);
  const v128_t r = wasm_f32x4_sub(wasm_f32x4_add(cl, step), cl);
  // KeepsToGrid: the last pixel's colour in cl's binade, and not the
  // binade's first value unless it is cl itself.
  const v128_t last =
      wasm_f32x4_add(cl, wasm_f32x4_mul(wasm_f32x4_sub(nf, wasm_f32x4_splat(1.0f)), r));
  const v128_t zero = wasm_i32x4_splat(0);
  const v128_t same_binade = wasm_i32x4_eq(wasm_u32x4_shr(wasm_v128_xor(last, cl), 23), zero);
  const v128_t at_binade_start =
      wasm_v128_andnot(wasm_i32x4_eq(wasm_v128_and(last, wasm_i32x4_splat(0x7FFFFF)), zero),
                       wasm_f32x4_eq(last, cl));
  // StepsExactly: a whole number of 2^-16 (infinity counts as one, NaN not).
  const v128_t units = wasm_f32x4_mul(step, wasm_f32x4_splat(kExactStepUnits));
  const v128_t on_grid = wasm_v128_or(wasm_v128_andnot(same_binade, at_binade_start),
                                      wasm_f32x4_eq(wasm_f32x4_floor(units), units));
  // A line not drawn keeps none of the bytes at its own row's start (the
  // last row's for lines past the page).
  constexpr int w = kPageWidth;
  const v128_t rows =
      wasm_i32x4_min(wasm_i32x4_add(wasm_i32x4_splat(y * w), wasm_i32x4_make(0, w, 2 * w, 3 * w)),
                     wasm_i32x4_splat((kPageHeight - 1) * w));
  const v128_t sixteen = wasm_i32x4_splat(16);
  wasm_v128_store(g.cl, cl);
  wasm_v128_store(g.r, r);
  wasm_v128_store(g.step, step);
  wasm_v128_store(g.at, wasm_i32x4_add(rows, wasm_v128_and(drawn, left)));
  wasm_v128_store(g.length, wasm_v128_and(drawn, wasm_i32x4_min(n, sixteen)));
  g.others = static_cast<int>(wasm_i32x4_bitmask(
      wasm_v128_and(drawn, wasm_v128_or(wasm_i32x4_gt(n, sixteen), wasm_v128_not(on_grid)))));
  g.on_grid = static_cast<int>(wasm_i32x4_bitmask(on_grid));
}

// What the first store left of lane i's span, line y: the pixels from 16
// on, on the grid, or the whole span through the chain of additions.
void DrawRest(std::uint8_t* page, int y, const FourSpans& g, int i) {
  const std::int32_t left = edge_l[y], n = edge_r[y] - left;
  std::uint8_t* const row = page + y * kPageWidth + left;
  if (((g.on_grid >> i) & 1) == 0) {
    SpanBytes(row, g.cl[i], g.step[i], n);
    return;
  }
  const v128_t cl = wasm_f32x4_splat(g.cl[i]), r = wasm_f32x4_splat(g.r[i]);
  for (std::int32_t k = 16; k < n; k += 16)
    SixteenPixels(row + k, cl, r, static_cast<float>(k), std::min(16, n - k));
}

bool grid_lanes_allowed = true;

}  // namespace

bool AllowGridLanes(bool allowed) {
  return std::exchange(grid_lanes_allowed, allowed);
}

bool FillSpansOnGrid(std::uint8_t* page, int top, int end) {
  if (!grid_lanes_allowed) return false;
  // Every line takes its first store, so that the stores need not wait for
  // the tests: a line off the grid is drawn again, whole, after them.
  for (int y = top; y < end; y += 4) {
    FourSpans g;
    PrepareFour(y, end, g);
    for (int i = 0; i < 4; ++i)
      SixteenPixels(page + g.at[i], wasm_f32x4_splat(g.cl[i]), wasm_f32x4_splat(g.r[i]), 0.0f,
                    g.length[i]);
    for (int lanes = g.others; lanes != 0; lanes &= lanes - 1) {
      const int i = std::countr_zero(static_cast<unsigned>(lanes));
      DrawRest(page, y + i, g, i);
    }
  }
  return true;
}

#endif
