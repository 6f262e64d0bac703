// Span filling. Painter's order: FillSpansOf, four lines side by side
// (scalar form, then SSE2 lanes), where grid_spans.cpp cannot draw the
// triangle. Front to back: FillUncoveredSpans, only the open lines of the
// open bands, each run of uncovered pixels from its colour grid
// (GridRunBytes) or its chain of additions. Table: raster/README.md.
#include "raster/span_fill.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "raster/coverage.h"
#include "raster/float_steps.h"
#include "raster/grid_spans.h"
#include "raster/gtriangle.h"
#include "raster/span_colours.h"
#include "raster/trunc.h"

#if defined(__SSE2__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_FILL_LANES 1
#include <emmintrin.h>

#include "raster/first_bytes.h"
#endif

std::uint8_t coverage[kPageHeight][kCoverageRowBytes];
std::int32_t whole_left[kPageHeight], whole_end[kPageHeight];
alignas(16) std::int32_t band_left[kBandSlots];
alignas(16) std::int32_t band_end[kBandSlots];
std::uint8_t band_coverage[kBands][kCoverageRowBytes];

namespace {

// The colour step of line y's span, exactly as the span's own walk makes
// it: a span of zero width makes no division (and draws nothing).
[[maybe_unused]] inline float SpanStep(int y) {
  const float cl = color_l[y], cr = color_r[y];
  const float el = static_cast<float>(edge_l[y]), er = static_cast<float>(edge_r[y]);
  return er - el != 0 ? (cr - cl) / (er - el) : cr - cl;
}

// ---- Painter's order -------------------------------------------------

// Triangles wholly on the page go to grid_spans.cpp where it can draw them.
// For the others: spans are independent of one another, but each one is a
// chain of float additions that must stay in order: c = c + mc, rounded at
// every step. So the chains of four lines run side by side, one per lane,
// each lane doing exactly the scalar additions of its line.
#if !defined(LUMITRAX_FILL_LANES)

// One line at a time, one pixel at a time.
template <bool kOnPage>
void FillSpansOf(std::uint8_t* page, int top, int end) {
  for (int y = top; y < end; ++y) {
    const std::int32_t left = edge_l[y], right = edge_r[y];
    if (left > right || right <= 0 || left >= kPageWidth) continue;
    const float mc = SpanStep(y);
    float c = color_l[y];
    std::int32_t count = left;
    for (; count < 0; ++count) c = c + mc;
    std::uint8_t* const row = page + y * kPageWidth;
    for (const std::int32_t stop = std::min(right, kPageWidth); count < stop; ++count) {
      row[count] = LowByte(c);
      c = c + mc;
    }
  }
}

#else

// One row per lane: the lanes write whole groups of four pixels here, and
// each line then takes exactly its own span from it.
alignas(16) std::uint8_t staging[8][kPageWidth + 16];

// Writes four pixels of each of four lines, at k of staging rows row..row+3,
// and returns the colours stepped four times.
inline __m128 FourPixelsOfFourLines(__m128 cv, __m128 mv, int row, std::int32_t k) {
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  const __m128i t0 = _mm_and_si128(_mm_cvttps_epi32(cv), low_byte);
  cv = _mm_add_ps(cv, mv);
  const __m128i t1 = _mm_and_si128(_mm_cvttps_epi32(cv), low_byte);
  cv = _mm_add_ps(cv, mv);
  const __m128i t2 = _mm_and_si128(_mm_cvttps_epi32(cv), low_byte);
  cv = _mm_add_ps(cv, mv);
  const __m128i t3 = _mm_and_si128(_mm_cvttps_epi32(cv), low_byte);
  cv = _mm_add_ps(cv, mv);
  // Every value is 0..255 by now, so neither pack saturates: 16 bytes, four
  // pixels k..k+3 of lines 0..3 each, pixel by pixel.
  const __m128i by_pixel = _mm_packus_epi16(_mm_packs_epi32(t0, t1), _mm_packs_epi32(t2, t3));
  // Two byte interleaves turn them line by line: lines 0 and 2, 1 and 3,
  // then all four.
  const __m128i half = _mm_unpacklo_epi8(by_pixel, _mm_srli_si128(by_pixel, 8));
  __m128i bytes = _mm_unpacklo_epi8(half, _mm_srli_si128(half, 8));
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    std::memcpy(staging[row + i] + k, &four, 4);
    bytes = _mm_srli_si128(bytes, 4);
  }
  return cv;
}

