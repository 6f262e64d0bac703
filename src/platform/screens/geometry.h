#pragma once
// Where the 320 x 240 picture goes on a screen, and its colours: the pure
// arithmetic behind the window and the terminal, kept apart so that it can be
// checked without a display.
#include <array>
#include <cstdint>

#include "display/colour.h"
#include "display/kit.h"

namespace platform::screens {

inline constexpr int kLargestWindowScale = 4;
// The largest whole factors of the terminal's pictures: beyond them a
// picture only costs more to make and send. Half blocks count cells (one
// half cell a page pixel); sixel and kitty pictures count pixels. A kitty
// picture goes out already enlarged, its pixels deflated each frame: four
// times (1280 x 960) takes about 5 ms to make.
inline constexpr int kLargestBlockScale = 4;
inline constexpr int kLargestSixelScale = 64;
inline constexpr int kLargestKittyScale = 4;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest whole factor, at most kLargestWindowScale and at least 1, by
// which the picture fits an area of this size (the usable desktop).
int WindowScale(int area_width, int area_height);

// The largest 4:3 rectangle that fits an area of this size, centred; the
// bands left over on two sides stay black. Sizes are in the area's own units
// (drawable pixels on a HiDPI display, where they exceed the window's size).
Rect LetterboxRect(int area_width, int area_height);

// The engine's widening of a 6-bit palette component to 8 bits.
using ::ExpandComponent;

// The 256 palette entries (768 bytes of 6-bit red, green, blue) as 32-bit
// 0xAARRGGBB values with full alpha.
using ArgbPalette = std::array<std::uint32_t, 256>;
void ExpandPalette(const std::uint8_t* palette, ArgbPalette& argb);

// A picture in a terminal: the cells it covers, centred, and the size in
// pixels to render it at when the terminal draws pixels.
struct TerminalPicture {
  Rect cells;           // column, row (from 0) and size in character cells
  int pixel_width = 0;  // cells.w times the width of one cell in pixels
  int pixel_height = 0;
  int scale = 0;  // a sixel or kitty picture: the whole factor it is enlarged by
  // A kitty picture: where it starts in its first cell, in pixels.
  int offset_x = 0, offset_y = 0;
  friend bool operator==(const TerminalPicture&, const TerminalPicture&) = default;
};

// Fits the 4:3 picture into a terminal of columns x rows cells. The cell's
// own shape counts: its size in pixels when the terminal reports one (both
// of pixel_width and pixel_height non-zero), else the usual cell twice as
// tall as wide. reserved_rows at the bottom stay free, so that drawing into
// the last row cannot scroll the screen.
TerminalPicture FitTerminalPicture(int columns, int rows, int pixel_width, int pixel_height,
                                   int reserved_rows);

// Fits the picture, enlarged by the largest whole factor, into a terminal of
// columns x rows cells of cell_width x cell_height pixels, leaving the bottom
// row free, and into a sixel picture of at most max_width x max_height pixels
// where the terminal gives a limit (0: none). Centred to the cell; a terminal
// too small for even the page's own size gets it at factor 1, cut off.
TerminalPicture FitSixelPicture(int columns, int rows, int cell_width, int cell_height,
                                int max_width, int max_height);

// A half-block picture as fitted, but never more cells than the page needs at
// kLargestBlockScale (one half cell a page pixel, times that): a larger fit
// becomes the largest whole multiple of 320 x 120 cells, centred in it. This
// bounds the memory and the bytes of a picture for any terminal size.
TerminalPicture LimitBlockPicture(const TerminalPicture& fitted);

// Fits the picture, enlarged by the largest whole factor (at most
// kLargestKittyScale), above the bottom row of a terminal whose cells are
// cell_width x cell_height pixels, centred to the pixel: cells.x, cells.y is
// the cell it starts in, offset_x, offset_y the pixels into that cell, and
// cells.w x cells.h the cells it touches. Without a cell size (0), the
// picture is stretched over the cells that FitTerminalPicture gives, scale 0.
TerminalPicture FitKittyPicture(int columns, int rows, int cell_width, int cell_height);

}  // namespace platform::screens
