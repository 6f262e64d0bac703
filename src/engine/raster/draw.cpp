#include "raster/draw.h"

#include <algorithm>

#include "display/kit.h"
#include "geometry/erase_boxes.h"
#include "geometry/visibility.h"
#include "object/object.h"
#include "raster/gtriangle.h"
#include "raster/span_fill.h"

std::int16_t eboxtop1, eboxbottom1, eboxleft1, eboxright1;
std::int16_t eboxtop2, eboxbottom2, eboxleft2, eboxright2;
std::int16_t eboxtop3, eboxbottom3, eboxleft3, eboxright3;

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

void MakeCorners() {
  for (int i = 0; i < Object.NumOfVertices; ++i) {
    const VertexTYPE& v = Object.Vertex[i];
    corners[i] = MakeWholeCorner(v.Vsx, v.Vsy, v.shadedcolor);
  }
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

void DrawPolygons() {
  DrawPolygonsIn(ChoosePaintOrder());
}

void DrawPolygonsIn(PaintOrder order) {
  // The hidden page last held the frame before last. Its box is inclusive,
  // one pixel larger than what was drawn, and the kit's ends are exclusive.
  x_rect_fill(eboxleft3, eboxtop3, eboxright3 + 1, eboxbottom3 + 1, HiddenPageOffs, 0);

  const int count = ListFanTriangles();
  MakeCorners();
  if (order == PaintOrder::kFrontToBack) {
    // Every pixel ends up with the colour of the last triangle written over
    // it: walked from the last triangle back, that is the first one to
    // reach it.
    ClearCoverage();
    for (int k = count - 1; k >= 0; --k) DrawFanTriangle<GTriangleWholeUnder>(k);
  } else {
    for (int k = 0; k < count; ++k) DrawFanTriangle<GTriangleWhole>(k);
  }

  ShiftEraseBoxes();
}
