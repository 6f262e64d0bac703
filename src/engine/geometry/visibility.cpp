#include "geometry/visibility.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_RANK_AVX2 1
#include <immintrin.h>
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

#if defined(LUMITRAX_RANK_AVX2)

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

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool rank_in_lanes = HasAvx2();

#endif

}  // namespace

void MakePolygonList() {
  std::int16_t i = 0;
  std::int64_t area = 0;
  for (int j = 0; j < Object.NumOfPolygons; ++j) {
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
      PolygonOrderList[i++] = static_cast<std::int16_t>(j);
    }
    // The 16-bit stores last: the compiler need not read the corners again.
    p.zcenter = zcenter;
  }
  NumOfSortedPolygons = i;
  ListedFansArea2 = area;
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
#if defined(LUMITRAX_RANK_AVX2)
  if (rank_in_lanes && n <= kMostRanked) {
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
