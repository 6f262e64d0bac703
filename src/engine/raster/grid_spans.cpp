// The painter's fill of triangles wholly on the page on their colours'
// grids, 16 pixels a store in AVX2 lanes chosen at run time
// (FillSpansOnGrid), each store masked by AVX-512BW where the processor has
// it (FillOnGridMasked, its lines on two grids by DrawTwoGridsMasked),
// else merged with the bytes beyond (FillOnGrid);
// without AVX2 it declines and span_fill.cpp draws. The lines come from the
// edge tables, or for the whole corners of GTriangleWhole straight from
// their walks (FillWalksOnGrid, WalkedLines); DrawFansOnGrid walks and
// fills a frame's fans on the page in one loop (fan_loop.h).
// Table of the rasteriser's paths: raster/README.md.
#include "raster/grid_spans.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "raster/gtriangle.h"
#include "raster/span_colours.h"
#include "raster/trunc.h"

#if defined(__SSE2__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_GRID_LANES 1
#include <immintrin.h>

#include "math/processor.h"
#include "raster/fan_loop.h"
#include "raster/first_bytes.h"
#endif

bool StepsExactly(float step) {
  const float units = step * kExactStepUnits;  // exact: a power of two
  // Every float from 2^23 on is a whole number (and infinity counts as
  // one, NaN not); below, the truncation says, without floor's library
  // call on a processor without SSE4.1.
  if (!(std::fabs(units) < 8388608.0f)) return units == units;
  return static_cast<float>(static_cast<std::int32_t>(units)) == units;
}

bool KeepsToGrid(float cl, float r, std::int32_t n) {
  // The colours run one way, so the last one says where all have been.
  const float last = cl + static_cast<float>(n - 1) * r;
  const std::uint32_t lb = std::bit_cast<std::uint32_t>(last);
  const bool same_binade = ((lb ^ std::bit_cast<std::uint32_t>(cl)) >> 23) == 0;
  const bool at_binade_start = (lb & 0x7FFFFF) == 0 && last != cl;
  return same_binade && !at_binade_start;
}

#if defined(LUMITRAX_GRID_LANES)

namespace {

#define LUMITRAX_GRID_TARGET __attribute__((target("avx2,fma,bmi2")))

// The 16 pixels of colours a (pixels 0-3 and 8-11) and b (4-7 and 12-15)
// into dst, of which the first `length` are kept and the rest of the 16
// bytes written back unchanged. Every kept value is a colour of a span
// between two colour bytes, -128 to 127, and a step of the span's own
// walk: its truncation lies in -128..127 too, where both saturating packs
// leave it as it is and the byte is its low byte.
LUMITRAX_GRID_TARGET inline void StoreSixteen(std::uint8_t* dst, __m256 a, __m256 b,
                                              std::int32_t length) {
  // The pack works within each 128-bit half, which then holds pixels 0-7
  // and 8-15 in order.
  const __m256i words = _mm256_packs_epi32(_mm256_cvttps_epi32(a), _mm256_cvttps_epi32(b));
  const __m128i bytes =
      _mm_packs_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
  const __m128i keep_new = FirstBytes(length);
  __m128i* const at = reinterpret_cast<__m128i*>(dst);
  _mm_storeu_si128(at, _mm_blendv_epi8(_mm_loadu_si128(at), bytes, keep_new));
}

// The pixel numbers from..from+15 in StoreSixteen's order.
LUMITRAX_GRID_TARGET inline __m256 PixelsA(float from) {
  return _mm256_add_ps(_mm256_set1_ps(from), _mm256_setr_ps(0, 1, 2, 3, 8, 9, 10, 11));
}
LUMITRAX_GRID_TARGET inline __m256 PixelsB(float from) {
  return _mm256_add_ps(_mm256_set1_ps(from), _mm256_setr_ps(4, 5, 6, 7, 12, 13, 14, 15));
}

// Pixels from..from+15 of colours cl + k * r into dst, the first `length`
// of them kept. Each colour is exact however it is computed (k * r and the
// sum are both on the grid), so one fused multiply-add gives it.
LUMITRAX_GRID_TARGET inline void SixteenPixels(std::uint8_t* dst, __m256 cl, __m256 r,
                                               std::int32_t length, float from = 0.0f) {
  StoreSixteen(dst, _mm256_fmadd_ps(PixelsA(from), r, cl), _mm256_fmadd_ps(PixelsB(from), r, cl),
               length);
}

// Whether each lane's colour lies on the grid of cl's binade as a span from
// cl reaches it (KeepsToGrid for one pixel).
LUMITRAX_GRID_TARGET inline __m256i OnGridOf(__m256 v, __m256 cl) {
  const __m256i bits = _mm256_castps_si256(v);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i same_binade = _mm256_cmpeq_epi32(
      _mm256_srli_epi32(_mm256_xor_si256(bits, _mm256_castps_si256(cl)), 23), zero);
  const __m256i at_binade_start = _mm256_andnot_si256(
      _mm256_castps_si256(_mm256_cmp_ps(v, cl, _CMP_EQ_OQ)),
      _mm256_cmpeq_epi32(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)), zero));
  return _mm256_andnot_si256(at_binade_start, same_binade);
}

