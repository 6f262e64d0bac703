// Which path a triangle takes, and its edge walk: WalkWholeNearPage for
// whole corners near the page (scalar form, then SSE2 lanes, then
// WebAssembly's), WalkEdge for
// any others; front to back, the band test before the walk (OpenBands).
// Whole corners wholly on the page, with the grid lanes, keep their walks
// in line_walks for FillWalksOnGrid instead of entering the tables
// (whole_walks.h, which the SSE2 and WebAssembly walks share).
// The table of all the rasteriser's paths, what argues each one exact and
// what pins it: raster/README.md.
#include "raster/gtriangle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "display/kit.h"
#include "raster/coverage.h"
#include "raster/float_steps.h"
#include "raster/grid_spans.h"
#include "raster/span_fill.h"
#include "raster/trunc.h"
#include "raster/whole_walks.h"

#if defined(__SSE2__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_WALK_LANES 1
#include <emmintrin.h>
#endif
#if defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_WALK_WASM 1
#include <wasm_simd128.h>

#include "raster/trunc_wasm.h"
#endif

std::int32_t edge_l[kEdgeTableLines];
std::int32_t edge_r[kEdgeTableLines];
std::int8_t color_l[kEdgeTableLines];
std::int8_t color_r[kEdgeTableLines];

namespace {

// The lines of the page that the last triangle's edges entered.
int written_top = 0;
int written_end = 0;

inline std::int8_t ColourByte(float v) {
  return static_cast<std::int8_t>(LowByte(v));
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
      color_l[count] = color_r[count] = ColourByte(c);
    } else {
      if (static_cast<float>(edge_l[count]) > x) {
        edge_l[count] = Trunc(x);
        color_l[count] = ColourByte(c);
      }
      if (static_cast<float>(edge_r[count]) < x) {
        edge_r[count] = Trunc(x);
        color_r[count] = ColourByte(c);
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

// ---- Triangles with whole-number corners near the page --------------
//
// Those that DrawPolygons draws whose corners lie within kNearPageReach
// (2^13) of the page's origin; GTriangleWhole sends the others to the general
// walk. Every line from the top corner down to the line above the bottom one
// is then entered by exactly two edges, the long one from top to bottom and
// one of the two short ones, and no other: a horizontal edge enters no line.
// Lines above the page are not walked: the walks jump to line 0 with the
// values their additions would have reached (float_steps.h). Within 2^13 of
// the page and with colours within 2^20, every x and colour stays far inside
// the conversion's limit, so none needs the clamp.
//
// Such a line ends up, whichever of its two edges enters it first, with
// the span from the lower of their two truncated x to the higher, each end
// with its own edge's colour: the later edge replaces an end where its x
// lies strictly beyond the earlier one's truncated x, and wherever the two
// x truncate differently it replaces exactly the end that is its own. Where
// they truncate alike an end may keep either edge's colour, but the span is
// empty. So a line needs neither the edges' order nor a test against what
// is stored: the lower and the higher of the two x, and the colours by
// which x is the lower.
constexpr float kColourBound = 1048576.0f;  // 2^20
constexpr float kNearPage = static_cast<float>(kNearPageReach);

// Corners ordered by line, top first, keyed by line and then by which
// corner they are; corners on one line draw the same lines in either order.
struct ByLine {
  const WholeCorner *t, *m, *b;  // top, middle and bottom corner
};

// Corners[v[0..2]], keyed by line and then by vertex, which spares looking
// up which corner holds a key.
inline ByLine SortByLine(const WholeCorner* corners, const std::int16_t (&v)[3]) {
  constexpr std::int32_t kIndex = kMaxWholeCorners - 1;
  const KeysInOrder o = OrderKeys(corners[v[0]].y * kMaxWholeCorners + v[0],
                                  corners[v[1]].y * kMaxWholeCorners + v[1],
                                  corners[v[2]].y * kMaxWholeCorners + v[2]);
  return {corners + (o.low & kIndex), corners + (o.between & kIndex), corners + (o.high & kIndex)};
}

// The float corners of a whole-number triangle near the page, at vertices 0
// to 2.
constexpr std::int16_t kCornersInOrder[3] = {0, 1, 2};
inline void MakeCorners(const float (&x)[3], const float (&y)[3], const float (&c)[3],
                        WholeCorner (&k)[3]) {
  for (int i = 0; i < 3; ++i) k[i] = {x[i], c[i], TruncInRange(y[i]), kNearPageCorner};
}

// Which path a triangle takes.
struct Corners {
  bool whole_near_page;  // whole x and y within 2^13 of the page, colours within 2^20
  bool on_page;          // and all of them on the page: every span lies on it
};

#if !defined(LUMITRAX_WALK_LANES)

inline Corners Classify(const float (&x)[3], const float (&y)[3], const float (&c)[3]) {
  Corners corners{true, true};
  for (int k = 0; k < 3; ++k) {
    if (!(x[k] >= -kNearPage && x[k] <= kNearPage && y[k] >= -kNearPage && y[k] <= kNearPage &&
          c[k] >= -kColourBound && c[k] <= kColourBound) ||
        static_cast<float>(TruncInRange(x[k])) != x[k] ||
        static_cast<float>(TruncInRange(y[k])) != y[k])
      return {false, false};
    corners.on_page = corners.on_page && x[k] >= 0.0f && x[k] <= static_cast<float>(kPageWidth) &&
                      y[k] >= 0.0f && y[k] <= static_cast<float>(kPageHeight);
  }
  return corners;
}

#if !defined(LUMITRAX_WALK_WASM)

void WalkWholeNearPage(const WholeCorner* corners, const std::int16_t (&v)[3], int line_from = 0,
                       int line_to = kPageHeight) {
  const ByLine s = SortByLine(corners, v);
  // The lines on the page: first..last-1.
  const int first = std::clamp(s.t->y, line_from, line_to);
  const int last = std::clamp(s.b->y, first, line_to);
  written_top = first;
  written_end = last;
  const auto step = [](float rise, int lines) {
    return lines != 0 ? rise / static_cast<float>(lines) : rise;
  };
  // The walk of the edge from corner `from` (its upper end) to corner
  // `to`, moved on to line `line` as its additions would.
  const auto start = [&](const WholeCorner* from, const WholeCorner* to, int line) {
    const int lines = to->y - from->y;
    Walk w{from->x, from->c, step(to->x - from->x, lines), step(to->c - from->c, lines)};
    if (line > from->y) {
      w.x = FloatAfterSteps(w.x, w.mx, line - from->y);
      w.c = FloatAfterSteps(w.c, w.mc, line - from->y);
    }
    return w;
  };
  Walk long_walk = start(s.t, s.b, first);
  const auto walk_part = [&](int y, int end, Walk short_walk) {
    for (; y < end; ++y) {
      const std::int32_t lt = TruncInRange(long_walk.x), st = TruncInRange(short_walk.x);
      const auto lb = static_cast<std::int8_t>(TruncInRange(long_walk.c));
      const auto sb = static_cast<std::int8_t>(TruncInRange(short_walk.c));
      const bool short_left = short_walk.x < long_walk.x;
      edge_l[y] = std::min(lt, st);
      edge_r[y] = std::max(lt, st);
      color_l[y] = short_left ? sb : lb;
      color_r[y] = short_left ? lb : sb;
      long_walk.x = long_walk.x + long_walk.mx;
      long_walk.c = long_walk.c + long_walk.mc;
      short_walk.x = short_walk.x + short_walk.mx;
      short_walk.c = short_walk.c + short_walk.mc;
    }
  };
  const int upper_end = std::min(s.m->y, last);
  if (first < upper_end) walk_part(first, upper_end, start(s.t, s.m, first));
  const int lower_from = std::max(s.m->y, first);
  if (lower_from < last) walk_part(lower_from, last, start(s.m, s.b, lower_from));
}

#endif  // !LUMITRAX_WALK_WASM

#else

inline Corners Classify(const float (&x)[3], const float (&y)[3], const float (&c)[3]) {
  const __m128 xs = _mm_setr_ps(x[0], x[1], x[2], 0.0f);
  const __m128 ys = _mm_setr_ps(y[0], y[1], y[2], 0.0f);
  const __m128 cs = _mm_setr_ps(c[0], c[1], c[2], 0.0f);
  const __m128 zero = _mm_setzero_ps();
  const __m128 near = _mm_set1_ps(kNearPage), bound = _mm_set1_ps(kColourBound);
  // NaN fails every test.
  const auto within = [](__m128 v, __m128 low, __m128 high) {
    return _mm_and_ps(_mm_cmpge_ps(v, low), _mm_cmple_ps(v, high));
  };
  const __m128 whole = _mm_and_ps(_mm_cmpeq_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(xs)), xs),
                                  _mm_cmpeq_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(ys)), ys));
  const __m128 near_page = _mm_and_ps(_mm_and_ps(whole, within(cs, _mm_sub_ps(zero, bound), bound)),
                                      _mm_and_ps(within(xs, _mm_sub_ps(zero, near), near),
                                                 within(ys, _mm_sub_ps(zero, near), near)));
  const __m128 on_page = _mm_and_ps(within(xs, zero, _mm_set1_ps(static_cast<float>(kPageWidth))),
                                    within(ys, zero, _mm_set1_ps(static_cast<float>(kPageHeight))));
  const int near_bits = _mm_movemask_ps(near_page) & 7;
  const int on_bits = _mm_movemask_ps(_mm_and_ps(near_page, on_page)) & 7;
  return {near_bits == 7, on_bits == 7};
}

