#include "geometry/visibility.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_VISIBILITY_AVX2 1
#include <immintrin.h>

#include "math/processor.h"
#elif defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_VISIBILITY_WASM 1
#include <wasm_simd128.h>
#endif

std::int16_t PolygonOrderList[MaxPolygons];
std::int16_t NumOfSortedPolygons;
std::int64_t ListedFansArea2;

namespace {

// Twice the area of the fan triangles after the first, corners 0, j + 1 and
// j + 2 for j from 1, whichever way they turn (16-bit positions: each
// product fits 34 bits).
std::int64_t FurtherFanTrianglesArea2(const PolygonTYPE& p) {
  const VertexTYPE& v0 = Object.Vertex[p.Vertex[0]];
  std::int64_t area = 0;
  for (int j = 1; j < p.NumOfVertices - 2; ++j) {
    const VertexTYPE& v1 = Object.Vertex[p.Vertex[j + 1]];
    const VertexTYPE& v2 = Object.Vertex[p.Vertex[j + 2]];
    const std::int64_t cross = std::int64_t{v1.Vsx - v0.Vsx} * (v2.Vsy - v0.Vsy) -
                               std::int64_t{v2.Vsx - v0.Vsx} * (v1.Vsy - v0.Vsy);
    area += cross < 0 ? -cross : cross;
  }
  return area;
}

// The halved sum of the least and greatest Vsz of the polygon's corners,
// given its first three (read whatever its number of corners).
std::int16_t Zcenter(const PolygonTYPE& p, const VertexTYPE& v0, const VertexTYPE& v1,
                     const VertexTYPE& v2) {
  const int corners = p.NumOfVertices;
  int minz = INT16_MAX, maxz = INT16_MIN;
  if (corners >= 3) {
    minz = std::min({v0.Vsz, v1.Vsz, v2.Vsz});
    maxz = std::max({v0.Vsz, v1.Vsz, v2.Vsz});
    for (int j = 3; j < corners; ++j) {
      const int z = Object.Vertex[p.Vertex[j]].Vsz;
      minz = std::min(minz, z);
      maxz = std::max(maxz, z);
    }
  } else {
    for (int j = 0; j < corners; ++j) {
      const int z = Object.Vertex[p.Vertex[j]].Vsz;
      minz = std::min(minz, z);
      maxz = std::max(maxz, z);
    }
  }
  // A 16-bit sum, halved toward minus infinity: -2001 gives -1001.
  const auto sum = static_cast<std::int16_t>(minz + maxz);
  return static_cast<std::int16_t>(sum >> 1);
}

// Keys polygon j and, if its first three corners run counter-clockwise on
// screen, lists it at `listed` and adds its fans' area.
inline void CullPolygon(int j, std::int16_t& listed, std::int64_t& area) {
  PolygonTYPE& p = Object.Polygon[j];
  const VertexTYPE& v0 = Object.Vertex[p.Vertex[0]];
  const VertexTYPE& v1 = Object.Vertex[p.Vertex[1]];
  const VertexTYPE& v2 = Object.Vertex[p.Vertex[2]];
  // Differences need 17 bits and products 34: form them in 64 bits.
  const std::int64_t a = std::int64_t{v1.Vsx - v0.Vsx} * (v2.Vsy - v0.Vsy);
  const std::int64_t b = std::int64_t{v1.Vsy - v0.Vsy} * (v2.Vsx - v0.Vsx);
  const std::int16_t zcenter = Zcenter(p, v0, v1, v2);
  // Screen y points down, so a < b is counter-clockwise as seen.
  if (a < b) {
    if (p.NumOfVertices >= 3) area += b - a + FurtherFanTrianglesArea2(p);
    PolygonOrderList[listed++] = static_cast<std::int16_t>(j);
  }
  // The 16-bit stores last: the compiler need not read the corners again.
  p.zcenter = zcenter;
}

#if defined(LUMITRAX_VISIBILITY_AVX2)

// Lists of up to this many polygons are sorted by rank in the lanes.
constexpr int kMostRanked = 64;

// Sorts the listed polygons (2 to kMostRanked of them) by counting, for each
// key, the keys below it: its place in the sorted list. The keys are the
// zcenter above the polygon's index, so no two are equal and the places are
// those of the stable sort. 32 keys at a time in four sets of lanes,
// against every key in turn; no branch depends on the keys, and for lists
// this short it beats the counting sort's buckets.
__attribute__((target("avx2"))) void SortByRank(int n) {
  alignas(32) std::int32_t keys[kMostRanked];
  alignas(32) std::int32_t places[kMostRanked];
  for (int i = 0; i < n; ++i) {
    const int polygon = PolygonOrderList[i];
    const auto z = static_cast<std::uint16_t>(Object.Polygon[polygon].zcenter);
    keys[i] =
        static_cast<std::int32_t>(std::uint32_t{z} << 16 | static_cast<std::uint32_t>(polygon));
  }
  // Past the end: above every key, so below none.
  constexpr int kLanes = 8, kSets = 4;
  const int padded = (n + kSets * kLanes - 1) / (kSets * kLanes) * (kSets * kLanes);
  std::fill(keys + n, keys + padded, INT32_MAX);
  for (int i = 0; i < padded; i += kSets * kLanes) {
    __m256i own[kSets], below[kSets];
    for (int s = 0; s < kSets; ++s) {
      own[s] = _mm256_load_si256(reinterpret_cast<const __m256i*>(keys + i + s * kLanes));
      below[s] = _mm256_setzero_si256();
    }
    for (int j = 0; j < n; ++j) {
      const __m256i key = _mm256_set1_epi32(keys[j]);
      for (int s = 0; s < kSets; ++s)
        below[s] = _mm256_sub_epi32(below[s], _mm256_cmpgt_epi32(own[s], key));
    }
    for (int s = 0; s < kSets; ++s)
      _mm256_store_si256(reinterpret_cast<__m256i*>(places + i + s * kLanes), below[s]);
  }
  _mm256_zeroupper();
  for (int i = 0; i < n; ++i)
    PolygonOrderList[places[i]] = static_cast<std::int16_t>(keys[i] & 0xFFFF);
}

const bool has_avx2 = ProcessorHasAvx2();

// The lanes read a vertex's Vsx, Vsy and Vsz (and the 16 bits after them)
// in one 8-byte load within its record, and a polygon's corner count as the
// low half of a 32-bit word.
static_assert(offsetof(VertexTYPE, Vsy) == offsetof(VertexTYPE, Vsx) + 2);
static_assert(offsetof(VertexTYPE, Vsz) == offsetof(VertexTYPE, Vsx) + 4);
static_assert(offsetof(VertexTYPE, Vsz) + 4 <= sizeof(VertexTYPE));
static_assert(MaxPolygonVertices >= 4);
static_assert(offsetof(PolygonTYPE, NumOfVertices) == 0);

__attribute__((target("avx2"))) inline __m256i LowHalves(__m256i words) {
  return _mm256_srai_epi32(_mm256_slli_epi32(words, 16), 16);
}

// The 32-bit word `offset` bytes into each of eight consecutive polygon
// records from Object.Polygon[first].
__attribute__((target("avx2"))) inline __m256i PolygonWords(int first, std::size_t offset) {
  constexpr int kSize = sizeof(PolygonTYPE);
  const __m256i records =
      _mm256_setr_epi32(0, kSize, 2 * kSize, 3 * kSize, 4 * kSize, 5 * kSize, 6 * kSize, 7 * kSize);
  const auto* base = reinterpret_cast<const std::uint8_t*>(&Object.Polygon[first]) + offset;
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), records, 1);
}