// Puts n bytes (0 <= n <= kPageWidth) from src at dst, 16 at a time, the
// last 16 merged with what dst holds beyond the span. Without a branch on
// n the copy of a short span costs the same whatever its length; the bytes
// past the span are read and written back unchanged, at most 15 past the
// end of a line (the page's slack covers the last one).
inline void PutSpan(std::uint8_t* dst, const std::uint8_t* src, std::int32_t n) {
  std::int32_t k = 0;
  for (; n - k > 16; k += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
  const __m128i keep_new = FirstBytes(n - k);
  __m128i* const at = reinterpret_cast<__m128i*>(dst + k);
  const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
  _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(keep_new, fresh),
                                    _mm_andnot_si128(keep_new, _mm_loadu_si128(at))));
}

// Blends two vectors: a where the mask is set, b elsewhere.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// Four lines of spans, one per lane, cut to the page.
struct LineGroup {
  __m128 cv, mv;  // colour at the first pixel on the page, and its step
  // Where each span starts in the page; a line that draws nothing puts its
  // empty span at the page's first pixel.
  alignas(16) std::int32_t at[4];
  alignas(16) std::int32_t length[4];  // 0 for a line that draws nothing
  std::int32_t longest;
};

// Lines y .. y+3 of the tables, of which only those before `end` draw.
// kOnPage: every span is known to lie on the page, so none needs cutting.
template <bool kOnPage>
[[gnu::always_inline]] inline void PrepareFourLines(int y, int end, LineGroup& g) {
  const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge_l + y));
  const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge_r + y));
  std::int32_t cl_bytes, cr_bytes;
  std::memcpy(&cl_bytes, color_l + y, 4);
  std::memcpy(&cr_bytes, color_r + y, 4);
  const __m128i own = _mm_cmpgt_epi32(_mm_set1_epi32(end),
                                      _mm_add_epi32(_mm_set1_epi32(y), _mm_set_epi32(3, 2, 1, 0)));
  // Where the four lines begin in the page.
  const __m128i rows = _mm_add_epi32(_mm_set1_epi32(y * kPageWidth),
                                     _mm_set_epi32(3 * kPageWidth, 2 * kPageWidth, kPageWidth, 0));

  // A line draws when left <= right and some of it lies on the page.
  const __m128i zero = _mm_setzero_si128();
  const __m128i width = _mm_set1_epi32(kPageWidth);
  const __m128i drawn =
      _mm_andnot_si128(_mm_cmpgt_epi32(left, right),
                       kOnPage ? own
                               : _mm_and_si128(own, _mm_and_si128(_mm_cmpgt_epi32(right, zero),
                                                                  _mm_cmpgt_epi32(width, left))));
  if (_mm_movemask_epi8(drawn) == 0) {
    g.length[0] = g.length[1] = g.length[2] = g.length[3] = 0;
    g.at[0] = g.at[1] = g.at[2] = g.at[3] = 0;
    g.longest = 0;
    g.cv = g.mv = _mm_setzero_ps();
    return;
  }

  // Sign-extend the colour bytes to 32 bits, then convert to float.
  const auto widen = [](std::int32_t four) {
    __m128i v = _mm_cvtsi32_si128(four);
    v = _mm_unpacklo_epi8(v, v);
    v = _mm_unpacklo_epi16(v, v);
    return _mm_cvtepi32_ps(_mm_srai_epi32(v, 24));
  };
  const __m128 cl = widen(cl_bytes), cr = widen(cr_bytes);
  const __m128 el = _mm_cvtepi32_ps(left), er = _mm_cvtepi32_ps(right);
  // A span of zero width makes no division, and draws nothing.
  const __m128 span = _mm_sub_ps(er, el);
  const __m128 rise = _mm_sub_ps(cr, cl);
  const __m128 flat = _mm_cmpeq_ps(span, _mm_setzero_ps());
  const __m128 mv = Select(flat, rise, _mm_div_ps(rise, Select(flat, _mm_set1_ps(1.0f), span)));
  __m128 cv = cl;

  if (kOnPage) {
    _mm_store_si128(reinterpret_cast<__m128i*>(g.at),
                    _mm_and_si128(drawn, _mm_add_epi32(rows, left)));
    _mm_store_si128(reinterpret_cast<__m128i*>(g.length),
                    _mm_and_si128(drawn, _mm_sub_epi32(right, left)));
    g.longest = std::max(std::max(g.length[0], g.length[1]), std::max(g.length[2], g.length[3]));
    g.cv = cv;
    g.mv = mv;
    return;
  }

  // Spans cut to the page; lines that draw nothing get length 0.
  const __m128i before_page = _mm_cmpgt_epi32(zero, left);
  const __m128i start = _mm_andnot_si128(before_page, left);
  const __m128i stop = Select(_mm_cmpgt_epi32(right, width), width, right);
  _mm_store_si128(reinterpret_cast<__m128i*>(g.at),
                  _mm_and_si128(drawn, _mm_add_epi32(rows, start)));
  _mm_store_si128(reinterpret_cast<__m128i*>(g.length),
                  _mm_and_si128(drawn, _mm_sub_epi32(stop, start)));

  const __m128i stepped = _mm_and_si128(drawn, before_page);
  if (_mm_movemask_epi8(stepped) != 0) {
    // Pixels left of the page are stepped through for the same rounding;
    // lanes whose span starts on the page keep their colour.
    alignas(16) std::int32_t steps[4];
    const __m128i count = _mm_and_si128(stepped, _mm_sub_epi32(zero, left));
    _mm_store_si128(reinterpret_cast<__m128i*>(steps), count);
    const std::int32_t most = std::max(std::max(steps[0], steps[1]), std::max(steps[2], steps[3]));
    for (std::int32_t k = 0; k < most; ++k) {
      const __m128 moving = _mm_castsi128_ps(_mm_cmpgt_epi32(count, _mm_set1_epi32(k)));
      cv = Select(moving, _mm_add_ps(cv, mv), cv);
    }
  }

  g.longest = std::max(std::max(g.length[0], g.length[1]), std::max(g.length[2], g.length[3]));
  g.cv = cv;
  g.mv = mv;
}