// Lines y..y+3 from the walks that reach them, the long edge's x and
// colour in lanes 0 and 1, the short edge's in 2 and 3.
[[gnu::always_inline]] inline void EnterFourLines(int y, __m128 line0, __m128 line1, __m128 line2,
                                                  __m128 line3) {
  // Turned from line by line to edge by edge.
  _MM_TRANSPOSE4_PS(line0, line1, line2, line3);
  const __m128 long_x = line0, long_c = line1, short_x = line2, short_c = line3;
  const __m128i left = _mm_cvttps_epi32(_mm_min_ps(long_x, short_x));
  const __m128i right = _mm_cvttps_epi32(_mm_max_ps(long_x, short_x));
  // Where the short edge lies left, the colours change places.
  const __m128i short_left = _mm_castps_si128(_mm_cmplt_ps(short_x, long_x));
  const __m128i lc = _mm_cvttps_epi32(long_c), sc = _mm_cvttps_epi32(short_c);
  const __m128i swap = _mm_and_si128(_mm_xor_si128(lc, sc), short_left);
  // The low bytes of both colours, then packed: four left, four right.
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  const __m128i colours = _mm_packs_epi32(_mm_and_si128(_mm_xor_si128(lc, swap), low_byte),
                                          _mm_and_si128(_mm_xor_si128(sc, swap), low_byte));
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(colours, colours)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(edge_l + y), left);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(edge_r + y), right);
  const auto left_bytes = static_cast<std::uint32_t>(bytes);
  const auto right_bytes = static_cast<std::uint32_t>(bytes >> 32);
  std::memcpy(color_l + y, &left_bytes, 4);
  std::memcpy(color_r + y, &right_bytes, 4);
}

