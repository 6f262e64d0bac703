#include "raster/draw.h"

#include <algorithm>

#include "display/kit.h"
#include "geometry/erase_boxes.h"
#include "geometry/visibility.h"
#include "object/object.h"
#include "raster/grid_spans.h"
#include "raster/gtriangle.h"
#include "raster/span_fill.h"

#if defined(__x86_64__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_CORNERS_AVX2 1
#include <immintrin.h>

#include "math/processor.h"
#endif

namespace {

// The frame's fan triangles in the painter's order, as the vertices of
// their corners; two entries more than the most there can be.
std::int16_t fan_triangles[MaxPolygons * (MaxPolygonVertices - 2) + 2][3];

// Puts fan triangle j of polygon p, corners 0, j + 1 and j + 2, at entry k.
inline void ListFanTriangle(const PolygonTYPE& p, int k, int j) {
  fan_triangles[k][0] = p.Vertex[0];
  fan_triangles[k][1] = p.Vertex[j + 1];
  fan_triangles[k][2] = p.Vertex[j + 2];
}

// Lists every visible polygon's fan: n corners give n - 2 triangles, around
// corner 0. The first two are written for each polygon, whether it has them
// or not, and only its own are kept, so that the count of a polygon's
// triangles, one or two for most objects, makes no branch to mispredict.
int ListFanTriangles() {
  int count = 0;
  for (int i = 0; i < NumOfSortedPolygons; ++i) {
    const PolygonTYPE& p = Object.Polygon[PolygonOrderList[i]];
    const int triangles = std::max(0, p.NumOfVertices - 2);
    for (int j = 0; j < 2; ++j) ListFanTriangle(p, count + j, j);
    for (int j = 2; j < triangles; ++j) ListFanTriangle(p, count + j, j);
    count += triangles;
  }
  return count;
}

// Every vertex's corner, made once a frame rather than once for each of the
// fan triangles that share it.
static_assert(MaxVertices <= kMaxWholeCorners);
WholeCorner corners[MaxVertices];

#if defined(LUMITRAX_CORNERS_AVX2)

// Lanes whose values lie outside low..high (16-bit values: signed compares).
__attribute__((target("avx2"))) inline __m256i Outside(__m256i v, int low, int high) {
  return _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(low), v),
                         _mm256_cmpgt_epi32(v, _mm256_set1_epi32(high)));
}

// MakeWholeCorner of eight vertices at a time, the four fields of each
// corner then transposed into place; the last few one by one.
__attribute__((target("avx2"))) void MakeWholeCornersInLanes(WholeCorner* out) {
  const int n = Object.NumOfVertices;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const VertexTYPE* v = &Object.Vertex[i];
    const __m256i x = _mm256_setr_epi32(v[0].Vsx, v[1].Vsx, v[2].Vsx, v[3].Vsx, v[4].Vsx, v[5].Vsx,
                                        v[6].Vsx, v[7].Vsx);
    const __m256i y = _mm256_setr_epi32(v[0].Vsy, v[1].Vsy, v[2].Vsy, v[3].Vsy, v[4].Vsy, v[5].Vsy,
                                        v[6].Vsy, v[7].Vsy);
    const __m256i c =
        _mm256_setr_epi32(v[0].shadedcolor, v[1].shadedcolor, v[2].shadedcolor, v[3].shadedcolor,
                          v[4].shadedcolor, v[5].shadedcolor, v[6].shadedcolor, v[7].shadedcolor);
    const __m256i far = _mm256_or_si256(Outside(x, -kNearPageReach, kNearPageReach),
                                        Outside(y, -kNearPageReach, kNearPageReach));
    const __m256i off = _mm256_or_si256(Outside(x, 0, kPageWidth), Outside(y, 0, kPageHeight));
    const __m256i paths = _mm256_andnot_si256(
        far, _mm256_or_si256(_mm256_set1_epi32(kNearPageCorner),
                             _mm256_andnot_si256(off, _mm256_set1_epi32(kOnPageCorner))));
    // x, c, y and paths of corners k and k + 4 in lane pairs k, then whole
    // corners in pairs.
    const __m256 xf = _mm256_cvtepi32_ps(x), cf = _mm256_cvtepi32_ps(c);
    const __m256 yp = _mm256_castsi256_ps(y), pp = _mm256_castsi256_ps(paths);
    const __m256d xc01 = _mm256_castps_pd(_mm256_unpacklo_ps(xf, cf));
    const __m256d xc23 = _mm256_castps_pd(_mm256_unpackhi_ps(xf, cf));
    const __m256d yp01 = _mm256_castps_pd(_mm256_unpacklo_ps(yp, pp));
    const __m256d yp23 = _mm256_castps_pd(_mm256_unpackhi_ps(yp, pp));
    const __m256d c04 = _mm256_unpacklo_pd(xc01, yp01), c15 = _mm256_unpackhi_pd(xc01, yp01);
    const __m256d c26 = _mm256_unpacklo_pd(xc23, yp23), c37 = _mm256_unpackhi_pd(xc23, yp23);
    auto* to = reinterpret_cast<double*>(out + i);
    _mm256_storeu_pd(to, _mm256_permute2f128_pd(c04, c15, 0x20));
    _mm256_storeu_pd(to + 4, _mm256_permute2f128_pd(c26, c37, 0x20));
    _mm256_storeu_pd(to + 8, _mm256_permute2f128_pd(c04, c15, 0x31));
    _mm256_storeu_pd(to + 12, _mm256_permute2f128_pd(c26, c37, 0x31));
  }
  _mm256_zeroupper();
  for (; i < n; ++i) {
    const VertexTYPE& v = Object.Vertex[i];
    out[i] = MakeWholeCorner(v.Vsx, v.Vsy, v.shadedcolor);
  }
}