// Eight lines from y on: two groups of four lanes whose additions
// interleave, so that neither waits on the latency of its own.
template <bool kOnPage>
void DrawEightLines(std::uint8_t* page, int y, int end) {
  LineGroup a, b;
  PrepareFourLines<kOnPage>(y, end, a);
  PrepareFourLines<kOnPage>(y + 4, end, b);
  // Both groups as far as the longer one goes: the shorter one's extra
  // pixels land in staging, never on the page, and cost less than the
  // branches of a loop of its own.
  const std::int32_t longest = std::max(a.longest, b.longest);
  for (std::int32_t k = 0; k < longest; k += 4) {
    a.cv = FourPixelsOfFourLines(a.cv, a.mv, 0, k);
    b.cv = FourPixelsOfFourLines(b.cv, b.mv, 4, k);
  }
  for (int i = 0; i < 4; ++i) {
    PutSpan(page + a.at[i], staging[i], a.length[i]);
    PutSpan(page + b.at[i], staging[4 + i], b.length[i]);
  }
}

// The last few lines of a triangle, when no more than four remain.
template <bool kOnPage>
void DrawFourLines(std::uint8_t* page, int y, int end) {
  LineGroup a;
  PrepareFourLines<kOnPage>(y, end, a);
  for (std::int32_t k = 0; k < a.longest; k += 4) a.cv = FourPixelsOfFourLines(a.cv, a.mv, 0, k);
  for (int i = 0; i < 4; ++i) PutSpan(page + a.at[i], staging[i], a.length[i]);
}

template <bool kOnPage>
void FillSpansOf(std::uint8_t* page, int top, int end) {
  int y = top;
  for (; end - y > 4; y += 8) DrawEightLines<kOnPage>(page, y, end);
  if (y < end) DrawFourLines<kOnPage>(page, y, end);
}

#endif

// ---- Front to back ---------------------------------------------------
//
// Drawn in reverse of the painter's order, a pixel must keep the first
// colour it receives: the one of the polygon painted last over it. The
// coverage bits (coverage.h) say which pixels have one. A span is read 56
// pixels at a time, so that a span hidden entirely (almost all of them in a
// heavily overdrawn frame) costs a read and a test per 56 pixels; of the
// rest only the uncovered runs are written, each starting from its colour
// reached through float_steps.h: exactly the colour that the span's own
// chain of additions gives that pixel.