// Each lane of the walks moved on by `lines` lines (1 or more) of its own
// additions.
inline __m128 Advance(__m128 walks, __m128 steps, int lines) {
  alignas(16) float v[4], m[4];
  _mm_store_ps(v, walks);
  _mm_store_ps(m, steps);
  for (int i = 0; i < 4; ++i) v[i] = FloatAfterSteps(v[i], m[i], lines);
  return _mm_load_ps(v);
}

}  // namespace

alignas(16) float line_walks[kLineWalks][4];

namespace {

// Enters the lines into the edge tables. The upper part's walks are kept
// in line_walks too, to pick up the long edge's on the middle corner's
// line. (A triangle wholly on the page drawn in the grid lanes keeps all
// its lines' walks instead: KeepWalksOnPage, whole_walks.h.)
void WalkWholeNearPage(const WholeCorner* corners, const std::int16_t (&v)[3], int line_from = 0,
                       int line_to = kPageHeight) {
  const WholeWalks w = StartWholeWalks(corners, v);
  // The lines on the page: first..last-1.
  const int first = std::clamp(w.top, line_from, line_to);
  const int last = std::clamp(w.bottom, first, line_to);
  written_top = first;
  written_end = last;
  if (first >= last) return;

  // Four lines at a time, each walk making its additions one line after
  // another. The upper part's last group may run past the middle line; the
  // lower part enters those lines again, and lines past the last get
  // entries that nothing reads. At least one group, so that the long
  // edge's walk on the middle line is among those kept.
  __m128 walk = first > w.top ? Advance(w.from_top, w.upper_step, first - w.top) : w.from_top;
  int y = first;
  const int upper_end = std::min(w.mid, last);
  if (y < upper_end) {
    do {
      const __m128 line0 = walk, line1 = _mm_add_ps(line0, w.upper_step);
      const __m128 line2 = _mm_add_ps(line1, w.upper_step);
      const __m128 line3 = _mm_add_ps(line2, w.upper_step);
      walk = _mm_add_ps(line3, w.upper_step);
      _mm_store_ps(line_walks[y], line0);
      _mm_store_ps(line_walks[y + 1], line1);
      _mm_store_ps(line_walks[y + 2], line2);
      _mm_store_ps(line_walks[y + 3], line3);
      _mm_store_ps(line_walks[y + 4], walk);
      EnterFourLines(y, line0, line1, line2, line3);
      y += 4;
    } while (y < upper_end);
    if (w.mid >= last) return;
    walk = _mm_load_ps(line_walks[w.mid]);
  }
  // From the middle line, or the first one if that lies below it; the long
  // edge's walk is there already.
  y = std::max(w.mid, first);
  walk = _mm_movelh_ps(
      walk, y > w.mid ? Advance(w.from_middle, w.middle_step, y - w.mid) : w.from_middle);
  // Long edge in lanes 0 and 1, the short edge of the line in 2 and 3.
  const __m128 lower_step = _mm_movelh_ps(w.upper_step, w.middle_step);
  for (; y < last; y += 4) {
    const __m128 line0 = walk, line1 = _mm_add_ps(line0, lower_step);
    const __m128 line2 = _mm_add_ps(line1, lower_step), line3 = _mm_add_ps(line2, lower_step);
    walk = _mm_add_ps(line3, lower_step);
    EnterFourLines(y, line0, line1, line2, line3);
  }
}

#endif

#if defined(LUMITRAX_WALK_WASM)

// ---- The walk of whole corners in WebAssembly's lanes ------------------
//
// The SSE2 walk's lanes, op for op in WebAssembly's 128-bit ones: four
// lines at a time, the long edge's x and colour in lanes 0 and 1, the short
// edge's in 2 and 3, each lane making its own walk's additions. The pseudo
// minimum and maximum are the SSE2 ones; they differ from the exact ones
// only between -0 and +0, which truncate alike.

// Lines y..y+3 from the walks that reach them.
[[gnu::always_inline]] inline void EnterFourLines(int y, v128_t line0, v128_t line1, v128_t line2,
                                                  v128_t line3) {
  // Turned from line by line to edge by edge.
  const v128_t t0 = wasm_i32x4_shuffle(line0, line1, 0, 4, 1, 5);
  const v128_t t1 = wasm_i32x4_shuffle(line2, line3, 0, 4, 1, 5);
  const v128_t t2 = wasm_i32x4_shuffle(line0, line1, 2, 6, 3, 7);
  const v128_t t3 = wasm_i32x4_shuffle(line2, line3, 2, 6, 3, 7);
  const v128_t long_x = wasm_i64x2_shuffle(t0, t1, 0, 2);
  const v128_t long_c = wasm_i64x2_shuffle(t0, t1, 1, 3);
  const v128_t short_x = wasm_i64x2_shuffle(t2, t3, 0, 2);
  const v128_t short_c = wasm_i64x2_shuffle(t2, t3, 1, 3);
  const v128_t left = TruncatedNear(wasm_f32x4_pmin(long_x, short_x));
  const v128_t right = TruncatedNear(wasm_f32x4_pmax(long_x, short_x));
  // Where the short edge lies left, the colours change places.
  const v128_t short_left = wasm_f32x4_lt(short_x, long_x);
  const v128_t lc = TruncatedNear(long_c), sc = TruncatedNear(short_c);
  const v128_t swap = wasm_v128_and(wasm_v128_xor(lc, sc), short_left);
  // The low bytes of both colours, then narrowed: four left, four right.
  const v128_t low_byte = wasm_i32x4_splat(0xFF);
  const v128_t colours = wasm_i16x8_narrow_i32x4(wasm_v128_and(wasm_v128_xor(lc, swap), low_byte),
                                                 wasm_v128_and(wasm_v128_xor(sc, swap), low_byte));
  const v128_t bytes = wasm_u8x16_narrow_i16x8(colours, colours);
  wasm_v128_store(edge_l + y, left);
  wasm_v128_store(edge_r + y, right);
  wasm_v128_store32_lane(color_l + y, bytes, 0);
  wasm_v128_store32_lane(color_r + y, bytes, 1);
}

// Each lane of the walks moved on by `lines` lines (1 or more) of its own
// additions.
inline v128_t Advance(v128_t walks, v128_t steps, int lines) {
  alignas(16) float v[4], m[4];
  wasm_v128_store(v, walks);
  wasm_v128_store(m, steps);
  for (int i = 0; i < 4; ++i) v[i] = FloatAfterSteps(v[i], m[i], lines);
  return wasm_v128_load(v);
}

// Lanes 0 and 1 of a, then lanes 0 and 1 of b.
inline v128_t LowHalves(v128_t a, v128_t b) {
  return wasm_i64x2_shuffle(a, b, 0, 2);
}

}  // namespace

