// The painter's fill of triangles wholly on the page on their colours'
// grids in WebAssembly's 128-bit lanes (FillSpansOnGrid): every group of
// four lines made ready first, then 16 pixels a store, four float lanes
// truncated and narrowed to bytes, a second store for spans of up to 32;
// a span that leaves its binade once on two grids (DrawTwoGrids), other
// spans off the grid through SpanBytes. The lines come from the edge
// tables, or for the whole corners of GTriangleWhole straight from their
// walks (FillWalksOnGrid, WalkedLines); DrawFansOnGrid walks and fills a
// frame's fans on the page in one loop (fan_loop.h). The
// same tests and the same exact colours as grid_spans.cpp's forms. Table of
// the rasteriser's paths: raster/README.md.
#if defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)

#include <wasm_simd128.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "raster/fan_loop.h"
#include "raster/grid_spans.h"
#include "raster/gtriangle.h"
#include "raster/span_colours.h"
#include "raster/trunc_wasm.h"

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
// from cl reaches them (KeepsToGrid for one pixel), a bit each. Each test
// is read from the top bits of plain differences, where the lanes'
// unsigned compare and their ands of masks take several ops each: x =
// v ^ cl lies below 2^23 (the same sign and exponent) where x - 2^23 has
// its top bit and x not; v's fraction is 0 where the fraction less 1 has
// its top bit.
inline unsigned OnGridBits(v128_t v, v128_t cl) {
  const auto top_bits = [](v128_t lanes) {
    return static_cast<unsigned>(wasm_i32x4_bitmask(lanes));
  };
  const v128_t x = wasm_v128_xor(v, cl);
  const unsigned same_binade =
      top_bits(wasm_i32x4_sub(x, wasm_i32x4_splat(0x800000))) & ~top_bits(x);
  const unsigned fraction_zero =
      top_bits(wasm_i32x4_sub(wasm_v128_and(v, wasm_i32x4_splat(0x7FFFFF)), wasm_i32x4_splat(1)));
  const unsigned at_binade_start = fraction_zero & ~top_bits(wasm_f32x4_eq(v, cl));
  return same_binade & ~at_binade_start;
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
    bits |= OnGridBits(colour, cl) << (4 * q);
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
// False, drawing nothing, where SecondGridFrom refuses that grid. The AVX2
// form is in grid_spans.cpp.
bool DrawTwoGrids(std::uint8_t* row, float cl, float r, float step, std::int32_t n) {
  const v128_t c = wasm_f32x4_splat(cl), rv = wasm_f32x4_splat(r);
  // The colours are monotonic, so the pixels on cl's grid come first.
  const bool longer = n > 16;
  std::uint32_t first_grid = OnGridPixels(c, rv, 0.0f);
  if (longer) first_grid |= OnGridPixels(c, rv, 16.0f) << 16;
  const std::int32_t j = std::min(n, std::countr_one(first_grid));
  SecondGrid beyond;
  if (!SecondGridFrom(cl, r, step, n, j, beyond)) return false;
  // Pixel k >= j: c_j + (k - j) * r2, exact on c_j's grid like the others.
  const v128_t jv = wasm_f32x4_splat(static_cast<float>(j));
  const v128_t c2 = wasm_f32x4_splat(beyond.c), r2v = wasm_f32x4_splat(beyond.r);
  SixteenOnTwoGrids(row, c, rv, jv, c2, r2v, 0.0f, std::min(n, 16));
  if (longer) SixteenOnTwoGrids(row + 16, c, rv, jv, c2, r2v, 16.0f, n - 16);
  return true;
}

// The lines of a triangle made ready for their stores, four at a time:
// line k of the triangle (from its top) at place k. Four places more than
// the page has lines, for the last group's lanes.
constexpr int kSpanPlaces = kPageHeight + 4;
struct ReadySpans {
  alignas(16) float cl[kSpanPlaces];    // left colour
  alignas(16) float r[kSpanPlaces];     // the step as the first addition rounds it
  alignas(16) float step[kSpanPlaces];  // the step itself
  // Where the first store goes in the page, and how many of its 16 pixels
  // it keeps: for a line not drawn, none, at its row's first pixel.
  alignas(16) std::int32_t at[kSpanPlaces];
  alignas(16) std::int32_t length[kSpanPlaces];
  alignas(16) std::int32_t n[kSpanPlaces];  // pixels of the span
  // A byte a group of four lines, a bit a line, and eight bytes of 0 after
  // the last group (LanesOf): lines of 17 to 32 pixels, which take a second
  // store; lines off the grid or longer, drawn (again) after all stores;
  // lines whose colours keep to a grid.
  std::uint8_t seconds[kSpanPlaces / 4 + 8];
  std::uint8_t others[kSpanPlaces / 4 + 8];
  std::uint8_t on_grid[kSpanPlaces / 4 + 8];
};

// The bits of groups 8w .. 8w+7 of `lanes`: line 4 * (8w + b / 8) + b % 8
// at bit b, bits 4 to 7 of each byte clear.
inline std::uint64_t LanesOf(const std::uint8_t* lanes, int w) {
  std::uint64_t bits;
  std::memcpy(&bits, lanes + 8 * w, 8);
  return bits;
}

// The line of bit b of LanesOf(lanes, w).
inline int LineOfBit(int w, int b) {
  return 32 * w + 4 * (b >> 3) + (b & 7);
}

// The spans of four lines, one per lane: first pixel, pixels (from
// right - left, the first pixel after less the first) and the colours at
// both ends.
struct FourLines {
  v128_t left, n, cl, cr;
};

// Lines y .. y+3 of the tables.
inline FourLines TableLines(int y) {
  const v128_t left = wasm_v128_load(edge_l + y);
  return {left, wasm_i32x4_sub(wasm_v128_load(edge_r + y), left), FourColours(color_l + y),
          FourColours(color_r + y)};
}

// Lines y .. y+3 made from their walks in `walks` as the walk enters
// them in the tables (EnterFourLines, gtriangle.cpp): the span from the
// lower x truncated to the higher, each end with the colour of its edge,
// its truncation's low byte as the table's signed byte.
inline FourLines WalkedLines(const float (*walks)[4], int y) {
  const v128_t w0 = wasm_v128_load(walks[y]), w1 = wasm_v128_load(walks[y + 1]);
  const v128_t w2 = wasm_v128_load(walks[y + 2]), w3 = wasm_v128_load(walks[y + 3]);
  // Turned from line by line to edge by edge.
  const v128_t t0 = wasm_i32x4_shuffle(w0, w1, 0, 4, 1, 5);
  const v128_t t1 = wasm_i32x4_shuffle(w2, w3, 0, 4, 1, 5);
  const v128_t t2 = wasm_i32x4_shuffle(w0, w1, 2, 6, 3, 7);
  const v128_t t3 = wasm_i32x4_shuffle(w2, w3, 2, 6, 3, 7);
  const v128_t long_x = wasm_i64x2_shuffle(t0, t1, 0, 2);
  const v128_t long_c = wasm_i64x2_shuffle(t0, t1, 1, 3);
  const v128_t short_x = wasm_i64x2_shuffle(t2, t3, 0, 2);
  const v128_t short_c = wasm_i64x2_shuffle(t2, t3, 1, 3);
  // The truncations as TruncatedNear makes them, still carrying its 1.5 *
  // 2^23 where that changes nothing: in a difference of two, and in a low
  // byte (its own low byte is 0).
  const v128_t bias = wasm_f32x4_splat(12582912.0f);
  const auto biased = [&](v128_t v) { return wasm_f32x4_add(wasm_f32x4_trunc(v), bias); };
  const v128_t left = biased(wasm_f32x4_pmin(long_x, short_x));
  const v128_t right = biased(wasm_f32x4_pmax(long_x, short_x));
  const v128_t short_left = wasm_f32x4_lt(short_x, long_x);
  const v128_t lc = biased(long_c), sc = biased(short_c);
  // The low byte as the table's signed byte, back as a float.
  const auto signed_byte = [](v128_t v) {
    return wasm_f32x4_convert_i32x4(wasm_i32x4_shr(wasm_i32x4_shl(v, 24), 24));
  };
  return {wasm_i32x4_sub(left, wasm_i32x4_splat(0x4B400000)), wasm_i32x4_sub(right, left),
          signed_byte(wasm_v128_bitselect(sc, lc, short_left)),
          signed_byte(wasm_v128_bitselect(lc, sc, short_left))};
}

// Lines y .. y+3, of which only those before `end` draw, at places k ..
// k+3 (k a multiple of 4): KeepsToGrid and StepsExactly in the lanes.
inline void PrepareFour(int y, int end, const FourLines& e, int k, ReadySpans& g) {
  const v128_t left = e.left, n = e.n;
  // A line that draws nothing may divide by zero or less: its lanes are
  // never read.
  const v128_t nf = wasm_f32x4_convert_i32x4(n);
  const v128_t cl = e.cl, cr = e.cr;
  const v128_t step = wasm_f32x4_div(wasm_f32x4_sub(cr, cl), nf);
  const v128_t r = wasm_f32x4_sub(wasm_f32x4_add(cl, step), cl);
  // KeepsToGrid: the last pixel's colour in cl's binade, and not the
  // binade's first value unless it is cl itself.
  const v128_t last =
      wasm_f32x4_add(cl, wasm_f32x4_mul(wasm_f32x4_sub(nf, wasm_f32x4_splat(1.0f)), r));
  // StepsExactly: a whole number of 2^-16 (infinity counts as one, NaN not).
  const v128_t units = wasm_f32x4_mul(step, wasm_f32x4_splat(kExactStepUnits));
  const v128_t exact_steps = wasm_f32x4_eq(wasm_f32x4_floor(units), units);
  // Only the triangle's own lines take stores (the lanes past `end` none),
  // each at its span's first pixel, on the page with the triangle's
  // corners; a line of no pixels keeps none of the 16 bytes. (A mask of
  // the drawn lines here would become a select of three ops a lane.)
  constexpr int w = kPageWidth;
  const v128_t rows = wasm_i32x4_add(wasm_i32x4_splat(y * w), wasm_i32x4_make(0, w, 2 * w, 3 * w));
  const v128_t sixteen = wasm_i32x4_splat(16);
  wasm_v128_store(g.cl + k, cl);
  wasm_v128_store(g.r + k, r);
  wasm_v128_store(g.step + k, step);
  wasm_v128_store(g.at + k, wasm_i32x4_add(rows, left));
  wasm_v128_store(g.length + k, wasm_i32x4_min(wasm_i32x4_max(n, wasm_i32x4_splat(0)), sixteen));
  wasm_v128_store(g.n + k, n);
  // The lanes' tests as bits, combined as whole numbers: the lanes' own
  // ands of masks would become selects.
  const auto bits = [](v128_t lanes) { return static_cast<unsigned>(wasm_i32x4_bitmask(lanes)); };
  const unsigned drawn = bits(wasm_i32x4_gt(n, wasm_i32x4_splat(0))) &
                         ((1u << std::min(end - y, 4)) - 1);  // and before `end`
  const unsigned longer = bits(wasm_i32x4_gt(n, sixteen));
  const unsigned longest = bits(wasm_i32x4_gt(n, wasm_i32x4_splat(32)));
  const unsigned on = OnGridBits(last, cl) | bits(exact_steps);
  g.others[k / 4] = static_cast<std::uint8_t>(drawn & (longest | ~on));
  g.seconds[k / 4] = static_cast<std::uint8_t>(drawn & longer & ~longest);
  g.on_grid[k / 4] = static_cast<std::uint8_t>(on);
}

// What the stores left of line k's span: the pixels from 16 on, on the
// grid, or the whole span on two grids or through the chain of additions.
void DrawRest(std::uint8_t* page, const ReadySpans& g, int k) {
  const std::int32_t n = g.n[k];
  std::uint8_t* const row = page + g.at[k];
  if (((g.on_grid[k / 4] >> (k % 4)) & 1) == 0) {
    if (n > 32 || !DrawTwoGrids(row, g.cl[k], g.r[k], g.step[k], n))
      SpanBytes(row, g.cl[k], g.step[k], n);
    return;
  }
  const v128_t cl = wasm_f32x4_splat(g.cl[k]), r = wasm_f32x4_splat(g.r[k]);
  for (std::int32_t p = 16; p < n; p += 16)
    SixteenPixels(row + p, cl, r, static_cast<float>(p), std::min(16, n - p));
}

// Where the lines come from: the edge tables or line_walks.
enum class LinesOf { kTables, kWalks };

template <LinesOf kLines>
void FillOnGrid(std::uint8_t* page, int top, int end, const float (*walks)[4] = line_walks) {
  // All lines made ready first, so that their chains of divisions and
  // tests run side by side instead of each waiting for the stores before
  // them; then the first stores of the triangle's lines (only theirs, not
  // the last group's lanes beyond), the second stores of the lines that
  // need one and the other lines, each found from the lines' bits, 64 at a
  // time (32 lines), without a branch on any one line. The other lines come last: a
  // line off the grid took the first store too, and is drawn over.
  ReadySpans g;
  const int lines = end - top, groups = (lines + 3) / 4, words = (groups + 7) / 8;
  for (int k = 0; k < lines; k += 4) {
    if constexpr (kLines == LinesOf::kTables) {
      PrepareFour(top + k, end, TableLines(top + k), k, g);
    } else {
      PrepareFour(top + k, end, WalkedLines(walks, top + k), k, g);
    }
  }
  std::memset(g.seconds + groups, 0, 8);
  std::memset(g.others + groups, 0, 8);
  for (int k = 0; k < lines; ++k)
    SixteenPixels(page + g.at[k], wasm_f32x4_splat(g.cl[k]), wasm_f32x4_splat(g.r[k]), 0.0f,
                  g.length[k]);
  for (int w = 0; w < words; ++w) {
    for (std::uint64_t bits = LanesOf(g.seconds, w); bits != 0; bits &= bits - 1) {
      const int k = LineOfBit(w, std::countr_zero(bits));
      SixteenPixels(page + g.at[k] + 16, wasm_f32x4_splat(g.cl[k]), wasm_f32x4_splat(g.r[k]), 16.0f,
                    g.n[k] - 16);
    }
  }
  for (int w = 0; w < words; ++w) {
    for (std::uint64_t bits = LanesOf(g.others, w); bits != 0; bits &= bits - 1)
      DrawRest(page, g, LineOfBit(w, std::countr_zero(bits)));
  }
}

bool grid_lanes_allowed = true;

}  // namespace

bool grid_lanes_in_use = true;

bool AllowGridLanes(bool allowed) {
  grid_lanes_in_use = allowed;
  return std::exchange(grid_lanes_allowed, allowed);
}

bool FillSpansOnGrid(std::uint8_t* page, int top, int end) {
  if (!GridLanesInUse()) return false;
  FillOnGrid<LinesOf::kTables>(page, top, end);
  return true;
}

void FillWalksOnGrid(std::uint8_t* page, int top, int end) {
  FillOnGrid<LinesOf::kWalks>(page, top, end);
}

// A frame's fans in one loop (fan_loop.h), as x86's DrawFans.
[[gnu::flatten]] bool DrawFansOnGrid(const WholeCorner* corners, const std::int16_t (*fans)[3],
                                     int count, std::int16_t pageoffs) {
  if (!GridLanesInUse()) return false;
  DrawFansWith<FillOnGrid<LinesOf::kWalks>>(corners, fans, count, pageoffs);
  return true;
}

#endif