// Bytes out[0..n-1] (n >= 1): the low bytes of the colours cl + k * r for
// k = k0 .. k0+n-1, a span's pixels on its colours' grid (grid_spans.h),
// where each product and sum is exact. 16 at a time in SSE2 lanes, the
// last 16 merged with the bytes beyond (at most 15, which the page's slack
// covers past its last line).
void GridRunBytes(std::uint8_t* out, float cl, float r, std::int32_t k0, std::int32_t n) {
#if !defined(LUMITRAX_FILL_LANES)
  for (std::int32_t i = 0; i < n; ++i) out[i] = LowByte(static_cast<float>(k0 + i) * r + cl);
#else
  const __m128 c = _mm_set1_ps(cl), rv = _mm_set1_ps(r), four = _mm_set1_ps(4.0f);
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  __m128 k = _mm_add_ps(_mm_set1_ps(static_cast<float>(k0)), _mm_setr_ps(0, 1, 2, 3));
  const auto four_bytes = [&] {
    const __m128i t = _mm_and_si128(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(k, rv), c)), low_byte);
    k = _mm_add_ps(k, four);
    return t;
  };
  for (std::int32_t i = 0; i < n; i += 16) {
    const __m128i t0 = four_bytes(), t1 = four_bytes(), t2 = four_bytes(), t3 = four_bytes();
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(t0, t1), _mm_packs_epi32(t2, t3));
    const __m128i keep_new = FirstBytes(std::min(n - i, 16));
    __m128i* const at = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(at, Select(keep_new, bytes, _mm_loadu_si128(at)));
  }
#endif
}

// The pixels a..b-1 of line y (on the page, a < b) that are not covered
// yet, with the colours of the line's span, which starts at edge_l[y].
// Returns whether any was. A span whose colours keep to one grid
// (grid_spans.h) gets each run's colours straight from that; the others
// step from run to run along their chain of additions.
bool FillUncoveredRuns(std::uint8_t* row, int y, int a, int b) {
  std::uint8_t* const bits_row = coverage[y];
  const std::int32_t left = edge_l[y];
  const float cl = color_l[y];
  std::int32_t at = left;  // the pixel whose colour c is
  float c = cl;
  float mc = 0.0f, r = 0.0f;
  bool stepped = false;  // mc made: only a span with an open pixel divides
  bool on_grid = false;
  for (int x = a; x < b; x += kWindowPixels) {
    const int n = std::min(b - x, kWindowPixels);
    std::uint64_t bits;
    std::memcpy(&bits, bits_row + (x >> 3), sizeof bits);
    const int shift = x & 7;
    const std::uint64_t span = LowBits(n);
    std::uint64_t open = ~(bits >> shift) & span;
    if (open == 0) continue;
    if (!stepped) {
      mc = SpanStep(y);
      stepped = true;
      // Where both grids hold they give the same colours.
      r = (cl + mc) - cl;
      on_grid = KeepsToGrid(cl, r, edge_r[y] - left);
      if (!on_grid && StepsExactly(mc)) {
        r = mc;
        on_grid = true;
      }
    }
    bits |= span << shift;
    std::memcpy(bits_row + (x >> 3), &bits, sizeof bits);
    do {
      const int from = std::countr_zero(open);
      const int length = std::countr_one(open >> from);
      if (on_grid) {
        GridRunBytes(row + x + from, cl, r, x + from - left, length);
      } else {
        c = FloatAfterSteps(c, mc, x + from - at);
        c = SpanBytes(row + x + from, c, mc, length);
        at = x + from + length;
      }
      open &= ~LowBits(from + length);
    } while (open != 0);
  }
  if (!stepped) return false;
  // All of a..b-1 is covered now; it joins the line's run if it meets it.
  if (a <= whole_end[y] && b >= whole_left[y]) {
    whole_left[y] = std::min(whole_left[y], a);
    whole_end[y] = std::max(whole_end[y], b);
  } else if (b - a > whole_end[y] - whole_left[y]) {
    whole_left[y] = a;
    whole_end[y] = b;
  }
  return true;
}

