// The painter's fill of triangles wholly on the page on their colours'
// grids in WebAssembly's 128-bit lanes (FillSpansOnGrid): every group of
// four lines made ready first, then 16 pixels a store, four float lanes
// truncated and narrowed to bytes, a second store for spans of up to 32;
// a span that leaves its binade once on two grids (DrawTwoGrids), other
// spans off the grid through SpanBytes. The same tests and the same exact
// colours as grid_spans.cpp's forms. Table of the rasteriser's paths:
// raster/README.md.
#if defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)

#include <wasm_simd128.h>

#include <algorithm>
#include <bit>
#include <cmath>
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

// Which of the four colours v lie on the grid of cl's binade as a span
// from cl reaches them (KeepsToGrid for one pixel): all bits of a lane set.
inline v128_t OnGridOf(v128_t v, v128_t cl) {
  const v128_t zero = wasm_i32x4_splat(0);
  const v128_t same_binade = wasm_i32x4_eq(wasm_u32x4_shr(wasm_v128_xor(v, cl), 23), zero);
  const v128_t at_binade_start = wasm_v128_andnot(
      wasm_i32x4_eq(wasm_v128_and(v, wasm_i32x4_splat(0x7FFFFF)), zero), wasm_f32x4_eq(v, cl));
  return wasm_v128_andnot(same_binade, at_binade_start);
}

// The pixel numbers from..from+3.
inline v128_t FourPixels(float from) {
  return wasm_f32x4_add(wasm_f32x4_splat(from), wasm_f32x4_make(0, 1, 2, 3));
}

// Which of pixels from..from+15 of colours cl + k * r lie on cl's grid, a
// bit each in pixel order.
inline std::uint32_t OnGridPixels(v128_t cl, v128_t r, float from) {
  std::uint32_t bits = 0;
  for (int q = 0; q < 4; ++q) {
    const v128_t k = FourPixels(from + 4.0f * static_cast<float>(q));
    const v128_t colour = wasm_f32x4_add(cl, wasm_f32x4_mul(k, r));
    bits |= static_cast<std::uint32_t>(wasm_i32x4_bitmask(OnGridOf(colour, cl))) << (4 * q);
  }
  return bits;
}

// The colours of pixels k: below j cl + k * r, from j on c2 + (k - j) * r2.
inline v128_t TwoGridColours(v128_t k, v128_t cl, v128_t r, v128_t j, v128_t c2, v128_t r2) {
  return wasm_v128_bitselect(wasm_f32x4_add(cl, wasm_f32x4_mul(k, r)),
                             wasm_f32x4_add(c2, wasm_f32x4_mul(wasm_f32x4_sub(k, j), r2)),
                             wasm_f32x4_lt(k, j));
}

// Pixels from..from+15 of a span on two grids (DrawTwoGrids), the first
// `length` kept.
inline void SixteenOnTwoGrids(std::uint8_t* dst, v128_t cl, v128_t r, v128_t j, v128_t c2,
                              v128_t r2, float from, std::int32_t length) {
  const auto colour = [&](int q) {
    return TwoGridColours(FourPixels(from + 4.0f * static_cast<float>(q)), cl, r, j, c2, r2);
  };
  StoreSixteen(dst, colour(0), colour(1), colour(2), colour(3), length);
}

