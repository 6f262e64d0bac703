#include "raster/draw.h"

#include "display/kit.h"
#include "geometry/erase_boxes.h"
#include "geometry/visibility.h"
#include "object/object.h"
#include "raster/gtriangle.h"

std::int16_t eboxtop1, eboxbottom1, eboxleft1, eboxright1;
std::int16_t eboxtop2, eboxbottom2, eboxleft2, eboxright2;
std::int16_t eboxtop3, eboxbottom3, eboxleft3, eboxright3;

void DrawPolygons() {
  // The hidden page last held the frame before last. Its box is inclusive,
  // one pixel larger than what was drawn, and the kit's ends are exclusive.
  x_rect_fill(eboxleft3, eboxtop3, eboxright3 + 1, eboxbottom3 + 1, HiddenPageOffs, 0);

  for (int i = 0; i < NumOfSortedPolygons; ++i) {
    const PolygonTYPE& p = Object.Polygon[PolygonOrderList[i]];
    const VertexTYPE& v0 = Object.Vertex[p.Vertex[0]];
    // A fan around corner 0: n corners give n - 2 triangles.
    for (int j = 0; j < p.NumOfVertices - 2; ++j) {
      const VertexTYPE& v1 = Object.Vertex[p.Vertex[j + 1]];
      const VertexTYPE& v2 = Object.Vertex[p.Vertex[j + 2]];
      GTriangle(v0.Vsx, v0.Vsy, v0.shadedcolor, v1.Vsx, v1.Vsy, v1.shadedcolor, v2.Vsx, v2.Vsy,
                v2.shadedcolor, static_cast<std::int16_t>(HiddenPageOffs));
    }
  }

  eboxtop3 = eboxtop2;
  eboxbottom3 = eboxbottom2;
  eboxleft3 = eboxleft2;
  eboxright3 = eboxright2;
  eboxtop2 = eboxtop1;
  eboxbottom2 = eboxbottom1;
  eboxleft2 = eboxleft1;
  eboxright2 = eboxright1;
}