// Of the eight lines from `from` (a band's first), those whose span cut to
// the page is not empty and not within the line's run, a bit each: the
// lines that may have a pixel to fill. In lanes four lines at a time,
// without a branch on any line.
#if !defined(LUMITRAX_FILL_LANES)
inline std::uint32_t SpansOutsideRuns(int from) {
  std::uint32_t lines = 0;
  for (int i = 0; i < kBandLines; ++i) {
    const int y = from + i;
    const int a = std::max(edge_l[y], 0), b = std::min(edge_r[y], kPageWidth);
    if (a < b && (a < whole_left[y] || b > whole_end[y])) lines |= 1u << i;
  }
  return lines;
}
#else
inline std::uint32_t SpansOutsideRuns(int from) {
  const __m128i zero = _mm_setzero_si128(), width = _mm_set1_epi32(kPageWidth);
  const auto four = [&](int y) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge_l + y));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge_r + y));
    const __m128i run_left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(whole_left + y));
    const __m128i run_end = _mm_loadu_si128(reinterpret_cast<const __m128i*>(whole_end + y));
    const __m128i a = _mm_andnot_si128(_mm_cmpgt_epi32(zero, left), left);
    const __m128i b = Select(_mm_cmpgt_epi32(right, width), width, right);
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(run_left, a), _mm_cmpgt_epi32(b, run_end));
    return static_cast<std::uint32_t>(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(_mm_cmpgt_epi32(b, a), outside))));
  };
  return four(from) | four(from + 4) << 4;
}
#endif

// Band b's common run and bits, from its lines' own.
void MakeBandCoverage(int b) {
  std::int32_t left = 0, end = kPageWidth;
  std::uint64_t common[kCoverageRowBytes / 8];
  std::memcpy(common, coverage[b * kBandLines], sizeof common);
  for (int y = b * kBandLines; y < (b + 1) * kBandLines; ++y) {
    left = std::max(left, whole_left[y]);
    end = std::min(end, whole_end[y]);
    std::uint64_t line[kCoverageRowBytes / 8];
    std::memcpy(line, coverage[y], sizeof line);
    for (int w = 0; w < kCoverageRowBytes / 8; ++w) common[w] &= line[w];
  }
  band_left[b] = left;
  band_end[b] = end;
  std::memcpy(band_coverage[b], common, sizeof common);
}

}  // namespace

void FillSpans(std::uint8_t* page, int top, int end, bool on_page) {
  if (on_page) {
    if (!FillSpansOnGrid(page, top, end)) FillSpansOf<true>(page, top, end);
  } else {
    FillSpansOf<false>(page, top, end);
  }
}

void FillUncoveredSpans(std::uint8_t* page, int top, int end, std::uint32_t bands) {
  std::uint32_t changed = 0;  // bands whose lines' runs have grown
  // The lines of the bands asked for.
  bands &= BandsOfLines(top, end);
  for (; bands != 0; bands &= bands - 1) {
    const int band = std::countr_zero(bands);
    const int from = band * kBandLines;
    // The band's lines that are the triangle's and whose span is on the
    // page and not within the line's run, a bit each.
    const auto own = static_cast<std::uint32_t>(LowBits(std::min(end - from, kBandLines)) &
                                                ~LowBits(std::max(top - from, 0)));
    std::uint32_t lines = SpansOutsideRuns(from) & own;
    for (; lines != 0; lines &= lines - 1) {
      const int y = from + std::countr_zero(lines);
      const int a = std::max(edge_l[y], 0), b = std::min(edge_r[y], kPageWidth);
      if (FillUncoveredRuns(page + y * kPageWidth, y, a, b)) changed |= 1u << band;
    }
  }
  for (; changed != 0; changed &= changed - 1) MakeBandCoverage(std::countr_zero(changed));
}

bool CoveredBox(int top, int end, int left, int right) {
  return BitsCovered(top, end, left, right);
}

void ClearCoverage() {
  std::memset(coverage, 0, sizeof coverage);
  std::fill_n(whole_left, kPageHeight, 0);
  std::fill_n(whole_end, kPageHeight, 0);
  std::fill_n(band_left, kBandSlots, 0);
  std::fill_n(band_end, kBandSlots, 0);
  std::memset(band_coverage, 0, sizeof band_coverage);
}