struct CornerLanes {
  __m256i x, y, z;
};

// Vsx, Vsy and Vsz of corner `corner` of the eight polygons from `first`,
// in 32-bit lanes: each vertex's three fields (and the 16 bits after them)
// in one 8-byte load, two polygons a register, then transposed. Plain loads
// cost less here than gathers.
__attribute__((target("avx2"))) inline CornerLanes Corners(int first, int corner) {
  const PolygonTYPE* p = &Object.Polygon[first];
  const auto place = [&](int k) { return &Object.Vertex[p[k].Vertex[corner]].Vsx; };
  // Loads that need no alignment and may alias the 16-bit fields.
  const auto two = [&](int k) {
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(place(k)));
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(place(k + 1))));
  };
  const __m128i p01 = two(0), p23 = two(2), p45 = two(4), p67 = two(6);
  const __m128i t0 = _mm_unpacklo_epi16(p01, p23), t1 = _mm_unpackhi_epi16(p01, p23);
  const __m128i t2 = _mm_unpacklo_epi16(p45, p67), t3 = _mm_unpackhi_epi16(p45, p67);
  const __m128i xy0123 = _mm_unpacklo_epi16(t0, t1), z0123 = _mm_unpackhi_epi16(t0, t1);
  const __m128i xy4567 = _mm_unpacklo_epi16(t2, t3), z4567 = _mm_unpackhi_epi16(t2, t3);
  return {_mm256_cvtepi16_epi32(_mm_unpacklo_epi64(xy0123, xy4567)),
          _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(xy0123, xy4567)),
          _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(z0123, z4567))};
}