alignas(16) float line_walks[kLineWalks][4];

namespace {

void WalkWholeNearPage(const WholeCorner* corners, const std::int16_t (&v)[3], int line_from = 0,
                       int line_to = kPageHeight) {
  const WholeWalks w = StartWholeWalks(corners, v);
  // The lines on the page: first..last-1.
  const int first = std::clamp(w.top, line_from, line_to);
  const int last = std::clamp(w.bottom, first, line_to);
  written_top = first;
  written_end = last;
  if (first >= last) return;
  // Long edge in lanes 0 and 1, the short edge of the line in 2 and 3.
  const v128_t lower_step = LowHalves(w.upper_step, w.middle_step);

  // Four lines at a time; the upper part's last four may run past the
  // middle line, and the lower part enters those lines again.
  v128_t walk = first > w.top ? Advance(w.from_top, w.upper_step, first - w.top) : w.from_top;
  int y = first;
  const int upper_end = std::min(w.mid, last);
  if (y < upper_end) {
    // The middle line lies among the last four lines' walks after the
    // first (the loop ends at the first group that reaches it).
    v128_t line1, line2, line3;
    do {
      const v128_t line0 = walk;
      line1 = wasm_f32x4_add(line0, w.upper_step);
      line2 = wasm_f32x4_add(line1, w.upper_step);
      line3 = wasm_f32x4_add(line2, w.upper_step);
      walk = wasm_f32x4_add(line3, w.upper_step);
      EnterFourLines(y, line0, line1, line2, line3);
      y += 4;
    } while (y < upper_end);
    if (w.mid >= last) return;
    alignas(16) float after_first[4][4];
    wasm_v128_store(after_first[0], line1);
    wasm_v128_store(after_first[1], line2);
    wasm_v128_store(after_first[2], line3);
    wasm_v128_store(after_first[3], walk);
    walk = wasm_v128_load(after_first[w.mid - (y - 4) - 1]);
  }
  // From the middle line, or the first one if that lies below it; the long
  // edge's walk is there already.
  y = std::max(w.mid, first);
  walk =
      LowHalves(walk, y > w.mid ? Advance(w.from_middle, w.middle_step, y - w.mid) : w.from_middle);
  for (; y < last; y += 4) {
    const v128_t line0 = walk, line1 = wasm_f32x4_add(line0, lower_step);
    const v128_t line2 = wasm_f32x4_add(line1, lower_step);
    const v128_t line3 = wasm_f32x4_add(line2, lower_step);
    walk = wasm_f32x4_add(line3, lower_step);
    EnterFourLines(y, line0, line1, line2, line3);
  }
}

#endif  // LUMITRAX_WALK_WASM

// Fills the edge tables for the triangle's lines and says whether all its
// spans lie on the page; written_top..written_end are its lines.
bool WalkTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
                  float c3) {
  const float x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3}, c[3] = {c1, c2, c3};
  const Corners corners = Classify(x, y, c);
  if (corners.whole_near_page) {
    WholeCorner k[3];
    MakeCorners(x, y, c, k);
    WalkWholeNearPage(k, kCornersInOrder);
    return corners.on_page;
  }
  // The three walks one after another need lines that no edge has entered
  // yet.
  std::fill_n(edge_l, kPageHeight, kNoSpanLeft);
  std::fill_n(edge_r, kPageHeight, kNoSpanRight);
  written_top = kPageHeight;
  written_end = 0;
  WalkEdge<true>(x1, y1, c1, x2, y2, c2);
  WalkEdge<false>(x2, y2, c2, x3, y3, c3);
  WalkEdge<false>(x3, y3, c3, x1, y1, c1);
  return false;
}