// Which of pixels from..from+15 of colours cl + k * r lie on cl's grid, a
// bit each in pixel order.
LUMITRAX_GRID_TARGET inline std::uint32_t OnGridPixels(__m256 cl, __m256 r, float from) {
  const auto a = static_cast<std::uint32_t>(
      _mm256_movemask_ps(_mm256_castsi256_ps(OnGridOf(_mm256_fmadd_ps(PixelsA(from), r, cl), cl))));
  const auto b = static_cast<std::uint32_t>(
      _mm256_movemask_ps(_mm256_castsi256_ps(OnGridOf(_mm256_fmadd_ps(PixelsB(from), r, cl), cl))));
  // a holds pixels 0-3 and 8-11, b 4-7 and 12-15.
  return (a & 0xF) | (b & 0xF) << 4 | (a & 0xF0) << 4 | (b & 0xF0) << 8;
}

// The colours of pixels k: below j cl + k * r, from j on c2 + (k - j) * r2.
LUMITRAX_GRID_TARGET inline __m256 TwoGridColours(__m256 k, __m256 cl, __m256 r, __m256 j,
                                                  __m256 c2, __m256 r2) {
  return _mm256_blendv_ps(_mm256_fmadd_ps(_mm256_sub_ps(k, j), r2, c2), _mm256_fmadd_ps(k, r, cl),
                          _mm256_cmp_ps(k, j, _CMP_LT_OQ));
}

// A span of n <= 32 pixels whose colours leave cl's binade once: pixels
// 0..j-1 on cl's grid, the rest on the grid of c_j, the colour that the
// chain's own addition gives pixel j, with step r2 = (c_j + step) - c_j.
// False, drawing nothing, where SecondGridFrom refuses that grid.
LUMITRAX_GRID_TARGET bool DrawTwoGrids(std::uint8_t* row, float cl, float r, float step,
                                       std::int32_t n) {
  const __m256 c = _mm256_set1_ps(cl), rv = _mm256_set1_ps(r);
  // The colours are monotonic, so the pixels on cl's grid come first.
  // Most such spans are 16 pixels or fewer, and need only the first half.
  const bool longer = n > 16;
  std::uint32_t first_grid = OnGridPixels(c, rv, 0.0f);
  if (longer) first_grid |= OnGridPixels(c, rv, 16.0f) << 16;
  const std::int32_t j = std::min(n, std::countr_one(first_grid));
  SecondGrid beyond;
  if (!SecondGridFrom(cl, r, step, n, j, beyond)) return false;
  // Pixel k >= j: c_j + (k - j) * r2, exact on c_j's grid like the others.
  const __m256 jv = _mm256_set1_ps(static_cast<float>(j));
  const __m256 c2 = _mm256_set1_ps(beyond.c), r2v = _mm256_set1_ps(beyond.r);
  StoreSixteen(row, TwoGridColours(PixelsA(0.0f), c, rv, jv, c2, r2v),
               TwoGridColours(PixelsB(0.0f), c, rv, jv, c2, r2v), std::min(n, 16));
  if (longer)
    StoreSixteen(row + 16, TwoGridColours(PixelsA(16.0f), c, rv, jv, c2, r2v),
                 TwoGridColours(PixelsB(16.0f), c, rv, jv, c2, r2v), n - 16);
  return true;
}