// A span of n <= 32 pixels whose colours leave cl's binade once: pixels
// 0..j-1 on cl's grid, the rest on the grid of c_j, the colour that the
// chain's own addition gives pixel j, with step r2 = (c_j + step) - c_j.
// False, drawing nothing, where the rest does not keep to that grid, or
// where the step is a tie on it from an odd number of units, which the
// additions would round one way and then the other. The same tests as the
// AVX2 form's (grid_spans.cpp).
bool DrawTwoGrids(std::uint8_t* row, float cl, float r, float step, std::int32_t n) {
  const v128_t c = wasm_f32x4_splat(cl), rv = wasm_f32x4_splat(r);
  // The colours are monotonic, so the pixels on cl's grid come first.
  const bool longer = n > 16;
  std::uint32_t first_grid = OnGridPixels(c, rv, 0.0f);
  if (longer) first_grid |= OnGridPixels(c, rv, 16.0f) << 16;
  const std::int32_t j = std::min(n, std::countr_one(first_grid));
  const float cj = (cl + static_cast<float>(j - 1) * r) + step;
  const float r2 = (cj + step) - cj;
  if (!KeepsToGrid(cj, r2, n - j)) return false;
  const std::uint32_t cj_bits = std::bit_cast<std::uint32_t>(cj);
  const std::uint32_t exponent = (cj_bits >> 23) & 0xFF;
  if (exponent < 25) return false;  // half a unit would not be a normal float
  const float half_unit = std::bit_cast<float>((exponent - 24) << 23);
  if (std::fabs(step - r2) == half_unit && (cj_bits & 1) != 0) return false;
  // Pixel k >= j: c_j + (k - j) * r2, exact on c_j's grid like the others.
  const v128_t jv = wasm_f32x4_splat(static_cast<float>(j));
  const v128_t c2 = wasm_f32x4_splat(cj), r2v = wasm_f32x4_splat(r2);
  SixteenOnTwoGrids(row, c, rv, jv, c2, r2v, 0.0f, std::min(n, 16));
  if (longer) SixteenOnTwoGrids(row + 16, c, rv, jv, c2, r2v, 16.0f, n - 16);
  return true;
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
  int seconds;  // lanes of 17 to 32 pixels, which take a second store
  int others;   // lanes off the grid or longer: drawn (again) after all stores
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
  // A line that draws nothing may divide by zero or less: its lanes are
  // never read.
  const v128_t nf = wasm_f32x4_convert_i32x4(n);
  const v128_t cl = FourColours(color_l + y), cr = FourColours(color_r + y);
  const v128_t step = wasm_f32x4_div(wasm_f32x4_sub(cr, cl), nf);
  const v128_t r = wasm_f32x4_sub(wasm_f32x4_add(cl, step), cl);
  // KeepsToGrid: the last pixel's colour in cl's binade, and not the
  // binade's first value unless it is cl itself.
  const v128_t last =
      wasm_f32x4_add(cl, wasm_f32x4_mul(wasm_f32x4_sub(nf, wasm_f32x4_splat(1.0f)), r));
  // StepsExactly: a whole number of 2^-16 (infinity counts as one, NaN not).
  const v128_t units = wasm_f32x4_mul(step, wasm_f32x4_splat(kExactStepUnits));
  const v128_t on_grid =
      wasm_v128_or(OnGridOf(last, cl), wasm_f32x4_eq(wasm_f32x4_floor(units), units));
  // A line not drawn keeps none of the bytes at its own row's start (the
  // last row's for lines past the page).
  constexpr int w = kPageWidth;
  const v128_t rows =
      wasm_i32x4_min(wasm_i32x4_add(wasm_i32x4_splat(y * w), wasm_i32x4_make(0, w, 2 * w, 3 * w)),
                     wasm_i32x4_splat((kPageHeight - 1) * w));
  const v128_t sixteen = wasm_i32x4_splat(16);
  const v128_t longer = wasm_i32x4_gt(n, sixteen);
  const v128_t longest = wasm_i32x4_gt(n, wasm_i32x4_splat(32));
  wasm_v128_store(g.cl, cl);
  wasm_v128_store(g.r, r);
  wasm_v128_store(g.step, step);
  wasm_v128_store(g.at, wasm_i32x4_add(rows, wasm_v128_and(drawn, left)));
  wasm_v128_store(g.length, wasm_v128_and(drawn, wasm_i32x4_min(n, sixteen)));
  g.others = static_cast<int>(wasm_i32x4_bitmask(
      wasm_v128_or(wasm_v128_and(drawn, longest), wasm_v128_andnot(drawn, on_grid))));
  g.seconds =
      static_cast<int>(wasm_i32x4_bitmask(wasm_v128_andnot(wasm_v128_and(drawn, longer), longest)));
  g.on_grid = static_cast<int>(wasm_i32x4_bitmask(on_grid));
}

