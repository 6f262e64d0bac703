#pragma once
// Three inclusive screen rectangles serve the two pages: box 1 bounds the
// frame being drawn (written by RotateObject), box 2 the frame on display,
// box 3 the frame before that, which is still on the hidden page and is
// erased before drawing. All start at 0.
#include <cstdint>

extern std::int16_t eboxtop1, eboxbottom1, eboxleft1, eboxright1;
extern std::int16_t eboxtop2, eboxbottom2, eboxleft2, eboxright2;
extern std::int16_t eboxtop3, eboxbottom3, eboxleft3, eboxright3;
