/*
 * Enters a triangle's edges into per-line tables, then writes the spans between them from left to
 * right. DrawPolygons cuts each listed polygon into triangles for GTriangle, which passes the
 * three edges of each through ScanEdge before filling. The tables are shared, so one triangle must
 * be filled before the next is scanned.
 */
#include "raster/gtriangle_reference.h"

#include "display/kit.h"
#include "geometry/erase_boxes.h"
#include "geometry/visibility.h"
#include "object/object.h"
#include "raster/trunc.h"

namespace reference {

namespace {

// Per line: where the span starts and ends, the colours there, and whether
// an edge has entered the line at all.
std::int32_t edge_l[kPageHeight];
std::int32_t edge_r[kPageHeight];
std::int8_t color_l[kPageHeight];
std::int8_t color_r[kPageHeight];
bool has_l[kPageHeight];
bool has_r[kPageHeight];

// Overdraw counts too: a pixel drawn by two triangles adds two.
std::int64_t pixel_writes = 0;

}  // namespace

void ScanEdge(float x1, float y1, float c1, float x2, float y2, float c2) {
  float x, c, mx, mc, temp;
  if (y2 < y1) {
    temp = x1, x1 = x2, x2 = temp;
    temp = y1, y1 = y2, y2 = temp;
    temp = c1, c1 = c2, c2 = temp;
  }
  if (y2 - y1 != 0) {
    mx = (x2 - x1) / (y2 - y1);
    mc = (c2 - c1) / (y2 - y1);
  } else {
    mx = x2 - x1;
    mc = c2 - c1;
  }
  x = x1;
  c = c1;
  for (std::int32_t count = Trunc(y1); static_cast<float>(count) < y2; count = count + 1) {
    if (count >= 0 && count < kPageHeight) {
      if (!has_l[count] || static_cast<float>(edge_l[count]) > x) {
        edge_l[count] = Trunc(x);
        color_l[count] = static_cast<std::int8_t>(LowByte(c));
        has_l[count] = true;
      }
      // The entry is truncated but x is not, so 10.5 replaces a stored 10 with the same column and
      // a new colour. On an exact tie the earlier edge's colour stays.
      if (!has_r[count] || static_cast<float>(edge_r[count]) < x) {
        edge_r[count] = Trunc(x);
        color_r[count] = static_cast<std::int8_t>(LowByte(c));
        has_r[count] = true;
      }
    }
    x = x + mx;
    c = c + mc;
  }
}

void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs) {
  // Clearing the flags is enough, since old entries are not read until an edge replaces them.
  for (int y = 0; y < kPageHeight; ++y) {
    has_l[y] = false;
    has_r[y] = false;
  }
  ScanEdge(x1, y1, c1, x2, y2, c2);
  ScanEdge(x2, y2, c2, x3, y3, c3);
  ScanEdge(x3, y3, c3, x1, y1, c1);
  for (int y = 0; y < kPageHeight; ++y) {
    if (!has_l[y] || !has_r[y] || edge_l[y] > edge_r[y]) continue;
    const float cl = color_l[y];
    const float cr = color_r[y];
    const float el = static_cast<float>(edge_l[y]);
    const float er = static_cast<float>(edge_r[y]);
    float mc;
    if (er - el != 0) {
      mc = (cr - cl) / (er - el);
    } else {
      mc = cr - cl;
    }
    float c = cl;
    // Columns 10 to 14 with colours 20 to 40 step by 5 and draw 20, 25, 30 and 35.
    for (std::int32_t count = edge_l[y]; count < edge_r[y]; count = count + 1) {
      if (count >= 0 && count < kPageWidth) {
        x_put_pix(count, y, static_cast<std::uint16_t>(pageoffs), Trunc(c));
        ++pixel_writes;
      }
      c = c + mc;
    }
  }
}

void DrawPolygons() {
  x_rect_fill(eboxleft3, eboxtop3, eboxright3 + 1, eboxbottom3 + 1, HiddenPageOffs, 0);
  for (int i = 0; i < NumOfSortedPolygons; ++i) {
    const PolygonTYPE& p = Object.Polygon[PolygonOrderList[i]];
    // Five vertices give triangles 0-1-2, 0-2-3 and 0-3-4.
    for (int j = 0; j < p.NumOfVertices - 2; ++j) {
      const VertexTYPE& a = Object.Vertex[p.Vertex[0]];
      const VertexTYPE& b = Object.Vertex[p.Vertex[j + 1]];
      const VertexTYPE& c = Object.Vertex[p.Vertex[j + 2]];
      GTriangle(a.Vsx, a.Vsy, a.shadedcolor, b.Vsx, b.Vsy, b.shadedcolor, c.Vsx, c.Vsy,
                c.shadedcolor, static_cast<std::int16_t>(HiddenPageOffs));
    }
  }
  ShiftEraseBoxes();
}

std::int64_t PixelWrites() {
  return pixel_writes;
}

void ResetPixelWrites() {
  pixel_writes = 0;
}

}  // namespace reference