// The low (half 0) or high four lanes as doubles.
template <int half>
__attribute__((target("avx2"))) inline __m256d Wide(__m256i lanes) {
  return _mm256_cvtepi32_pd(_mm256_extracti128_si256(lanes, half));
}

// u * v - s * t of 17-bit lanes, exact in doubles (34-bit products), for
// the low or high four lanes.
template <int half>
__attribute__((target("avx2"))) inline __m256d CrossHalf(__m256i u, __m256i v, __m256i s,
                                                         __m256i t) {
  return _mm256_sub_pd(_mm256_mul_pd(Wide<half>(u), Wide<half>(v)),
                       _mm256_mul_pd(Wide<half>(s), Wide<half>(t)));
}

// MakePolygonListOneByOne, eight polygons at a time where each of the eight
// has three or four corners (a triangle's fourth corner taken as its first,
// which adds no depth and no area: its fourth entry, 0 or left by an earlier
// object, still names a vertex of the array); other groups and the last few polygons
// one by one, in their place in the list. Every difference, product and sum
// is exact in doubles: each fan area is below 2^36 and the sums stay far
// below 2^53.
__attribute__((target("avx2"))) void MakePolygonListInLanes() {
  const int n = Object.NumOfPolygons;
  std::int16_t listed = 0;
  std::int64_t area = 0;
  __m256d lane_area[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i head = PolygonWords(j, offsetof(PolygonTYPE, NumOfVertices));
    const __m256i count = LowHalves(head);
    const __m256i triangle = _mm256_cmpeq_epi32(count, _mm256_set1_epi32(3));
    const __m256i quad = _mm256_cmpeq_epi32(count, _mm256_set1_epi32(4));
    if (_mm256_movemask_epi8(_mm256_or_si256(triangle, quad)) != -1) {
      for (int k = 0; k < 8; ++k) CullPolygon(j + k, listed, area);
      continue;
    }
    const CornerLanes c0 = Corners(j, 0), c1 = Corners(j, 1), c2 = Corners(j, 2);
    CornerLanes c3 = Corners(j, 3);
    c3.x = _mm256_blendv_epi8(c3.x, c0.x, triangle);
    c3.y = _mm256_blendv_epi8(c3.y, c0.y, triangle);
    c3.z = _mm256_blendv_epi8(c3.z, c0.z, triangle);

    // The halved 16-bit sum of the least and greatest depth, as Zcenter.
    const __m256i least =
        _mm256_min_epi32(_mm256_min_epi32(c0.z, c1.z), _mm256_min_epi32(c2.z, c3.z));
    const __m256i most =
        _mm256_max_epi32(_mm256_max_epi32(c0.z, c1.z), _mm256_max_epi32(c2.z, c3.z));
    const __m256i sum = _mm256_add_epi32(least, most);
    alignas(32) std::int32_t zcenter[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(zcenter),
                       _mm256_srai_epi32(_mm256_slli_epi32(sum, 16), 17));

    const __m256i dx1 = _mm256_sub_epi32(c1.x, c0.x), dy1 = _mm256_sub_epi32(c1.y, c0.y);
    const __m256i dx2 = _mm256_sub_epi32(c2.x, c0.x), dy2 = _mm256_sub_epi32(c2.y, c0.y);
    const __m256i dx3 = _mm256_sub_epi32(c3.x, c0.x), dy3 = _mm256_sub_epi32(c3.y, c0.y);
    const __m256d sign = _mm256_set1_pd(-0.0);
    // b - a of the culling, positive when the polygon faces, and the second
    // fan triangle's absolute cross product.
    const __m256d facing_lo = CrossHalf<0>(dy1, dx2, dx1, dy2);
    const __m256d facing_hi = CrossHalf<1>(dy1, dx2, dx1, dy2);
    const __m256d further_lo = _mm256_andnot_pd(sign, CrossHalf<0>(dx2, dy3, dx3, dy2));
    const __m256d further_hi = _mm256_andnot_pd(sign, CrossHalf<1>(dx2, dy3, dx3, dy2));
    const __m256d faces_lo = _mm256_cmp_pd(facing_lo, _mm256_setzero_pd(), _CMP_GT_OQ);
    const __m256d faces_hi = _mm256_cmp_pd(facing_hi, _mm256_setzero_pd(), _CMP_GT_OQ);
    lane_area[0] =
        _mm256_add_pd(lane_area[0], _mm256_and_pd(faces_lo, _mm256_add_pd(facing_lo, further_lo)));
    lane_area[1] =
        _mm256_add_pd(lane_area[1], _mm256_and_pd(faces_hi, _mm256_add_pd(facing_hi, further_hi)));
    const int faces = _mm256_movemask_pd(faces_lo) | _mm256_movemask_pd(faces_hi) << 4;

    // Every polygon written at the list's end, which moves on past those
    // that face: no branch on which they are.
    for (int k = 0; k < 8; ++k) {
      Object.Polygon[j + k].zcenter = static_cast<std::int16_t>(zcenter[k]);
      PolygonOrderList[listed] = static_cast<std::int16_t>(j + k);
      listed = static_cast<std::int16_t>(listed + (faces >> k & 1));
    }
  }
  for (; j < n; ++j) CullPolygon(j, listed, area);
  alignas(32) double sums[4];
  _mm256_store_pd(sums, _mm256_add_pd(lane_area[0], lane_area[1]));
  _mm256_zeroupper();
  NumOfSortedPolygons = listed;
  ListedFansArea2 = area + static_cast<std::int64_t>((sums[0] + sums[1]) + (sums[2] + sums[3]));
}