// The walk has just written the tables four lines at a time, and a load
// wider than each of those stores would have to wait until they reach the
// cache: the tables are read in the same pieces as they were written.

// Eight colour bytes as floats.
LUMITRAX_GRID_TARGET inline __m256 EightColours(const std::int8_t* bytes) {
  std::int32_t low, high;
  std::memcpy(&low, bytes, 4);
  std::memcpy(&high, bytes + 4, 4);
  return _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(_mm_setr_epi32(low, high, 0, 0)));
}

// Eight entries of an edge table.
LUMITRAX_GRID_TARGET inline __m256i EightEntries(const std::int32_t* entries) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 4)), 1);
}

// Eight lines, one per lane, made ready for their stores.
struct EightSpans {
  alignas(32) float cl[8];    // left colour
  alignas(32) float r[8];     // the step as the first addition rounds it
  alignas(32) float step[8];  // the step itself
  // Where the first store goes in the page, and how many of its 16 pixels
  // it keeps: for a line not drawn, none, at its row's first pixel.
  alignas(32) std::int32_t at[8];
  alignas(32) std::int32_t length[8];
  alignas(32) std::int32_t n[8];  // pixels of the span (for the merged stores)
  // Pixels of a second store, 0..16, for the lanes of 17 pixels or more
  // (0 for a line not drawn).
  alignas(32) std::int32_t second[8];
  // The span's pixels as a float, 0 for a line not drawn (for the AVX-512
  // stores): they keep the pixels numbered below it, a compare making each
  // mask, and DrawRestMasked takes its count from it.
  alignas(32) float pixels[8];
  // 16 steps as the first addition rounds them, from a line's first 16
  // colours to its next 16 (for the AVX-512 stores).
  alignas(32) float r16[8];
  int seconds;  // lanes of 17 to 32 pixels
  int others;   // lanes off the grid or longer: drawn (again) after all stores
  int on_grid;  // lanes that keep to the grid
};

// The spans of eight lines, one per lane: first pixel, first pixel after
// and the colours at both ends.
struct EightLines {
  __m256i left, right;
  __m256 cl, cr;
};

// Lines y .. y+7 of the tables.
LUMITRAX_GRID_TARGET inline EightLines TableLines(int y) {
  return {EightEntries(edge_l + y), EightEntries(edge_r + y), EightColours(color_l + y),
          EightColours(color_r + y)};
}

// Lines y .. y+7 made from their walks in line_walks as the walk enters
// them in the tables (EnterFourLines, gtriangle.cpp): the span from the
// lower x truncated to the higher, each end with the colour of its edge,
// its truncation's low byte as the table's signed byte. Each walk is read
// as it was written, 16 bytes a line.
LUMITRAX_GRID_TARGET inline __m256 WalksOfLines(const float (*walks)[4], int y, int k) {
  return _mm256_loadu2_m128(walks[y + k + 4], walks[y + k]);
}

// A colour's truncation as its byte in the tables, back as a float.
LUMITRAX_GRID_TARGET inline __m256 SignedByteOf(__m256i v) {
  return _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(v, 24), 24));
}

LUMITRAX_GRID_TARGET inline EightLines WalkedLines(const float (*walks)[4], int y) {
  // Lines k and k + 4 in each register, turned to edge by edge.
  const __m256 w0 = WalksOfLines(walks, y, 0), w1 = WalksOfLines(walks, y, 1);
  const __m256 w2 = WalksOfLines(walks, y, 2), w3 = WalksOfLines(walks, y, 3);
  const __m256 t0 = _mm256_unpacklo_ps(w0, w1), t1 = _mm256_unpacklo_ps(w2, w3);
  const __m256 t2 = _mm256_unpackhi_ps(w0, w1), t3 = _mm256_unpackhi_ps(w2, w3);
  const __m256 long_x = _mm256_shuffle_ps(t0, t1, 0x44), long_c = _mm256_shuffle_ps(t0, t1, 0xEE);
  const __m256 short_x = _mm256_shuffle_ps(t2, t3, 0x44);
  const __m256 short_c = _mm256_shuffle_ps(t2, t3, 0xEE);
  const __m256i left = _mm256_cvttps_epi32(_mm256_min_ps(long_x, short_x));
  const __m256i right = _mm256_cvttps_epi32(_mm256_max_ps(long_x, short_x));
  const __m256 short_left = _mm256_cmp_ps(short_x, long_x, _CMP_LT_OQ);
  const __m256i lc = _mm256_cvttps_epi32(long_c), sc = _mm256_cvttps_epi32(short_c);
  const __m256i cl = _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(lc), _mm256_castsi256_ps(sc), short_left));
  const __m256i cr = _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(sc), _mm256_castsi256_ps(lc), short_left));
  return {left, right, SignedByteOf(cl), SignedByteOf(cr)};
}

