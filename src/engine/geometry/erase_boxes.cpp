/*
 * Gives the twelve shared box sides their single, zero-initialised storage.
 */
#include "geometry/erase_boxes.h"

std::int16_t eboxtop1, eboxbottom1, eboxleft1, eboxright1;
std::int16_t eboxtop2, eboxbottom2, eboxleft2, eboxright2;
std::int16_t eboxtop3, eboxbottom3, eboxleft3, eboxright3;
