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
  // The list comes in ascending polygon index, so breaking ties by index is
  // a stable sort that never allocates.
  std::sort(PolygonOrderList, PolygonOrderList + NumOfSortedPolygons,
            [](const std::int16_t& a, const std::int16_t& b) {
              const int order = ComparePolygons(&a, &b);
              return order != 0 ? order < 0 : a < b;
            });
}