// Lines y .. y+7, of which only those before `end` draw: KeepsToGrid in
// the lanes. The merged stores read the counts, the masked ones their
// masks (kMasks): each kind gets only what it reads.
template <bool kMasks>
LUMITRAX_GRID_TARGET inline void PrepareEight(int y, int end, const EightLines& e, EightSpans& g) {
  const __m256i left = e.left, right = e.right;
  const __m256 cl = e.cl, cr = e.cr;
  // Lane i is line y + i, drawn when before `end` with a span.
  const __m256i drawn = _mm256_and_si256(
      _mm256_cmpgt_epi32(_mm256_set1_epi32(end - y), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
      _mm256_cmpgt_epi32(right, left));
  const __m256i n = _mm256_sub_epi32(right, left);
  // Spans of no pixel divide by one; what lines not drawn divide by is
  // never read.
  const __m256i one = _mm256_set1_epi32(1);
  const __m256 nf = _mm256_cvtepi32_ps(_mm256_max_epi32(n, one));
  const __m256 step = _mm256_div_ps(_mm256_sub_ps(cr, cl), nf);
  const __m256 r = _mm256_sub_ps(_mm256_add_ps(cl, step), cl);
  const __m256 last = _mm256_add_ps(cl, _mm256_mul_ps(_mm256_sub_ps(nf, _mm256_set1_ps(1.0f)), r));
  const __m256i zero = _mm256_setzero_si256();
  const __m256 units = _mm256_mul_ps(step, _mm256_set1_ps(kExactStepUnits));
  const __m256i on_grid = _mm256_or_si256(
      OnGridOf(last, cl),
      _mm256_castps_si256(_mm256_cmp_ps(
          _mm256_round_ps(units, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), units, _CMP_EQ_OQ)));
  const __m256i sixteen = _mm256_set1_epi32(16);
  const __m256i longer = _mm256_cmpgt_epi32(n, sixteen);
  const __m256i longest = _mm256_cmpgt_epi32(n, _mm256_set1_epi32(32));
  // A line not drawn keeps none of the bytes at its own row's start (the
  // last row's for lines past the page), so that the stores of such lines
  // do not each wait for the one before on the same bytes. The starts are
  // added to y's, not multiplied in the lanes.
  constexpr int w = kPageWidth;
  const __m256i rows = _mm256_min_epi32(
      _mm256_add_epi32(_mm256_set1_epi32(y * w),
                       _mm256_setr_epi32(0, w, 2 * w, 3 * w, 4 * w, 5 * w, 6 * w, 7 * w)),
      _mm256_set1_epi32((kPageHeight - 1) * w));
  _mm256_store_ps(g.cl, cl);
  _mm256_store_ps(g.r, r);
  _mm256_store_ps(g.step, step);
  // Every drawn line takes its stores, so that they need not wait for the
  // test: a line off the grid is drawn again, whole, after them.
  _mm256_store_si256(reinterpret_cast<__m256i*>(g.at),
                     _mm256_add_epi32(rows, _mm256_and_si256(drawn, left)));
  if constexpr (kMasks) {
    _mm256_store_ps(g.pixels, _mm256_cvtepi32_ps(_mm256_and_si256(drawn, n)));
    _mm256_store_ps(g.r16, _mm256_mul_ps(r, _mm256_set1_ps(16.0f)));
  } else {
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.n), n);
    const __m256i length = _mm256_and_si256(drawn, _mm256_min_epi32(n, sixteen));
    const __m256i second = _mm256_and_si256(
        drawn, _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(n, sixteen), zero), sixteen));
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.length), length);
    _mm256_store_si256(reinterpret_cast<__m256i*>(g.second), second);
  }
  const __m256i others =
      _mm256_and_si256(drawn, _mm256_or_si256(longest, _mm256_cmpeq_epi32(on_grid, zero)));
  g.others = _mm256_movemask_ps(_mm256_castsi256_ps(others));
  g.seconds = _mm256_movemask_ps(
      _mm256_castsi256_ps(_mm256_andnot_si256(longest, _mm256_and_si256(drawn, longer))));
  g.on_grid = _mm256_movemask_ps(_mm256_castsi256_ps(on_grid));
}