// Whether a triangle of any corners is certainly hidden already, without
// walking it: the box that holds every x its three walks reach, widened by
// a pixel for their rounding, lies wholly in covered pixels. An edge's walk
// starts on the line its upper end point truncates to, with that end
// point's x, and steps x once a line to the last line it enters: with a
// corner off a whole line its x there can lie beyond every corner, by up to
// a step. Only for corners within 1024 of the page's origin: there a walk's
// x drifts from x_top + k * step by well under a pixel (at most 2050
// additions, each rounded by at most 2^-12 where there are more than a
// few).
constexpr float kNearOrigin = 1024.0f;

bool HiddenBeforeWalk(float x1, float y1, float x2, float y2, float x3, float y3) {
  for (const float v : {x1, y1, x2, y2, x3, y3}) {
    if (!(v >= -kNearOrigin && v <= kNearOrigin)) return false;
  }
  int first = kPageHeight, end = 0;
  double low = kNearOrigin, high = -kNearOrigin;
  // The lines and the x of one edge's walk, as WalkEdge makes them.
  const auto edge = [&](float xa, float ya, float xb, float yb) {
    const Walk walk = StartWalk(xa, ya, 0.0f, xb, yb, 0.0f);
    const float top = std::min(ya, yb), bottom = std::max(ya, yb);
    const int from = Trunc(top);
    int to = Trunc(bottom);
    if (static_cast<float>(to) < bottom) ++to;
    if (to <= from) return;
    const double last = walk.x + static_cast<double>(to - 1 - from) * walk.mx;
    low = std::min({low, static_cast<double>(walk.x), last});
    high = std::max({high, static_cast<double>(walk.x), last});
    first = std::min(first, from);
    end = std::max(end, to);
  };
  edge(x1, y1, x2, y2);
  edge(x2, y2, x3, y3);
  edge(x3, y3, x1, y1);
  first = std::max(first, 0);
  end = std::min(end, kPageHeight);
  const int left = std::max(0, static_cast<int>(std::floor(low - 1.0)));
  const int right = std::min(kPageWidth, static_cast<int>(std::ceil(high + 1.0)));
  return first >= end || left >= right || CoveredBox(first, end, left, right);
}

