#include "raster/gtriangle.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "display/kit.h"
#include "raster/float_convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::int32_t edge_l[kPageHeight];
std::int32_t edge_r[kPageHeight];
std::int8_t color_l[kPageHeight];
std::int8_t color_r[kPageHeight];

namespace {

// "No edge entered this line": any x replaces them, so they never clamp.
constexpr std::int32_t kNoLeft = kTruncLimit;
constexpr std::int32_t kNoRight = -kTruncLimit;

// Lines whose entries the last triangle wrote; the next call resets only
// those. The first call resets them all.
int written_top = 0;
int written_end = kPageHeight;

// Conversion toward zero, held at the limit beyond it (NaN goes low): the
// same values as TruncToInt, without branches.
inline std::int32_t Trunc(float v) {
  constexpr float kLimit = static_cast<float>(kTruncLimit);
#if defined(__SSE2__)
  // maxss gives its second operand when the first is NaN.
  const __m128 low = _mm_max_ss(_mm_set_ss(v), _mm_set_ss(-kLimit));
  return _mm_cvttss_si32(_mm_min_ss(low, _mm_set_ss(kLimit)));
#else
  if (!(v > -kLimit)) return -kTruncLimit;
  if (v > kLimit) return kTruncLimit;
  return static_cast<std::int32_t>(v);
#endif
}

inline std::int8_t ColorByte(float v) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(Trunc(v)));
}

// One edge's walk: x and colour on its current line, and their steps.
struct Walk {
  float x, c, mx, mc;
};

// From the upper end point, with the steps of the edge's own walk.
inline Walk StartWalk(float x1, float y1, float c1, float x2, float y2, float c2) {
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    std::swap(c1, c2);
  }
  if (y2 - y1 != 0) return {x1, c1, (x2 - x1) / (y2 - y1), (c2 - c1) / (y2 - y1)};
  return {x1, c1, x2 - x1, c2 - c1};
}

// Walks one edge. The first edge of a triangle meets only lines that no edge
// has entered yet, where any x replaces both entries, so it skips the tests.
template <bool kFirstEdge>
[[gnu::always_inline]] inline void WalkEdge(float x1, float y1, float c1, float x2, float y2,
                                            float c2) {
  const Walk walk = StartWalk(x1, y1, c1, x2, y2, c2);
  const float mx = walk.mx, mc = walk.mc;
  float x = walk.x, c = walk.c;
  // The end points in the order the walk takes them, upper one first.
  const bool upward = y2 < y1;
  const float top = upward ? y2 : y1, bottom = upward ? y1 : y2;
  std::int32_t count = Trunc(top);
  // The lines run while count < bottom; for a whole count that is count below
  // the least whole number not under bottom, so the loops test integers only.
  std::int32_t end = Trunc(bottom);
  if (static_cast<float>(end) < bottom) ++end;
  end = std::min(end, static_cast<std::int32_t>(kPageHeight));
  // Lines above the page are stepped through, not skipped, so that x and c
  // arrive on line 0 with the same rounding.
  for (; count < 0 && count < end; ++count) {
    x = x + mx;
    c = c + mc;
  }
  const int first = count;
  // The lower end line is not entered, so shared edges neither overlap nor
  // leave a gap.
  for (; count < end; ++count) {
    if (kFirstEdge) {
      // Only an x at the sentinels themselves would leave them, and such a
      // line draws nothing either way.
      edge_l[count] = edge_r[count] = Trunc(x);
      color_l[count] = color_r[count] = ColorByte(c);
    } else {
      if (static_cast<float>(edge_l[count]) > x) {
        edge_l[count] = Trunc(x);
        color_l[count] = ColorByte(c);
      }
      if (static_cast<float>(edge_r[count]) < x) {
        edge_r[count] = Trunc(x);
        color_r[count] = ColorByte(c);
      }
    }
    x = x + mx;
    c = c + mc;
  }
  if (count > first) {
    written_top = std::min(written_top, first);
    written_end = std::max(written_end, static_cast<int>(count));
  }
}