// What the stores left of lane i's span: the pixels from 16 on, on
// the grid, or the whole span on two grids or through the chain of
// additions.
LUMITRAX_GRID_TARGET void DrawRest(std::uint8_t* page, const EightSpans& g, int i) {
  const std::int32_t n = g.n[i];
  std::uint8_t* const row = page + g.at[i];
  const float cl = g.cl[i], r = g.r[i], step = g.step[i];
  if (((g.on_grid >> i) & 1) == 0) {
    if (n > 32 || !DrawTwoGrids(row, cl, r, step, n)) SpanBytes(row, cl, step, n);
    return;
  }
  for (std::int32_t k = 16; k < n; k += 16)
    SixteenPixels(row + k, _mm256_set1_ps(cl + static_cast<float>(k) * r), _mm256_set1_ps(r),
                  std::min(16, n - k));
}

// The lanes of groups k .. k+7 of `lanes` (a byte a group, a bit a lane):
// bit 8 * (group - k) + lane. The eight bytes after the last group are 0.
inline std::uint64_t LanesOf(const std::uint8_t* lanes, int k) {
  std::uint64_t bits;
  std::memcpy(&bits, lanes + k, 8);
  return bits;
}

// Each group's lanes of a kind, a byte a group, and eight bytes of 0 after
// the last group, so that any eight from a group before it can be read.
using GroupLanes = std::uint8_t[(kPageHeight + 7) / 8 + 8];

// Where the lines come from: the edge tables or the walks kept for each
// line (line_walks, or a frame loop's own).
enum class LinesOf { kTables, kWalks };

template <LinesOf kLines>
LUMITRAX_GRID_TARGET inline EightLines LinesAt(const float (*walks)[4], int y) {
  if constexpr (kLines == LinesOf::kTables) {
    return TableLines(y);
  } else {
    return WalkedLines(walks, y);
  }
}

template <LinesOf kLines>
LUMITRAX_GRID_TARGET void FillOnGrid(std::uint8_t* page, int top, int end,
                                     const float (*walks)[4] = line_walks) {
  // All groups made ready first, so that their chains of divisions and
  // tests run side by side instead of each waiting for the stores before
  // it; then the stores, the second stores of the lines that need one and
  // the other lines, each found from the lanes' bits of up to eight groups
  // at a time: every branch on the lanes' results costs dearly when it goes
  // the other way. The other lines come last: a line off the grid took the
  // stores too, and is drawn over.
  EightSpans groups[(kPageHeight + 7) / 8];
  alignas(8) GroupLanes seconds, others;
  int count = 0;
  for (int y = top; y < end; y += 8, ++count) {
    PrepareEight<false>(y, end, LinesAt<kLines>(walks, y), groups[count]);
    seconds[count] = static_cast<std::uint8_t>(groups[count].seconds);
    others[count] = static_cast<std::uint8_t>(groups[count].others);
  }
  std::memset(seconds + count, 0, 8);
  std::memset(others + count, 0, 8);
  for (int k = 0; k < count; ++k) {
    const EightSpans& g = groups[k];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
      SixteenPixels(page + g.at[i], _mm256_broadcast_ss(g.cl + i), _mm256_broadcast_ss(g.r + i),
                    g.length[i]);
  }
  for (int k = 0; k < count; k += 8) {
    for (std::uint64_t bits = LanesOf(seconds, k); bits != 0; bits &= bits - 1) {
      const int lane = std::countr_zero(bits);
      const EightSpans& g = groups[k + lane / 8];
      const int i = lane % 8;
      SixteenPixels(page + g.at[i] + 16, _mm256_broadcast_ss(g.cl + i),
                    _mm256_broadcast_ss(g.r + i), g.second[i], 16.0f);
    }
  }
  for (int k = 0; k < count; k += 8) {
    for (std::uint64_t bits = LanesOf(others, k); bits != 0; bits &= bits - 1) {
      const int lane = std::countr_zero(bits);
      DrawRest(page, groups[k + lane / 8], lane % 8);
    }
  }
}