// Front to back, for whole-number corners in the order by line: which
// bands of kBandLines lines of the page (coverage.h) may hold a pixel of
// the triangle that is not covered yet, as bits 0..kBands-1; none when the
// triangle is certainly hidden. A band's lines hold the triangle between
// the least and the greatest x that its edges reach on the band's top and
// bottom lines (and at the middle corner, where the short edge turns). So
// a thin triangle is tested against little more than its own pixels, which
// the boxes of its two parts would not be. Beyond 1024 of the origin every
// band of its lines.
//
// Within 1024 of the origin a walk's x stays within 1/8 of the exact edge
// over its at most 2048 lines (each addition rounds by at most 2^-14, the
// step by at most 2^-24 of itself), and the edges' x computed here in floats
// within 2^-11 of it (the slope, the product and the sum each rounded once).
// A line's span, trunc(lower x) .. trunc(higher x) - 1 cut to the page,
// then lies in floor(low - 1/2) .. floor(high + 1/2) - 1 of the band's least
// and greatest exact x.
struct TriangleEdges {
  float top, mid, xt, xm;                      // the top corner's line and x, the middle corner's
  float long_slope, upper_slope, lower_slope;  // x per line of each edge
};

// Each band's columns, left..right-1, cut to the page.
struct BandColumns {
  alignas(16) std::int32_t left[kBandSlots];
  alignas(16) std::int32_t right[kBandSlots];
};

// The columns of the bands that hold lines first..end-1, and which of them
// are not wholly in their band's common run: a bit each.
#if !defined(LUMITRAX_WALK_LANES)

std::uint32_t BandColumnsOutsideRuns(const TriangleEdges& e, int first, int end,
                                     BandColumns& columns) {
  const auto long_x = [&](float y) { return e.xt + e.long_slope * (y - e.top); };
  const auto short_x = [&](float y) {
    return y < e.mid ? e.xt + e.upper_slope * (y - e.top) : e.xm + e.lower_slope * (y - e.mid);
  };
  std::uint32_t open = 0;
  for (int band = first / kBandLines; band <= (end - 1) / kBandLines; ++band) {
    const float y0 = static_cast<float>(std::max(band * kBandLines, first));
    const float y1 = static_cast<float>(std::min((band + 1) * kBandLines, end));
    float low = std::min({long_x(y0), long_x(y1), short_x(y0), short_x(y1)});
    float high = std::max({long_x(y0), long_x(y1), short_x(y0), short_x(y1)});
    if (y0 < e.mid && e.mid < y1) {
      low = std::min(low, e.xm);
      high = std::max(high, e.xm);
    }
    const int left = std::max(0, static_cast<int>(std::floor(low - 0.5f)));
    const int right = std::min(kPageWidth, static_cast<int>(std::floor(high + 0.5f)));
    columns.left[band] = left;
    columns.right[band] = right;
    if (left < right && (left < band_left[band] || right > band_end[band])) open |= 1u << band;
  }
  return open;
}

#else

