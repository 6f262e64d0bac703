#pragma once
// The page's screen for the kit: the 320 x 240 canvas. Every flip hands the
// page RGBA pixels: the page shown through the palette, each 6-bit component
// c becoming the 8-bit (c << 2) | (c >> 4) so that 63 is full 255, widened
// again only where the page changed since the last flip. The page's script
// paces the flips to the display's 59.94 Hz.
#include <cstdint>

#include "display/kit.h"

namespace web {

extern const KitScreen kCanvasScreen;

// Pages presented since the mode was set.
std::uint32_t FramesShown();

}  // namespace web