#endif

#if defined(LUMITRAX_VISIBILITY_WASM)

// The lanes read a vertex's Vsx, Vsy and Vsz (and the 16 bits after them)
// in one 8-byte load within its record.
static_assert(offsetof(VertexTYPE, Vsy) == offsetof(VertexTYPE, Vsx) + 2);
static_assert(offsetof(VertexTYPE, Vsz) == offsetof(VertexTYPE, Vsx) + 4);
static_assert(offsetof(VertexTYPE, Vsz) + 4 <= sizeof(VertexTYPE));
static_assert(MaxPolygonVertices >= 4);

struct CornerLanes {
  v128_t x, y, z;
};

// Vsx, Vsy and Vsz of corner `corner` of the four polygons from `first`,
// in 32-bit lanes: each vertex's three fields in one 8-byte load, two
// polygons a vector, then sorted out by field.
inline CornerLanes Corners(int first, int corner) {
  const PolygonTYPE* p = &Object.Polygon[first];
  const auto place = [&](int k) { return &Object.Vertex[p[k].Vertex[corner]].Vsx; };
  const v128_t p01 = wasm_v128_load64_lane(place(1), wasm_v128_load64_zero(place(0)), 1);
  const v128_t p23 = wasm_v128_load64_lane(place(3), wasm_v128_load64_zero(place(2)), 1);
  const v128_t xy = wasm_i16x8_shuffle(p01, p23, 0, 4, 8, 12, 1, 5, 9, 13);
  const v128_t z = wasm_i16x8_shuffle(p01, p23, 2, 6, 10, 14, 2, 6, 10, 14);
  return {wasm_i32x4_extend_low_i16x8(xy), wasm_i32x4_extend_high_i16x8(xy),
          wasm_i32x4_extend_low_i16x8(z)};
}

// u * v - s * t of 17-bit lanes 0 and 1 (half 0) or 2 and 3 (half 1),
// exact in doubles (34-bit products).
template <int half>
inline v128_t CrossHalf(v128_t u, v128_t v, v128_t s, v128_t t) {
  const auto wide = [](v128_t lanes) {
    return wasm_f64x2_convert_low_i32x4(half == 0 ? lanes : wasm_i64x2_shuffle(lanes, lanes, 1, 0));
  };
  return wasm_f64x2_sub(wasm_f64x2_mul(wide(u), wide(v)), wasm_f64x2_mul(wide(s), wide(t)));
}