// Four bands at a time from a multiple of four, without a branch on any
// band, since whether it is open is what varies from band to band. Lanes
// of bands outside first..end-1 hold values that mean nothing.
std::uint32_t BandColumnsOutsideRuns(const TriangleEdges& e, int first, int end,
                                     BandColumns& columns) {
  const __m128 top = _mm_set1_ps(e.top), mid = _mm_set1_ps(e.mid);
  const __m128 xt = _mm_set1_ps(e.xt), xm = _mm_set1_ps(e.xm);
  const __m128 long_slope = _mm_set1_ps(e.long_slope);
  const __m128 upper_slope = _mm_set1_ps(e.upper_slope);
  const __m128 lower_slope = _mm_set1_ps(e.lower_slope);
  const __m128 first_line = _mm_set1_ps(static_cast<float>(first));
  const __m128 end_line = _mm_set1_ps(static_cast<float>(end));
  const __m128 band_height = _mm_set1_ps(static_cast<float>(kBandLines));
  const auto select = [](__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  };
  // The short edge's x on line y: the upper one above the middle line.
  const auto short_x = [&](__m128 y) {
    return select(_mm_cmplt_ps(y, mid), _mm_add_ps(xt, _mm_mul_ps(upper_slope, _mm_sub_ps(y, top))),
                  _mm_add_ps(xm, _mm_mul_ps(lower_slope, _mm_sub_ps(y, mid))));
  };
  const auto long_x = [&](__m128 y) {
    return _mm_add_ps(xt, _mm_mul_ps(long_slope, _mm_sub_ps(y, top)));
  };
  const __m128i zero = _mm_setzero_si128(), width = _mm_set1_epi32(kPageWidth);
  const __m128 half = _mm_set1_ps(0.5f);
  const auto FloorOf = [](__m128 v) {
    const __m128i t = _mm_cvttps_epi32(v);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
  };
  std::uint32_t open = 0;
  const int from = (first / kBandLines) & ~3, to = (end - 1) / kBandLines;
  for (int band = from; band <= to; band += 4) {
    const __m128 band_top = _mm_mul_ps(
        _mm_add_ps(_mm_set1_ps(static_cast<float>(band)), _mm_setr_ps(0, 1, 2, 3)), band_height);
    const __m128 y0 = _mm_max_ps(band_top, first_line);
    const __m128 y1 = _mm_min_ps(_mm_add_ps(band_top, band_height), end_line);
    const __m128 l0 = long_x(y0), l1 = long_x(y1), s0 = short_x(y0), s1 = short_x(y1);
    const __m128 holds_mid = _mm_and_ps(_mm_cmplt_ps(y0, mid), _mm_cmplt_ps(mid, y1));
    __m128 low = _mm_min_ps(_mm_min_ps(l0, l1), _mm_min_ps(s0, s1));
    __m128 high = _mm_max_ps(_mm_max_ps(l0, l1), _mm_max_ps(s0, s1));
    low = select(holds_mid, _mm_min_ps(low, xm), low);
    high = select(holds_mid, _mm_max_ps(high, xm), high);
    // floor(low - 1/2) and floor(high + 1/2) from the truncations (both
    // sums exact).
    __m128i left = FloorOf(_mm_sub_ps(low, half));
    __m128i right = FloorOf(_mm_add_ps(high, half));
    left = _mm_andnot_si128(_mm_cmpgt_epi32(zero, left), left);
    const __m128i beyond = _mm_cmpgt_epi32(right, width);
    right = _mm_or_si128(_mm_and_si128(beyond, width), _mm_andnot_si128(beyond, right));
    _mm_store_si128(reinterpret_cast<__m128i*>(columns.left + band), left);
    _mm_store_si128(reinterpret_cast<__m128i*>(columns.right + band), right);
    const __m128i run_left = _mm_load_si128(reinterpret_cast<const __m128i*>(band_left + band));
    const __m128i run_end = _mm_load_si128(reinterpret_cast<const __m128i*>(band_end + band));
    const __m128i out = _mm_and_si128(
        _mm_cmpgt_epi32(right, left),
        _mm_or_si128(_mm_cmpgt_epi32(run_left, left), _mm_cmpgt_epi32(right, run_end)));
    open |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(out))) << band;
  }
  return open;
}

#endif

