/*
 * Works out where the 320 x 240 page lands in a window or a terminal, and at what size, rounding
 * down to whole cells or whole factors. LetterboxRect supplies the 4:3 shape, and
 * FitTerminalPicture applies it to cells turned into pixels and back. LimitBlockPicture takes such
 * a fitted picture and caps it for half blocks, while the sixel and kitty fits choose a whole
 * enlargement factor instead. The functions share no state, and the terminal fits answer unusable
 * sizes with an all-zero picture.
 */
#include "platform/screens/geometry.h"

#include <algorithm>
#include <cstdint>

namespace platform::screens {

int WindowScale(int area_width, int area_height) {
  const int fits = std::min(area_width / kPageWidth, area_height / kPageHeight);
  // A 1920 x 1080 area gives min(6, 4) = 4. An area smaller than the page gives 0, raised to 1, so
  // the result can be larger than the area.
  return std::clamp(fits, 1, kLargestWindowScale);
}

Rect LetterboxRect(int area_width, int area_height) {
  if (area_width <= 0 || area_height <= 0) return Rect{};
  // 64-bit products: a 4:3 test on sizes of any int.
  const std::int64_t w = area_width, h = area_height;
  Rect r;
  // An exact 4:3 area takes this branch and is filled whole. 1920 x 1080 takes the other: 5760 >
  // 4320, so the picture is 1440 x 1080 at x = 240.
  if (w * 3 <= h * 4) {  // narrower than 4:3: bands above and below
    r.w = area_width;
    r.h = static_cast<int>(w * 3 / 4);
  } else {  // wider: bands left and right
    r.h = area_height;
    r.w = static_cast<int>(h * 4 / 3);
  }
  r.x = (area_width - r.w) / 2;
  r.y = (area_height - r.h) / 2;
  return r;
}

void ExpandPalette(const std::uint8_t* palette, ArgbPalette& argb) {
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t red = ExpandComponent(palette[3 * i]);
    const std::uint32_t green = ExpandComponent(palette[3 * i + 1]);
    const std::uint32_t blue = ExpandComponent(palette[3 * i + 2]);
    // Each component has to stay within 8 bits, or it would spill into its neighbour's field.
    argb[i] = 0xff000000u | red << 16 | green << 8 | blue;
  }
}

