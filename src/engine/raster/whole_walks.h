#pragma once
// The start of the walk of a triangle with whole-number corners near the
// page (gtriangle.cpp): its corners ordered by line, the steps of its
// edges, and the long edge's walk beside the short edge's in SSE2 lanes
// or WebAssembly's;
// and, for a triangle wholly on the page, every line's walks kept in
// line_walks for the grid fill (FillWalksOnGrid, grid_spans.h). Inline, so
// that the grid fill's loop over a frame's triangles (DrawFansOnGrid) makes
// them without a call.
#include <cstdint>

#include "raster/gtriangle.h"

// Three keys in order, the least first. The least and the greatest come
// without branches, and so does the one left: the compiler turns std::min
// and std::max of three into a branch here, which the corners of a spinning
// object mispredict half the time.
struct KeysInOrder {
  std::int32_t low, between, high;
};

inline KeysInOrder OrderKeys(std::int32_t k0, std::int32_t k1, std::int32_t k2) {
  const auto lower = [](std::int32_t a, std::int32_t b) {
    return b ^ ((a ^ b) & -static_cast<std::int32_t>(a < b));
  };
  const auto higher = [](std::int32_t a, std::int32_t b) {
    return b ^ ((a ^ b) & -static_cast<std::int32_t>(a > b));
  };
  const std::int32_t low = lower(lower(k0, k1), k2);
  const std::int32_t high = higher(higher(k0, k1), k2);
  return {low, k0 + k1 + k2 - low - high, high};
}

// Lines a pass of KeepWalksOnPage keeps: most of its triangles' parts are
// as tall or less, so that each part's loop runs once and its end is
// mostly foreseen, and the walk's chain of additions past the part's last
// line, which the stores wait for, stays short.
inline constexpr int kWalkPass = 12;

// The lines of each edge as its own walk makes them: its rise, the same
// whichever way it is taken (a rise and its negation give the same step).
// A horizontal edge enters no line, and its step (over one line here) is
// never used.
struct EdgeLines {
  std::int32_t l12, l20, l01;
};
inline EdgeLines LinesOfEdges(const WholeCorner& k0, const WholeCorner& k1, const WholeCorner& k2) {
  const auto lines = [](const WholeCorner& from, const WholeCorner& to) {
    const std::int32_t rise = to.y - from.y;
    return rise != 0 ? rise : 1;
  };
  return {lines(k1, k2), lines(k2, k0), lines(k0, k1)};
}

// The corners' keys ordered by line, then by place, then the vertex: each
// key names its corner, the place (0-2) of the step of the edge opposite
// it, and its line.
inline constexpr int kKeyVertexBits = 9, kKeyPlaceBits = 2;
static_assert(kMaxWholeCorners == 1 << kKeyVertexBits);
inline KeysInOrder CornerKeysInOrder(const WholeCorner& k0, const WholeCorner& k1,
                                     const WholeCorner& k2, const std::int16_t (&v)[3]) {
  const auto key = [](const WholeCorner& k, std::int32_t place, std::int16_t vertex) {
    return (k.y * 4 + place) * kMaxWholeCorners + vertex;
  };
  return OrderKeys(key(k0, 0, v[0]), key(k1, 1, v[1]), key(k2, 2, v[2]));
}
inline int CornerOfKey(std::int32_t key) {
  return key & (kMaxWholeCorners - 1);
}
inline int PlaceOfKey(std::int32_t key) {
  return (key >> kKeyVertexBits) & 3;
}
inline std::int32_t LineOfKey(std::int32_t key) {
  return key >> (kKeyVertexBits + kKeyPlaceBits);
}

#if defined(__SSE2__) && !defined(LUMITRAX_SCALAR_RASTER)
#include <emmintrin.h>

// A triangle's walks from its corners: the long edge's x and colour in
// lanes 0 and 1, the short edge's of the line in 2 and 3.
struct WholeWalks {
  __m128 from_top;                // the top corner's x and colour, in both pairs of lanes
  __m128 upper_step;              // the long edge's steps, then the upper short edge's
  __m128 from_middle;             // the middle corner's x and colour, in lanes 0 and 1
  __m128 middle_step;             // the lower short edge's steps, in lanes 0 and 1
  std::int32_t top, mid, bottom;  // the corners' lines
};

inline WholeWalks StartWholeWalks(const WholeCorner* corners, const std::int16_t (&v)[3]) {
  const WholeCorner &k0 = corners[v[0]], &k1 = corners[v[1]], &k2 = corners[v[2]];
  // Two floats in lanes 0 and 1, zeros in 2 and 3, read as the floats they
  // are (the 64-bit load of _mm_loadl_epi64 may alias them; a double's may
  // not).
  const auto two_floats = [](const float* f) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f)));
  };
  // A corner's x and colour.
  const auto x_and_c = [&](const WholeCorner& k) { return two_floats(&k.x); };
  const __m128 p0 = x_and_c(k0), p1 = x_and_c(k1), p2 = x_and_c(k2);
  // The steps of the three edges, each edge's rise over its lines
  // (LinesOfEdges), divided while the corners are being sorted: the edges
  // need not be turned top down first (and a step of zero adds alike with
  // either sign to x and colours that start at whole numbers). Each edge's
  // step is kept at the place of the corner it does not touch.
  const auto [lines12, lines20, lines01] = LinesOfEdges(k0, k1, k2);
  alignas(16) float steps[4][2];
  _mm_store_ps(steps[0],
               _mm_div_ps(_mm_sub_ps(_mm_movelh_ps(p2, p0), _mm_movelh_ps(p1, p2)),
                          _mm_cvtepi32_ps(_mm_setr_epi32(lines12, lines12, lines20, lines20))));
  _mm_store_ps(steps[2], _mm_div_ps(_mm_sub_ps(p1, p0),
                                    _mm_cvtepi32_ps(_mm_setr_epi32(lines01, lines01, 1, 1))));
  const KeysInOrder o = CornerKeysInOrder(k0, k1, k2, v);
  const auto corner = [&](std::int32_t k) { return x_and_c(corners[CornerOfKey(k)]); };
  const auto opposite_step = [&](std::int32_t k) { return two_floats(steps[PlaceOfKey(k)]); };
  const __m128 top_xc = corner(o.low);
  return {_mm_movelh_ps(top_xc, top_xc),
          _mm_movelh_ps(opposite_step(o.between), opposite_step(o.high)),
          corner(o.between),
          opposite_step(o.low),
          LineOfKey(o.low),
          LineOfKey(o.between),
          LineOfKey(o.high)};
}