// MakePolygonListInLanes of the AVX2 build in WebAssembly's lanes, four
// polygons at a time, with the same exact sums.
void MakePolygonListInWasmLanes() {
  const int n = Object.NumOfPolygons;
  std::int16_t listed = 0;
  std::int64_t area = 0;
  v128_t lane_area[2] = {wasm_f64x2_splat(0.0), wasm_f64x2_splat(0.0)};
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const PolygonTYPE* p = &Object.Polygon[j];
    const v128_t count = wasm_i32x4_make(p[0].NumOfVertices, p[1].NumOfVertices, p[2].NumOfVertices,
                                         p[3].NumOfVertices);
    const v128_t triangle = wasm_i32x4_eq(count, wasm_i32x4_splat(3));
    const v128_t quad = wasm_i32x4_eq(count, wasm_i32x4_splat(4));
    if (!wasm_i32x4_all_true(wasm_v128_or(triangle, quad))) {
      for (int k = 0; k < 4; ++k) CullPolygon(j + k, listed, area);
      continue;
    }
    const CornerLanes c0 = Corners(j, 0), c1 = Corners(j, 1), c2 = Corners(j, 2);
    CornerLanes c3 = Corners(j, 3);
    c3.x = wasm_v128_bitselect(c0.x, c3.x, triangle);
    c3.y = wasm_v128_bitselect(c0.y, c3.y, triangle);
    c3.z = wasm_v128_bitselect(c0.z, c3.z, triangle);

    // The halved 16-bit sum of the least and greatest depth, as Zcenter.
    const v128_t least = wasm_i32x4_min(wasm_i32x4_min(c0.z, c1.z), wasm_i32x4_min(c2.z, c3.z));
    const v128_t most = wasm_i32x4_max(wasm_i32x4_max(c0.z, c1.z), wasm_i32x4_max(c2.z, c3.z));
    const v128_t zcenter = wasm_i32x4_shr(wasm_i32x4_shl(wasm_i32x4_add(least, most), 16), 17);

    const v128_t dx1 = wasm_i32x4_sub(c1.x, c0.x), dy1 = wasm_i32x4_sub(c1.y, c0.y);
    const v128_t dx2 = wasm_i32x4_sub(c2.x, c0.x), dy2 = wasm_i32x4_sub(c2.y, c0.y);
    const v128_t dx3 = wasm_i32x4_sub(c3.x, c0.x), dy3 = wasm_i32x4_sub(c3.y, c0.y);
    // b - a of the culling, positive when the polygon faces, and the second
    // fan triangle's absolute cross product.
    const v128_t facing_lo = CrossHalf<0>(dy1, dx2, dx1, dy2);
    const v128_t facing_hi = CrossHalf<1>(dy1, dx2, dx1, dy2);
    const v128_t further_lo = wasm_f64x2_abs(CrossHalf<0>(dx2, dy3, dx3, dy2));
    const v128_t further_hi = wasm_f64x2_abs(CrossHalf<1>(dx2, dy3, dx3, dy2));
    const v128_t faces_lo = wasm_f64x2_gt(facing_lo, wasm_f64x2_splat(0.0));
    const v128_t faces_hi = wasm_f64x2_gt(facing_hi, wasm_f64x2_splat(0.0));
    lane_area[0] = wasm_f64x2_add(lane_area[0],
                                  wasm_v128_and(faces_lo, wasm_f64x2_add(facing_lo, further_lo)));
    lane_area[1] = wasm_f64x2_add(lane_area[1],
                                  wasm_v128_and(faces_hi, wasm_f64x2_add(facing_hi, further_hi)));
    const auto faces =
        static_cast<int>(wasm_i64x2_bitmask(faces_lo) | wasm_i64x2_bitmask(faces_hi) << 2);

    // Every polygon written at the list's end, which moves on past those
    // that face: no branch on which they are.
    alignas(16) std::int32_t centres[4];
    wasm_v128_store(centres, zcenter);
    for (int k = 0; k < 4; ++k) {
      Object.Polygon[j + k].zcenter = static_cast<std::int16_t>(centres[k]);
      PolygonOrderList[listed] = static_cast<std::int16_t>(j + k);
      listed = static_cast<std::int16_t>(listed + (faces >> k & 1));
    }
  }
  for (; j < n; ++j) CullPolygon(j, listed, area);
  alignas(16) double sums[2];
  wasm_v128_store(sums, wasm_f64x2_add(lane_area[0], lane_area[1]));
  NumOfSortedPolygons = listed;
  ListedFansArea2 = area + static_cast<std::int64_t>(sums[0] + sums[1]);
}