const bool corners_in_lanes = ProcessorHasAvx2();

// Rows left..right-1 of lines top..bottom-1 of the page set to 0, 32 bytes
// a store, the last one of a row ending at its end: the box is rarely
// narrower than that, and then it is the kit's fill.
__attribute__((target("avx2"))) void EraseBoxInLanes(std::uint8_t* page, int left, int top,
                                                     int right, int bottom) {
  const int n = right - left;
  if (n < 32) {
    x_rect_fill(left, top, right, bottom, HiddenPageOffs, 0);
    return;
  }
  const __m256i zero = _mm256_setzero_si256();
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* const row = page + y * kPageWidth + left;
    for (int x = 0; x < n - 32; x += 32)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + n - 32), zero);
  }
}

#endif

// The hidden page last held the frame before last: its erase box (3) set
// to 0. The box is inclusive, one pixel larger than what was drawn, and the
// kit's ends are exclusive.
void EraseFrameBeforeLast() {
#if defined(LUMITRAX_CORNERS_AVX2)
  if (corners_in_lanes) {
    const int left = std::max<int>(eboxleft3, 0), right = std::min(eboxright3 + 1, kPageWidth);
    const int top = std::max<int>(eboxtop3, 0), bottom = std::min(eboxbottom3 + 1, kPageHeight);
    if (left < right && top < bottom)
      EraseBoxInLanes(x_page_pixels(HiddenPageOffs), left, top, right, bottom);
    return;
  }
#endif
  x_rect_fill(eboxleft3, eboxtop3, eboxright3 + 1, eboxbottom3 + 1, HiddenPageOffs, 0);
}

// Fan triangle k of the list, drawn by GTriangleWhole or GTriangleWholeUnder.
template <void (*Draw)(const WholeCorner*, const std::int16_t (&)[3], std::int16_t)>
void DrawFanTriangle(int k) {
  Draw(corners, fan_triangles[k], static_cast<std::int16_t>(HiddenPageOffs));
}

}  // namespace

// Front to back when the frame paints its pixels over many times: its fan
// triangles' areas add up to several times the frame's own box. Drawn front
// to back, such a frame writes each pixel once and passes over the hidden
// spans, but a span that shows costs more than in the painter's order; a
// frame painted about once over, like any convex object's, loses by it.
PaintOrder ChoosePaintOrder() {
  constexpr std::int64_t kLayers = 3;
  const std::int64_t frame = std::int64_t{std::max(0, eboxright1 - eboxleft1 + 1)} *
                             std::max(0, eboxbottom1 - eboxtop1 + 1);
  // Twice the areas, summed over every listed fan by the culling.
  return ListedFansArea2 > 2 * kLayers * frame ? PaintOrder::kFrontToBack
                                               : PaintOrder::kBackToFront;
}

void MakeWholeCornersOneByOne(WholeCorner* out) {
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    const VertexTYPE& v = Object.Vertex[i];
    out[i] = MakeWholeCorner(v.Vsx, v.Vsy, v.shadedcolor);
  }
}

void MakeWholeCorners(WholeCorner* out) {
#if defined(LUMITRAX_CORNERS_AVX2)
  if (corners_in_lanes) {
    MakeWholeCornersInLanes(out);
    return;
  }
#endif
  MakeWholeCornersOneByOne(out);
}

void DrawPolygons() {
  DrawPolygonsIn(ChoosePaintOrder());
}

void DrawPolygonsIn(PaintOrder order) {
  EraseFrameBeforeLast();

  const int count = ListFanTriangles();
  MakeWholeCorners(corners);
  if (order == PaintOrder::kFrontToBack) {
    // Every pixel ends up with the colour of the last triangle written over
    // it: walked from the last triangle back, that is the first one to
    // reach it.
    ClearCoverage();
    for (int k = count - 1; k >= 0; --k) DrawFanTriangle<GTriangleWholeUnder>(k);
  } else if (!DrawFansOnGrid(corners, fan_triangles, count,
                             static_cast<std::int16_t>(HiddenPageOffs))) {
    for (int k = 0; k < count; ++k) DrawFanTriangle<GTriangleWhole>(k);
  }

  ShiftEraseBoxes();
}