// What the stores left of lane i's span, line y: the pixels from 16 on, on
// the grid, or the whole span on two grids or through the chain of
// additions.
void DrawRest(std::uint8_t* page, int y, const FourSpans& g, int i) {
  const std::int32_t left = edge_l[y], n = edge_r[y] - left;
  std::uint8_t* const row = page + y * kPageWidth + left;
  if (((g.on_grid >> i) & 1) == 0) {
    if (n > 32 || !DrawTwoGrids(row, g.cl[i], g.r[i], g.step[i], n))
      SpanBytes(row, g.cl[i], g.step[i], n);
    return;
  }
  const v128_t cl = wasm_f32x4_splat(g.cl[i]), r = wasm_f32x4_splat(g.r[i]);
  for (std::int32_t k = 16; k < n; k += 16)
    SixteenPixels(row + k, cl, r, static_cast<float>(k), std::min(16, n - k));
}

// The lane numbers of each set of four lanes, one a byte, in order.
constexpr std::uint32_t kLaneLists[16] = {
    0x00000000, 0x00000000, 0x00000001, 0x00000100, 0x00000002, 0x00000200, 0x00000201, 0x00020100,
    0x00000003, 0x00000300, 0x00000301, 0x00030100, 0x00000302, 0x00030200, 0x00030201, 0x03020100};

// Appends to `list` the lines of group k whose bits `lanes` sets, as
// numbers 4 * k + lane, without a branch on them: four bytes written, the
// count moved on by as many lines as there are.
inline void AppendLines(std::uint8_t* list, int& count, int k, int lanes) {
  const std::uint32_t picked = kLaneLists[lanes] + 0x04040404u * static_cast<std::uint32_t>(k);
  std::memcpy(list + count, &picked, 4);
  count += std::popcount(static_cast<unsigned>(lanes));
}

void FillOnGrid(std::uint8_t* page, int top, int end) {
  // All groups made ready first, so that their chains of divisions and
  // tests run side by side instead of each waiting for the stores before
  // it; then the first stores, the second stores of the lines that need
  // one and the other lines, each listed without a branch. The other lines
  // come last: a line off the grid took the first store too, and is drawn
  // over.
  FourSpans groups[(kPageHeight + 3) / 4];
  int count = 0;
  for (int y = top; y < end; y += 4) PrepareFour(y, end, groups[count++]);
  std::uint8_t seconds[kPageHeight + 4], others[kPageHeight + 4];
  int second_count = 0, other_count = 0;
  for (int k = 0; k < count; ++k) {
    const FourSpans& g = groups[k];
    for (int i = 0; i < 4; ++i)
      SixteenPixels(page + g.at[i], wasm_f32x4_splat(g.cl[i]), wasm_f32x4_splat(g.r[i]), 0.0f,
                    g.length[i]);
    AppendLines(seconds, second_count, k, g.seconds);
    AppendLines(others, other_count, k, g.others);
  }
  for (int j = 0; j < second_count; ++j) {
    const FourSpans& g = groups[seconds[j] >> 2];
    const int i = seconds[j] & 3, y = top + seconds[j];
    SixteenPixels(page + g.at[i] + 16, wasm_f32x4_splat(g.cl[i]), wasm_f32x4_splat(g.r[i]), 16.0f,
                  edge_r[y] - edge_l[y] - 16);
  }
  for (int j = 0; j < other_count; ++j) {
    const int line = others[j];
    DrawRest(page, top + line, groups[line >> 2], line & 3);
  }
}

bool grid_lanes_allowed = true;

}  // namespace

bool AllowGridLanes(bool allowed) {
  return std::exchange(grid_lanes_allowed, allowed);
}

bool FillSpansOnGrid(std::uint8_t* page, int top, int end) {
  if (!grid_lanes_allowed) return false;
  FillOnGrid(page, top, end);
  return true;
}

#endif