#endif

}  // namespace

void MakePolygonListOneByOne() {
  std::int16_t listed = 0;
  std::int64_t area = 0;
  for (int j = 0; j < Object.NumOfPolygons; ++j) CullPolygon(j, listed, area);
  NumOfSortedPolygons = listed;
  ListedFansArea2 = area;
}

void MakePolygonList() {
#if defined(LUMITRAX_VISIBILITY_AVX2)
  if (has_avx2) {
    MakePolygonListInLanes();
    return;
  }
#elif defined(LUMITRAX_VISIBILITY_WASM)
  MakePolygonListInWasmLanes();
  return;
#endif
  MakePolygonListOneByOne();
}

int ComparePolygons(const void* a, const void* b) {
  const std::int16_t za = Object.Polygon[*static_cast<const std::int16_t*>(a)].zcenter;
  const std::int16_t zb = Object.Polygon[*static_cast<const std::int16_t*>(b)].zcenter;
  if (za < zb) return -1;
  if (za > zb) return 1;
  return 0;
}

void SortPolygons() {
  // The list comes in ascending polygon index, so a stable sort by zcenter
  // breaks ties by index. Short lists go by rank in the lanes where there
  // are lanes; the others by a counting sort, which is stable, allocates
  // nothing and has no branch that depends on the keys. The key is the zcenter's
  // distance from the least, packed above the polygon's index so that one
  // load gives both: keys that span fewer than kBuckets go in one pass with
  // as many buckets as they span, wider ones in two passes by byte.
  const int n = NumOfSortedPolygons;
  if (n < 2) return;
#if defined(LUMITRAX_VISIBILITY_AVX2)
  if (has_avx2 && n <= kMostRanked) {
    SortByRank(n);
    return;
  }
#endif
  static std::int16_t depth[MaxPolygons];
  int least = INT16_MAX, most = INT16_MIN;
  for (int i = 0; i < n; ++i) {
    const int z = Object.Polygon[PolygonOrderList[i]].zcenter;
    depth[i] = static_cast<std::int16_t>(z);
    least = std::min(least, z);
    most = std::max(most, z);
  }
  static std::uint32_t keyed[MaxPolygons], spare[MaxPolygons];
  for (int i = 0; i < n; ++i) {
    keyed[i] = static_cast<std::uint32_t>(depth[i] - least) << 16 |
               static_cast<std::uint16_t>(PolygonOrderList[i]);
  }
  constexpr int kBuckets = 512;
  const int span = most - least + 1;
  // Sorts by the bits of the key above `shift`, under `mask`, which must
  // give a bucket below `buckets` (at most kBuckets).
  const auto pass = [n](const std::uint32_t* from, std::uint32_t* to, int shift, int mask,
                        int buckets) {
    int start[kBuckets + 1];
    std::fill_n(start, buckets + 1, 0);
    const auto bucket = [=](std::uint32_t k) { return static_cast<int>(k >> shift) & mask; };
    for (int i = 0; i < n; ++i) ++start[bucket(from[i]) + 1];
    for (int b = 0; b < buckets; ++b) start[b + 1] += start[b];
    for (int i = 0; i < n; ++i) to[start[bucket(from[i])]++] = from[i];
  };
  const std::uint32_t* sorted = spare;
  if (span <= kBuckets) {
    pass(keyed, spare, 16, kBuckets - 1, span);  // every key is below span
  } else {
    pass(keyed, spare, 16, 0xFF, 256);
    pass(spare, keyed, 24, 0xFF, 256);
    sorted = keyed;
  }
  for (int i = 0; i < n; ++i) PolygonOrderList[i] = static_cast<std::int16_t>(sorted[i] & 0xFFFF);
}
