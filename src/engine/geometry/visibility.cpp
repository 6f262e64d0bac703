#include "geometry/visibility.h"

#include <algorithm>

std::int16_t PolygonOrderList[MaxPolygons];
std::int16_t NumOfSortedPolygons;

void MakePolygonList() {
  std::int16_t i = 0;
  for (int j = 0; j < Object.NumOfPolygons; ++j) {
    const PolygonTYPE& p = Object.Polygon[j];
    const VertexTYPE& v0 = Object.Vertex[p.Vertex[0]];
    const VertexTYPE& v1 = Object.Vertex[p.Vertex[1]];
    const VertexTYPE& v2 = Object.Vertex[p.Vertex[2]];
    // Differences need 17 bits and products 34: form them in 64 bits.
    const std::int64_t a = std::int64_t{v1.Vsx - v0.Vsx} * (v2.Vsy - v0.Vsy);
    const std::int64_t b = std::int64_t{v1.Vsy - v0.Vsy} * (v2.Vsx - v0.Vsx);
    // Screen y points down, so a < b is counter-clockwise as seen.
    if (a < b) PolygonOrderList[i++] = static_cast<std::int16_t>(j);
  }
  NumOfSortedPolygons = i;
}

int ComparePolygons(const void* a, const void* b) {
  const std::int16_t za = Object.Polygon[*static_cast<const std::int16_t*>(a)].zcenter;
  const std::int16_t zb = Object.Polygon[*static_cast<const std::int16_t*>(b)].zcenter;
  if (za < zb) return -1;
  if (za > zb) return 1;
  return 0;
}

void SortPolygons() {
  for (int k = 0; k < Object.NumOfPolygons; ++k) {
    PolygonTYPE& p = Object.Polygon[k];
    std::int16_t minz = INT16_MAX, maxz = INT16_MIN;
    for (int j = 0; j < p.NumOfVertices; ++j) {
      const std::int16_t z = Object.Vertex[p.Vertex[j]].Vsz;
      if (z < minz) minz = z;
      if (z > maxz) maxz = z;
    }
    // A 16-bit sum, halved toward minus infinity: -2001 gives -1001.
    const auto sum = static_cast<std::int16_t>(static_cast<std::uint16_t>(minz) +
                                               static_cast<std::uint16_t>(maxz));
    p.zcenter = static_cast<std::int16_t>(sum >> 1);
  }
  // The list comes in ascending polygon index, so a stable sort by zcenter
  // breaks ties by index. A counting sort is stable, allocates nothing and
  // has no branch that depends on the keys: by the low byte of the key's
  // distance from the least, then, if the keys span 256 or more, by its high
  // byte.
  const int n = NumOfSortedPolygons;
  if (n < 2) return;
  int least = INT16_MAX, most = INT16_MIN;
  for (int i = 0; i < n; ++i) {
    const int z = Object.Polygon[PolygonOrderList[i]].zcenter;
    least = std::min(least, z);
    most = std::max(most, z);
  }
  static std::int16_t spare[MaxPolygons];
  const auto pass = [&](const std::int16_t* from, std::int16_t* to, int shift) {
    int start[257] = {};
    const auto bucket = [&](std::int16_t polygon) {
      return ((Object.Polygon[polygon].zcenter - least) >> shift) & 0xFF;
    };
    for (int i = 0; i < n; ++i) ++start[bucket(from[i]) + 1];
    for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
    for (int i = 0; i < n; ++i) to[start[bucket(from[i])]++] = from[i];
  };
  pass(PolygonOrderList, spare, 0);
  if (most - least < 256) {
    std::copy_n(spare, n, PolygonOrderList);
  } else {
    pass(spare, PolygonOrderList, 8);
  }
}