std::uint32_t OpenBands(const ByLine& s) {
  const std::int32_t top = s.t->y, mid = s.m->y, bottom = s.b->y;
  const int first = std::max(0, top), end = std::min(kPageHeight, bottom);
  if (first >= end) return 0;
  const float x_low = std::min(std::min(s.t->x, s.m->x), s.b->x);
  const float x_high = std::max(std::max(s.t->x, s.m->x), s.b->x);
  if (!(x_low >= -kNearOrigin && x_high <= kNearOrigin && top >= -1024 && bottom <= 1024))
    return BandsOfLines(first, end);
  const auto slope = [](float rise, std::int32_t lines) {
    return lines > 0 ? rise / static_cast<float>(lines) : 0.0f;
  };
  const TriangleEdges edges{static_cast<float>(top),
                            static_cast<float>(mid),
                            s.t->x,
                            s.m->x,
                            slope(s.b->x - s.t->x, bottom - top),
                            slope(s.m->x - s.t->x, mid - top),
                            slope(s.b->x - s.m->x, bottom - mid)};
  BandColumns columns;
  std::uint32_t outside =
      BandColumnsOutsideRuns(edges, first, end, columns) & BandsOfLines(first, end);
  // Those the bits settle.
  std::uint32_t open = 0;
  for (; outside != 0; outside &= outside - 1) {
    const int band = std::countr_zero(outside);
    const int y = std::max(band * kBandLines, first);
    const int next = std::min((band + 1) * kBandLines, end);
    if (!BandCovered(y, next, columns.left[band], columns.right[band])) open |= 1u << band;
  }
  return open;
}

}  // namespace

void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs) {
  const bool on_page = WalkTriangle(x1, y1, c1, x2, y2, c2, x3, y3, c3);
  FillSpans(x_page_pixels(static_cast<std::uint16_t>(pageoffs)), written_top, written_end, on_page);
}

void GTriangleUnder(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
                    float c3, std::int16_t pageoffs) {
  const float x[3] = {x1, x2, x3}, y[3] = {y1, y2, y3}, c[3] = {c1, c2, c3};
  // The bands that may have a pixel to fill.
  std::uint32_t open = ~std::uint32_t{0};
  if (Classify(x, y, c).whole_near_page) {
    WholeCorner k[3];
    MakeCorners(x, y, c, k);
    open = OpenBands(SortByLine(k, kCornersInOrder));
  } else if (HiddenBeforeWalk(x1, y1, x2, y2, x3, y3)) {
    open = 0;
  }
  if (open == 0) return;
  WalkTriangle(x1, y1, c1, x2, y2, c2, x3, y3, c3);
  FillUncoveredSpans(x_page_pixels(static_cast<std::uint16_t>(pageoffs)), written_top, written_end,
                     open);
}

// Corners made once a frame: their paths are known, and the walk starts
// from their floats.
void GTriangleWhole(const WholeCorner* corners, const std::int16_t (&v)[3], std::int16_t pageoffs) {
  const WholeCorner &a = corners[v[0]], &b = corners[v[1]], &c = corners[v[2]];
  const std::int32_t paths = a.paths & b.paths & c.paths;
  if ((paths & kNearPageCorner) == 0) {
    GTriangle(a.x, static_cast<float>(a.y), a.c, b.x, static_cast<float>(b.y), b.c, c.x,
              static_cast<float>(c.y), c.c, pageoffs);
    return;
  }
  std::uint8_t* const page = x_page_pixels(static_cast<std::uint16_t>(pageoffs));
  // Wholly on the page, the fill takes the walks straight from line_walks.
#if defined(LUMITRAX_WALK_LANES) || defined(LUMITRAX_WALK_WASM)
  if ((paths & kOnPageCorner) != 0 && GridLanesInUse()) {
    const WholeWalks w = StartWholeWalks(corners, v);
    if (w.top < w.bottom) {
      KeepWalksOnPage(w);
      FillWalksOnGrid(page, w.top, w.bottom);
    }
    return;
  }
#endif
  WalkWholeNearPage(corners, v);
  FillSpans(page, written_top, written_end, (paths & kOnPageCorner) != 0);
}

void GTriangleWholeUnder(const WholeCorner* corners, const std::int16_t (&v)[3],
                         std::int16_t pageoffs) {
  const WholeCorner &a = corners[v[0]], &b = corners[v[1]], &c = corners[v[2]];
  if (((a.paths & b.paths & c.paths) & kNearPageCorner) == 0) {
    GTriangleUnder(a.x, static_cast<float>(a.y), a.c, b.x, static_cast<float>(b.y), b.c, c.x,
                   static_cast<float>(c.y), c.c, pageoffs);
    return;
  }
  const std::uint32_t open = OpenBands(SortByLine(corners, v));
  if (open == 0) return;
  // To the last open band: a walk is cheaper to make than to jump over
  // the lines above the first.
  WalkWholeNearPage(corners, v, 0, (32 - std::countl_zero(open)) * kBandLines);
  FillUncoveredSpans(x_page_pixels(static_cast<std::uint16_t>(pageoffs)), written_top, written_end,
                     open);
}