// Every line's walks of a triangle wholly on the page with lines (top <
// bottom) into line_walks, kWalkPass lines at a time. The walks past the
// last line are read by nothing; the upper part's walk after its last pass
// is kept, for the long edge's walk on the middle line.
inline void KeepWalksOnPage(const WholeWalks& w, float (*walks)[4] = line_walks) {
  __m128 walk = w.from_top;
  int y = w.top;
  if (y < w.mid) {
    do {
#pragma GCC unroll kWalkPass
      for (int i = 0; i < kWalkPass; ++i) {
        _mm_store_ps(walks[y + i], walk);
        walk = _mm_add_ps(walk, w.upper_step);
      }
      y += kWalkPass;
    } while (y < w.mid);
    _mm_store_ps(walks[y], walk);
    if (w.mid >= w.bottom) return;
    walk = _mm_load_ps(walks[w.mid]);
  }
  // From the middle line, where the long edge's walk is already.
  walk = _mm_movelh_ps(walk, w.from_middle);
  const __m128 lower_step = _mm_movelh_ps(w.upper_step, w.middle_step);
  for (y = w.mid; y < w.bottom; y += kWalkPass) {
#pragma GCC unroll kWalkPass
    for (int i = 0; i < kWalkPass; ++i) {
      _mm_store_ps(walks[y + i], walk);
      walk = _mm_add_ps(walk, lower_step);
    }
  }
}

#elif defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)
#include <wasm_simd128.h>

// The same in WebAssembly's lanes, op for op as the SSE2 form and as the
// WebAssembly walk of gtriangle.cpp (the same steps, the same additions).
struct WholeWalks {
  v128_t from_top, upper_step, from_middle, middle_step;
  std::int32_t top, mid, bottom;
};

inline WholeWalks StartWholeWalks(const WholeCorner* corners, const std::int16_t (&v)[3]) {
  const WholeCorner &k0 = corners[v[0]], &k1 = corners[v[1]], &k2 = corners[v[2]];
  const auto x_and_c = [](const WholeCorner& k) { return wasm_v128_load64_zero(&k.x); };
  const auto low_halves = [](v128_t a, v128_t b) { return wasm_i64x2_shuffle(a, b, 0, 2); };
  const v128_t p0 = x_and_c(k0), p1 = x_and_c(k1), p2 = x_and_c(k2);
  const auto [lines12, lines20, lines01] = LinesOfEdges(k0, k1, k2);
  alignas(16) float steps[4][2];
  wasm_v128_store(steps[0], wasm_f32x4_div(wasm_f32x4_sub(low_halves(p2, p0), low_halves(p1, p2)),
                                           wasm_f32x4_convert_i32x4(wasm_i32x4_make(
                                               lines12, lines12, lines20, lines20))));
  wasm_v128_store(
      steps[2], wasm_f32x4_div(wasm_f32x4_sub(p1, p0),
                               wasm_f32x4_convert_i32x4(wasm_i32x4_make(lines01, lines01, 1, 1))));
  const KeysInOrder o = CornerKeysInOrder(k0, k1, k2, v);
  const auto corner = [&](std::int32_t k) { return x_and_c(corners[CornerOfKey(k)]); };
  const auto opposite_step = [&](std::int32_t k) {
    return wasm_v128_load64_zero(steps[PlaceOfKey(k)]);
  };
  const v128_t top_xc = corner(o.low);
  return {low_halves(top_xc, top_xc), low_halves(opposite_step(o.between), opposite_step(o.high)),
          corner(o.between),          opposite_step(o.low),
          LineOfKey(o.low),           LineOfKey(o.between),
          LineOfKey(o.high)};
}

inline void KeepWalksOnPage(const WholeWalks& w, float (*walks)[4] = line_walks) {
  v128_t walk = w.from_top;
  int y = w.top;
  if (y < w.mid) {
    do {
#pragma GCC unroll kWalkPass
      for (int i = 0; i < kWalkPass; ++i) {
        wasm_v128_store(walks[y + i], walk);
        walk = wasm_f32x4_add(walk, w.upper_step);
      }
      y += kWalkPass;
    } while (y < w.mid);
    wasm_v128_store(walks[y], walk);
    if (w.mid >= w.bottom) return;
    walk = wasm_v128_load(walks[w.mid]);
  }
  walk = wasm_i64x2_shuffle(walk, w.from_middle, 0, 2);
  const v128_t lower_step = wasm_i64x2_shuffle(w.upper_step, w.middle_step, 0, 2);
  for (y = w.mid; y < w.bottom; y += kWalkPass) {
#pragma GCC unroll kWalkPass
    for (int i = 0; i < kWalkPass; ++i) {
      wasm_v128_store(walks[y + i], walk);
      walk = wasm_f32x4_add(walk, lower_step);
    }
  }
}

#endif