namespace {

// Sizes from outside (a terminal's reports) may be anything an int holds:
// products and sums are taken in 64 bits and brought back into an int.
int ToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

TerminalPicture FitTerminalPicture(int columns, int rows, int pixel_width, int pixel_height,
                                   int reserved_rows) {
  TerminalPicture picture;
  // Widened before subtracting so that extreme row counts cannot overflow; a negative reserve
  // counts as none.
  const std::int64_t usable_rows = std::int64_t{rows} - std::max(reserved_rows, 0);
  if (columns <= 0 || usable_rows <= 0) return picture;

  // The size of one cell in pixels; without a report, 10 x 20.
  std::int64_t cell_w = 10, cell_h = 20;
  // A report of less than one pixel per cell is ignored, since it would make a cell size 0 and the
  // divisions below would fail.
  if (pixel_width > 0 && pixel_height > 0 && pixel_width >= columns && pixel_height >= rows) {
    cell_w = pixel_width / columns;
    cell_h = pixel_height / rows;
  }

  // The largest 4:3 area in pixels, then back to whole cells, rounded down so
  // that it never leaves the terminal; at least one cell.
  const Rect area = LetterboxRect(ToInt(std::min<std::int64_t>(columns * cell_w, INT32_MAX)),
                                  ToInt(std::min<std::int64_t>(usable_rows * cell_h, INT32_MAX)));
  // For 80 x 24 cells, one row reserved and no report, the area is 800 x 460, the 4:3 part 613 x
  // 460, and the picture 61 x 23 cells at column 9.
  picture.cells.w = ToInt(std::clamp<std::int64_t>(area.w / cell_w, 1, columns));
  picture.cells.h = ToInt(std::clamp<std::int64_t>(area.h / cell_h, 1, usable_rows));
  picture.cells.x = ToInt((columns - std::int64_t{picture.cells.w}) / 2);
  picture.cells.y = ToInt((usable_rows - picture.cells.h) / 2);
  // Taken from the whole cells, not from the area, so the example gives 610 pixels rather than
  // 613.
  picture.pixel_width = ToInt(picture.cells.w * cell_w);
  picture.pixel_height = ToInt(picture.cells.h * cell_h);
  return picture;
}

TerminalPicture LimitBlockPicture(const TerminalPicture& fitted) {
  constexpr int kMostColumns = kLargestBlockScale * kPageWidth;
  constexpr int kMostRows = kLargestBlockScale * kPageHeight / 2;
  // Exceeding one bound is enough to snap to a whole factor: 1300 x 300 cells become 640 x 240, as
  // the rows allow only factor 2.
  if (fitted.cells.w <= kMostColumns && fitted.cells.h <= kMostRows) return fitted;
  // One half cell a page pixel, times the largest whole factor that fits.
  const int scale =
      std::clamp(std::min(fitted.cells.w / kPageWidth, fitted.cells.h / (kPageHeight / 2)), 1,
                 kLargestBlockScale);
  TerminalPicture limited = fitted;
  // The minimum matters when factor 1 was forced: 1300 x 100 cells keep their 100 rows instead of
  // growing to 120.
  limited.cells.w = std::min(fitted.cells.w, scale * kPageWidth);
  limited.cells.h = std::min(fitted.cells.h, scale * kPageHeight / 2);
  limited.cells.x = ToInt(fitted.cells.x + std::int64_t{fitted.cells.w - limited.cells.w} / 2);
  limited.cells.y = ToInt(fitted.cells.y + std::int64_t{fitted.cells.h - limited.cells.h} / 2);
  // One side may be zero while the other is over its bound, and the divisions need both.
  if (fitted.cells.w > 0 && fitted.cells.h > 0) {
    limited.pixel_width =
        ToInt(std::int64_t{fitted.pixel_width} / fitted.cells.w * limited.cells.w);
    limited.pixel_height =
        ToInt(std::int64_t{fitted.pixel_height} / fitted.cells.h * limited.cells.h);
  }
  return limited;
}

TerminalPicture FitSixelPicture(int columns, int rows, int cell_width, int cell_height,
                                int max_width, int max_height) {
  TerminalPicture picture;
  if (columns <= 0 || rows <= 1 || cell_width <= 0 || cell_height <= 0) return picture;
  const std::int64_t usable_w = std::int64_t{columns} * cell_width;
  const std::int64_t usable_h = std::int64_t{rows - 1} * cell_height;
  std::int64_t scale = std::min(usable_w / kPageWidth, usable_h / kPageHeight);
  // The limit counts only when both of its sides are positive.
  if (max_width > 0 && max_height > 0)
    scale =
        std::min<std::int64_t>(scale, std::min(max_width / kPageWidth, max_height / kPageHeight));
  picture.scale = ToInt(std::clamp<std::int64_t>(scale, 1, kLargestSixelScale));
  picture.pixel_width = kPageWidth * picture.scale;
  picture.pixel_height = kPageHeight * picture.scale;
  // Rounded up, so a partly covered cell counts: 640 pixels over cells 9 wide take 72.
  const std::int64_t w = (std::int64_t{picture.pixel_width} + cell_width - 1) / cell_width;
  const std::int64_t h = (std::int64_t{picture.pixel_height} + cell_height - 1) / cell_height;
  picture.cells.w = ToInt(std::min<std::int64_t>(w, columns));
  picture.cells.h = ToInt(std::min<std::int64_t>(h, rows - 1));
  // Centred on the whole pixel area, rounded to the cell.
  picture.cells.x =
      ToInt(std::max<std::int64_t>((usable_w - picture.pixel_width) / 2 / cell_width, 0));
  picture.cells.y =
      ToInt(std::max<std::int64_t>((usable_h - picture.pixel_height) / 2 / cell_height, 0));
  return picture;
}

TerminalPicture FitKittyPicture(int columns, int rows, int cell_width, int cell_height) {
  if (cell_width <= 0 || cell_height <= 0)
    return FitTerminalPicture(columns, rows, 0, 0, 1);  // stretched over the cells
  TerminalPicture picture;
  if (columns <= 0 || rows <= 1) return picture;
  const std::int64_t usable_w = std::int64_t{columns} * cell_width;
  const std::int64_t usable_h = std::int64_t{rows - 1} * cell_height;
  const std::int64_t scale = std::min(usable_w / kPageWidth, usable_h / kPageHeight);
  // Factor 1 is kept even when the page does not fit; left and top then stop at 0 and the cell
  // counts are cut to the terminal.
  picture.scale = ToInt(std::clamp<std::int64_t>(scale, 1, kLargestKittyScale));
  picture.pixel_width = kPageWidth * picture.scale;
  picture.pixel_height = kPageHeight * picture.scale;
  // Centred to the pixel: the whole cells before it, then the pixels into
  // the first cell.
  const std::int64_t left = std::max<std::int64_t>((usable_w - picture.pixel_width) / 2, 0);
  const std::int64_t top = std::max<std::int64_t>((usable_h - picture.pixel_height) / 2, 0);
  picture.cells.x = ToInt(left / cell_width);
  picture.cells.y = ToInt(top / cell_height);
  // With 100 x 31 cells of 9 x 18, the factor is 2 and left is 130: column 14, 4 pixels in.
  picture.offset_x = ToInt(left % cell_width);
  picture.offset_y = ToInt(top % cell_height);
  const std::int64_t w =
      (picture.offset_x + std::int64_t{picture.pixel_width} + cell_width - 1) / cell_width;
  // The offset counts too, as it can push the picture into one more cell: in that example 12 + 480
  // pixels touch 28 rows, where 480 alone would touch 27.
  const std::int64_t h =
      (picture.offset_y + std::int64_t{picture.pixel_height} + cell_height - 1) / cell_height;
  picture.cells.w = ToInt(std::min<std::int64_t>(w, columns - std::int64_t{picture.cells.x}));
  picture.cells.h = ToInt(std::min<std::int64_t>(h, rows - 1 - std::int64_t{picture.cells.y}));
  return picture;
}

}  // namespace platform::screens