// ---- The same with AVX-512's masked byte stores ----------------------
//
// Sixteen colours in one register, their low bytes taken by the narrowing
// (the low byte of each truncation, as LowByte takes it) and stored under a
// mask of the first `length`: no load and blend of the bytes beyond. The
// colours, the lines' tests and the order of the stores are FillOnGrid's.
#define LUMITRAX_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx2,fma,bmi2")))

// The bytes of 16 colours into dst, those whose bits `keep` sets.
LUMITRAX_WIDE_TARGET inline void StoreSixteenMasked(std::uint8_t* dst, __m512 colours,
                                                    __mmask16 keep) {
  // Every lane kept: the plain conversions, their forms without a mask
  // leaving the register they start from undefined.
  constexpr __mmask16 kAll = 0xFFFF;
  const __m512i whole = _mm512_maskz_cvttps_epi32(kAll, colours);
  _mm_mask_storeu_epi8(dst, keep, _mm512_maskz_cvtepi32_epi8(kAll, whole));
}

// Pixels from..from+15 of colours cl + k * r, those whose bits `keep` sets.
LUMITRAX_WIDE_TARGET inline void SixteenPixelsMasked(std::uint8_t* dst, const float* cl,
                                                     const float* r, const std::int32_t* keep,
                                                     __m512 from) {
  StoreSixteenMasked(dst, _mm512_fmadd_ps(from, _mm512_set1_ps(*r), _mm512_set1_ps(*cl)),
                     static_cast<__mmask16>(*keep));
}

// The pixel numbers 0..15, and from 16 on.
LUMITRAX_WIDE_TARGET inline __m512 FirstSixteen() {
  return _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// OnGridPixels of pixels from..from+15 in one register, a bit each in pixel
// order: the same tests as OnGridOf.
LUMITRAX_WIDE_TARGET inline std::uint32_t OnGridPixelsWide(__m512 cl, __m512 r, __m512 pixels) {
  const __m512 v = _mm512_fmadd_ps(pixels, r, cl);
  const __m512i bits = _mm512_castps_si512(v);
  const __mmask16 same_binade = _mm512_testn_epi32_mask(
      _mm512_xor_si512(bits, _mm512_castps_si512(cl)), _mm512_set1_epi32(~0x7FFFFF));
  const __mmask16 binade_start = _mm512_testn_epi32_mask(bits, _mm512_set1_epi32(0x7FFFFF));
  const __mmask16 at_cl = _mm512_cmp_ps_mask(v, cl, _CMP_EQ_OQ);
  return static_cast<std::uint32_t>(same_binade & ~(binade_start & ~at_cl) & 0xFFFF);
}

// TwoGridColours of pixels `pixels`, their bytes stored under `keep`.
LUMITRAX_WIDE_TARGET inline void StoreTwoGrids(std::uint8_t* dst, __m512 pixels, __m512 cl,
                                               __m512 r, __m512 j, __m512 c2, __m512 r2,
                                               std::uint32_t keep) {
  const __m512 colours = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(pixels, j, _CMP_LT_OQ),
                                              _mm512_fmadd_ps(_mm512_sub_ps(pixels, j), r2, c2),
                                              _mm512_fmadd_ps(pixels, r, cl));
  constexpr __mmask16 kAll = 0xFFFF;
  const __m512i whole = _mm512_maskz_cvttps_epi32(kAll, colours);
  _mm_mask_storeu_epi8(dst, static_cast<__mmask16>(keep), _mm512_maskz_cvtepi32_epi8(kAll, whole));
}