// Spans are independent of one another, but each one is a chain of float
// additions that must stay in order: c = c + mc, rounded at every step. So
// the chains of four lines run side by side, one per lane, each lane doing
// exactly the scalar additions of its line.
#if defined(__SSE2__)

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

// Copies n bytes (n <= kPageWidth) in a few wide moves; the moves of the
// last few bytes overlap the ones before them.
inline void CopySpan(std::uint8_t* dst, const std::uint8_t* src, std::int32_t n) {
  if (n >= 16) {
    std::int32_t k = 0;
    for (; k + 16 < n; k += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16)));
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else {
    for (std::int32_t k = 0; k < n; ++k) dst[k] = src[k];
  }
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
  alignas(16) std::int32_t first[4];
  alignas(16) std::int32_t length[4];  // 0 for a line that draws nothing
  std::int32_t longest;
};

// Lines y .. y+3 of the tables (entries past line 239 read as "no span").
// kOnPage: every span is known to lie on the page, so none needs cutting.
template <bool kOnPage>
[[gnu::always_inline]] inline void PrepareFourLines(int y, LineGroup& g) {
  __m128i left, right;
  std::int32_t cl_bytes, cr_bytes;
  if (y + 4 <= kPageHeight) {
    left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge_l + y));
    right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edge_r + y));
    std::memcpy(&cl_bytes, color_l + y, 4);
    std::memcpy(&cr_bytes, color_r + y, 4);
  } else {
    alignas(16) std::int32_t l[4] = {kNoLeft, kNoLeft, kNoLeft, kNoLeft};
    alignas(16) std::int32_t r[4] = {kNoRight, kNoRight, kNoRight, kNoRight};
    std::int8_t a[4] = {}, b[4] = {};
    for (int i = 0; y + i < kPageHeight; ++i) {
      l[i] = edge_l[y + i], r[i] = edge_r[y + i];
      a[i] = color_l[y + i], b[i] = color_r[y + i];
    }
    left = _mm_load_si128(reinterpret_cast<const __m128i*>(l));
    right = _mm_load_si128(reinterpret_cast<const __m128i*>(r));
    std::memcpy(&cl_bytes, a, 4);
    std::memcpy(&cr_bytes, b, 4);
  }

  // A line draws when left <= right and some of it lies on the page.
  const __m128i zero = _mm_setzero_si128();
  const __m128i width = _mm_set1_epi32(kPageWidth);
  const __m128i drawn = kOnPage ? _mm_xor_si128(_mm_cmpgt_epi32(left, right), _mm_set1_epi32(-1))
                                : _mm_andnot_si128(_mm_cmpgt_epi32(left, right),
                                                   _mm_and_si128(_mm_cmpgt_epi32(right, zero),
                                                                 _mm_cmpgt_epi32(width, left)));
  if (_mm_movemask_epi8(drawn) == 0) {
    g.length[0] = g.length[1] = g.length[2] = g.length[3] = 0;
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
    _mm_store_si128(reinterpret_cast<__m128i*>(g.first), left);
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
  const __m128i end = Select(_mm_cmpgt_epi32(right, width), width, right);
  _mm_store_si128(reinterpret_cast<__m128i*>(g.first), start);
  _mm_store_si128(reinterpret_cast<__m128i*>(g.length),
                  _mm_and_si128(drawn, _mm_sub_epi32(end, start)));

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
void DrawEightLines(std::uint8_t* page, int y) {
  LineGroup a, b;
  PrepareFourLines<kOnPage>(y, a);
  PrepareFourLines<kOnPage>(y + 4, b);
  const std::int32_t both = std::min(a.longest, b.longest);
  std::int32_t k = 0;
  for (; k < both; k += 4) {
    a.cv = FourPixelsOfFourLines(a.cv, a.mv, 0, k);
    b.cv = FourPixelsOfFourLines(b.cv, b.mv, 4, k);
  }
  for (std::int32_t ka = k; ka < a.longest; ka += 4)
    a.cv = FourPixelsOfFourLines(a.cv, a.mv, 0, ka);
  for (std::int32_t kb = k; kb < b.longest; kb += 4)
    b.cv = FourPixelsOfFourLines(b.cv, b.mv, 4, kb);
  for (int i = 0; i < 4; ++i) {
    if (a.length[i] > 0)
      CopySpan(page + (y + i) * kPageWidth + a.first[i], staging[i], a.length[i]);
    if (b.length[i] > 0)
      CopySpan(page + (y + 4 + i) * kPageWidth + b.first[i], staging[4 + i], b.length[i]);
  }
}

// The last few lines of a triangle, when no more than four remain.
template <bool kOnPage>
void DrawFourLines(std::uint8_t* page, int y) {
  LineGroup a;
  PrepareFourLines<kOnPage>(y, a);
  for (std::int32_t k = 0; k < a.longest; k += 4) a.cv = FourPixelsOfFourLines(a.cv, a.mv, 0, k);
  for (int i = 0; i < 4; ++i) {
    if (a.length[i] > 0)
      CopySpan(page + (y + i) * kPageWidth + a.first[i], staging[i], a.length[i]);
  }
}

template <bool kOnPage = false>
void FillSpans(std::uint8_t* page) {
  int y = written_top;
  for (; written_end - y > 4; y += 8) DrawEightLines<kOnPage>(page, y);
  if (y < written_end) DrawFourLines<kOnPage>(page, y);
}

#else

void PutPixel(std::uint8_t* dst, float c) {
  *dst = static_cast<std::uint8_t>(Trunc(c));
}

template <bool kOnPage = false>
void FillSpans(std::uint8_t* page) {
  for (int y = written_top; y < written_end; ++y) {
    const std::int32_t left = edge_l[y], right = edge_r[y];
    if (left > right || right <= 0 || left >= kPageWidth) continue;
    const float cl = color_l[y], cr = color_r[y];
    const float el = static_cast<float>(left), er = static_cast<float>(right);
    const float mc = (er - el != 0) ? (cr - cl) / (er - el) : cr - cl;
    float c = cl;
    std::int32_t count = left;
    for (; count < 0; ++count) c = c + mc;
    std::uint8_t* const row = page + y * kPageWidth;
    for (const std::int32_t end = std::min(right, kPageWidth); count < end; ++count) {
      PutPixel(row + count, c);
      c = c + mc;
    }
  }
}

#endif

// Triangles wholly on the page with whole-number corners: all of those that
// DrawPolygons draws for an object seen whole. Every line from the top
// corner down to the line above the bottom one is then entered by exactly
// two edges, the long one from top to bottom and one of the two short ones,
// and no other: a horizontal edge enters no line. So the two walks of a line
// run side by side, their additions independent of each other, where three
// walks one after another would each wait on its own chain. Each edge stops
// a line short of its lower end, so every x stays within a few thousandths
// of its end points: all on the page, no conversion out of range.
constexpr float kColorBound = 1048576.0f;  // 2^20: far inside the limit

inline bool WholeOnPage(float x, float y, float c) {
  return x >= 0.0f && x <= static_cast<float>(kPageWidth) && y >= 0.0f &&
         y <= static_cast<float>(kPageHeight) &&
         static_cast<float>(static_cast<std::int32_t>(x)) == x &&
         static_cast<float>(static_cast<std::int32_t>(y)) == y && c >= -kColorBound &&
         c <= kColorBound;
}

inline std::int8_t PlainColorByte(float v) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::int32_t>(v)));
}

