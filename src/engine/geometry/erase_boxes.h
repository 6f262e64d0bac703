#pragma once
// Three inclusive screen rectangles serve the two pages: box 1 bounds the
// frame being drawn (written by RotateObject), box 2 the frame on display,
// box 3 the frame before that, which is still on the hidden page and is
// erased before drawing. All start at 0. DrawPolygons (raster/draw.cpp)
// erases box 3 and moves the boxes on; they are defined in erase_boxes.cpp.
#include <cstdint>

extern std::int16_t eboxtop1, eboxbottom1, eboxleft1, eboxright1;
extern std::int16_t eboxtop2, eboxbottom2, eboxleft2, eboxright2;
extern std::int16_t eboxtop3, eboxbottom3, eboxleft3, eboxright3;

// After a frame is drawn, each box moves one page on: box 2 becomes box 3
// and box 1 becomes box 2.
inline void ShiftEraseBoxes() {
  eboxtop3 = eboxtop2;
  eboxbottom3 = eboxbottom2;
  eboxleft3 = eboxleft2;
  eboxright3 = eboxright2;
  eboxtop2 = eboxtop1;
  eboxbottom2 = eboxbottom1;
  eboxleft2 = eboxleft1;
  eboxright2 = eboxright1;
}