// DrawTwoGrids with 16 pixels a register and masked stores: the same
// pixels on each grid, the same tests of the second, the same colours.
LUMITRAX_WIDE_TARGET bool DrawTwoGridsMasked(std::uint8_t* row, float cl, float r, float step,
                                             std::int32_t n) {
  const __m512 c = _mm512_set1_ps(cl), rv = _mm512_set1_ps(r);
  const __m512 first = FirstSixteen(), second = _mm512_add_ps(first, _mm512_set1_ps(16.0f));
  // Both halves whatever n is: a branch on n costs more than the tests,
  // and the second store keeps nothing below 17 pixels.
  const std::uint32_t first_grid = OnGridPixelsWide(c, rv, first) | OnGridPixelsWide(c, rv, second)
                                                                        << 16;
  const std::int32_t j = std::min(n, std::countr_one(first_grid));
  SecondGrid beyond;
  if (!SecondGridFrom(cl, r, step, n, j, beyond)) return false;
  const __m512 jv = _mm512_set1_ps(static_cast<float>(j));
  const __m512 c2 = _mm512_set1_ps(beyond.c), r2v = _mm512_set1_ps(beyond.r);
  // n <= 32: the first `n` bits, 16 a store.
  const std::uint32_t keep = static_cast<std::uint32_t>((std::uint64_t{1} << n) - 1);
  StoreTwoGrids(row, first, c, rv, jv, c2, r2v, keep & 0xFFFF);
  StoreTwoGrids(row + 16, second, c, rv, jv, c2, r2v, keep >> 16);
  return true;
}

// DrawRest with the masked stores.
LUMITRAX_WIDE_TARGET void DrawRestMasked(std::uint8_t* page, const EightSpans& g, int i) {
  const auto n = static_cast<std::int32_t>(g.pixels[i]);
  std::uint8_t* const row = page + g.at[i];
  const float cl = g.cl[i], r = g.r[i], step = g.step[i];
  if (((g.on_grid >> i) & 1) == 0) {
    if (n > 32 || !DrawTwoGridsMasked(row, cl, r, step, n)) SpanBytes(row, cl, step, n);
    return;
  }
  for (std::int32_t k = 16; k < n; k += 16) {
    const std::int32_t keep = (1 << std::min(16, n - k)) - 1;
    const float from = static_cast<float>(k);
    SixteenPixelsMasked(row + k, &cl, &r, &keep,
                        _mm512_add_ps(FirstSixteen(), _mm512_set1_ps(from)));
  }
}

template <LinesOf kLines>
LUMITRAX_WIDE_TARGET void FillOnGridMasked(std::uint8_t* page, int top, int end,
                                           const float (*walks)[4] = line_walks) {
  EightSpans groups[(kPageHeight + 7) / 8];
  alignas(8) GroupLanes others;
  int count = 0;
  for (int y = top; y < end; y += 8, ++count) {
    PrepareEight<true>(y, end, LinesAt<kLines>(walks, y), groups[count]);
    others[count] = static_cast<std::uint8_t>(groups[count].others);
  }
  std::memset(others + count, 0, 8);
  const __m512 first_pixels = FirstSixteen();
  const __m512 second_pixels = _mm512_add_ps(first_pixels, _mm512_set1_ps(16.0f));
  // The second stores a group at a time, all eight lanes under their masks
  // (empty below 17 pixels and for lines not drawn), rather than a branch
  // for each lane that needs one: when the frame's branches have to be
  // learnt again, as after other work, those cost more than the stores.
  // Pixel k + 16 of a line on its grid is cl + k * r + 16 * r: the sum of
  // two values on the grid whose exact sum is a colour of the span, so it
  // is exact too (the lines off the grid are drawn again after).
  for (int k = 0; k < count; ++k) {
    const EightSpans& g = groups[k];
    __m512 colours[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      colours[i] = _mm512_fmadd_ps(first_pixels, _mm512_set1_ps(g.r[i]), _mm512_set1_ps(g.cl[i]));
      StoreSixteenMasked(page + g.at[i], colours[i],
                         _mm512_cmp_ps_mask(first_pixels, _mm512_set1_ps(g.pixels[i]), _CMP_LT_OQ));
    }
    if (g.seconds == 0) continue;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i)
      StoreSixteenMasked(
          page + g.at[i] + 16, _mm512_add_ps(colours[i], _mm512_set1_ps(g.r16[i])),
          _mm512_cmp_ps_mask(second_pixels, _mm512_set1_ps(g.pixels[i]), _CMP_LT_OQ));
  }
  for (int k = 0; k < count; k += 8) {
    for (std::uint64_t bits = LanesOf(others, k); bits != 0; bits &= bits - 1) {
      const int lane = std::countr_zero(bits);
      DrawRestMasked(page, groups[k + lane / 8], lane % 8);
    }
  }
}