// Line y as the two walks leave it, a the earlier edge of the triangle's
// three and b the later: a sets both entries, b replaces one where it lies
// strictly further out.
[[gnu::always_inline]] inline void EnterLine(int y, float xa, float ca, float xb, float cb) {
  const std::int32_t at = static_cast<std::int32_t>(xa);
  const std::int32_t bt = static_cast<std::int32_t>(xb);
  const std::int8_t ac = PlainColorByte(ca), bc = PlainColorByte(cb);
  const float stored = static_cast<float>(at);
  const bool b_left = stored > xb, b_right = stored < xb;
  edge_l[y] = b_left ? bt : at;
  color_l[y] = b_left ? bc : ac;
  edge_r[y] = b_right ? bt : at;
  color_r[y] = b_right ? bc : ac;
}

template <bool kLongFirst>
[[gnu::always_inline]] inline void WalkTwo(int y, int end, Walk& lng, Walk& shrt) {
  float lx = lng.x, lc = lng.c, sx = shrt.x, sc = shrt.c;
  for (; y < end; ++y) {
    if (kLongFirst) {
      EnterLine(y, lx, lc, sx, sc);
    } else {
      EnterLine(y, sx, sc, lx, lc);
    }
    lx = lx + lng.mx;
    lc = lc + lng.mc;
    sx = sx + shrt.mx;
    sc = sc + shrt.mc;
  }
  lng.x = lx;
  lng.c = lc;
}