// A frame's fans in one loop (fan_loop.h), with the fill's constants made
// once.
[[gnu::flatten]] LUMITRAX_GRID_TARGET void DrawFans(const WholeCorner* corners,
                                                    const std::int16_t (*fans)[3], int count,
                                                    std::int16_t pageoffs) {
  DrawFansWith<FillOnGrid<LinesOf::kWalks>>(corners, fans, count, pageoffs);
}

[[gnu::flatten]] LUMITRAX_WIDE_TARGET void DrawFansMasked(const WholeCorner* corners,
                                                          const std::int16_t (*fans)[3], int count,
                                                          std::int16_t pageoffs) {
  DrawFansWith<FillOnGridMasked<LinesOf::kWalks>>(corners, fans, count, pageoffs);
}

const bool grid_lanes = ProcessorHasAvx2FmaBmi2();
const bool masked_stores = grid_lanes && ProcessorHasAvx512Bw();

bool grid_lanes_allowed = true;
bool masked_stores_allowed = true;

}  // namespace

bool grid_lanes_in_use = grid_lanes;

bool AllowGridLanes(bool allowed) {
  grid_lanes_in_use = grid_lanes && allowed;
  return std::exchange(grid_lanes_allowed, allowed);
}

bool AllowMaskedGridStores(bool allowed) {
  return std::exchange(masked_stores_allowed, allowed);
}

bool FillSpansOnGrid(std::uint8_t* page, int top, int end) {
  if (!GridLanesInUse()) return false;
  if (masked_stores && masked_stores_allowed) {
    FillOnGridMasked<LinesOf::kTables>(page, top, end);
  } else {
    FillOnGrid<LinesOf::kTables>(page, top, end);
  }
  return true;
}

void FillWalksOnGrid(std::uint8_t* page, int top, int end) {
  if (masked_stores && masked_stores_allowed) {
    FillOnGridMasked<LinesOf::kWalks>(page, top, end);
  } else {
    FillOnGrid<LinesOf::kWalks>(page, top, end);
  }
}

bool DrawFansOnGrid(const WholeCorner* corners, const std::int16_t (*fans)[3], int count,
                    std::int16_t pageoffs) {
  if (!GridLanesInUse()) return false;
  if (masked_stores && masked_stores_allowed) {
    DrawFansMasked(corners, fans, count, pageoffs);
  } else {
    DrawFans(corners, fans, count, pageoffs);
  }
  return true;
}

#elif defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)

// WebAssembly's lanes: grid_spans_wasm.cpp.

#else

// Without lanes there is only the one way.
bool AllowGridLanes(bool) {
  return false;
}

// One line at a time, one pixel at a time.
bool FillSpansOnGrid(std::uint8_t* page, int top, int end) {
  for (int y = top; y < end; ++y) {
    const std::int32_t left = edge_l[y], n = edge_r[y] - left;
    if (n <= 0) continue;
    std::uint8_t* const row = page + y * kPageWidth + left;
    const float cl = color_l[y];
    const float step = (static_cast<float>(color_r[y]) - cl) / static_cast<float>(n);
    const float r = (cl + step) - cl;
    if (!KeepsToGrid(cl, r, n) && !StepsExactly(step)) {
      SpanBytes(row, cl, step, n);
      continue;
    }
    for (std::int32_t k = 0; k < n; ++k) row[k] = LowByte(cl + static_cast<float>(k) * r);
  }
  return true;
}

#endif

#if !defined(LUMITRAX_GRID_LANES)

// Masked stores are x86's AVX-512 alone.
bool AllowMaskedGridStores(bool) {
  return false;
}

#if !defined(__wasm_simd128__) || defined(LUMITRAX_SCALAR_RASTER)
// Without lanes each fan is GTriangleWhole's.
bool DrawFansOnGrid(const WholeCorner*, const std::int16_t (*)[3], int, std::int16_t) {
  return false;
}
#endif

#endif