// The corners as given, numbered 0..2; edge i runs from corner i to i + 1.
void WalkWholeOnPage(const float (&x)[3], const float (&y)[3], const float (&c)[3]) {
  int t = 0, m = 1, b = 2;  // top, middle and bottom corner
  if (y[m] < y[t]) std::swap(t, m);
  if (y[b] < y[m]) std::swap(m, b);
  if (y[m] < y[t]) std::swap(t, m);
  // The edge between two corners is numbered after the third one.
  const auto edge_between_not = [](int k) { return (k + 1) % 3; };
  const int long_edge = edge_between_not(m);
  const int top = static_cast<std::int32_t>(y[t]);
  const int mid = static_cast<std::int32_t>(y[m]);
  const int bottom = static_cast<std::int32_t>(y[b]);
  written_top = top;
  written_end = bottom;
  // Each walk from its own upper end, exactly as a walk of its own would go.
  const auto start = [&](int e) {
    const int k = (e + 1) % 3;
    return StartWalk(x[e], y[e], c[e], x[k], y[k], c[k]);
  };
  Walk lng = start(long_edge);
  if (top < mid) {
    Walk upper = start(edge_between_not(b));
    if (long_edge < edge_between_not(b)) {
      WalkTwo<true>(top, mid, lng, upper);
    } else {
      WalkTwo<false>(top, mid, lng, upper);
    }
  }
  if (mid < bottom) {
    Walk lower = start(edge_between_not(t));
    if (long_edge < edge_between_not(t)) {
      WalkTwo<true>(mid, bottom, lng, lower);
    } else {
      WalkTwo<false>(mid, bottom, lng, lower);
    }
  }
}

}  // namespace

void ScanEdge(float x1, float y1, float c1, float x2, float y2, float c2) {
  WalkEdge<false>(x1, y1, c1, x2, y2, c2);
}

void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs) {
  for (int y = written_top; y < written_end; ++y) {
    edge_l[y] = kNoLeft;
    edge_r[y] = kNoRight;
  }
  if (WholeOnPage(x1, y1, c1) && WholeOnPage(x2, y2, c2) && WholeOnPage(x3, y3, c3)) {
    WalkWholeOnPage({x1, x2, x3}, {y1, y2, y3}, {c1, c2, c3});
    FillSpans<true>(x_page_pixels(static_cast<std::uint16_t>(pageoffs)));
    return;
  }
  written_top = kPageHeight;
  written_end = 0;

  WalkEdge<true>(x1, y1, c1, x2, y2, c2);
  WalkEdge<false>(x2, y2, c2, x3, y3, c3);
  WalkEdge<false>(x3, y3, c3, x1, y1, c1);

  FillSpans(x_page_pixels(static_cast<std::uint16_t>(pageoffs)));
}
