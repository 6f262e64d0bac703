/*
 * Works out in integers where the 4:3 picture goes and how large it is; no function keeps state
 * between calls. FitTerminalPicture turns cells into pixels, lets LetterboxRect find the 4:3 area
 * there, and rounds back to whole cells. FitSixelPicture instead picks a whole factor and then
 * counts the cells it covers. Areas with no room give a default, all-zero result.
 */
#include "platform/screens/geometry.h"

#include <algorithm>
#include <cstdint>

namespace platform::screens {

int WindowScale(int area_width, int area_height) {
  // The tighter direction decides: 1366 x 768 gives min(4, 3) = 3. An area below 320 x 240 gives
  // 0, which the clamp raises to 1, so the picture can then exceed the area.
  const int fits = std::min(area_width / kPictureWidth, area_height / kPictureHeight);
  return std::clamp(fits, 1, kLargestWindowScale);
}

Rect LetterboxRect(int area_width, int area_height) {
  if (area_width <= 0 || area_height <= 0) return Rect{};
  // 64-bit products: a 4:3 test on sizes of any int.
  const std::int64_t w = area_width, h = area_height;
  Rect r;
  // Cross-multiplied to compare w/h with 4/3 without rounding. For 1920 x 1080, 5760 > 4320, so
  // the height stays 1080, the width becomes 1440 and x is 240.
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
    argb[i] = 0xff000000u | red << 16 | green << 8 | blue;
  }
}

TerminalPicture FitTerminalPicture(int columns, int rows, int pixel_width, int pixel_height,
                                   int reserved_rows) {
  TerminalPicture picture;
  const int usable_rows = rows - std::max(reserved_rows, 0);
  if (columns <= 0 || usable_rows <= 0) return picture;

  // The size of one cell in pixels; without a report, 10 x 20.
  std::int64_t cell_w = 10, cell_h = 20;
  // A report of less than one pixel per cell would make a cell size 0 and the divisions below
  // fail, so it is ignored.
  if (pixel_width > 0 && pixel_height > 0 && pixel_width >= columns && pixel_height >= rows) {
    cell_w = pixel_width / columns;
    cell_h = pixel_height / rows;
  }

  // The largest 4:3 area in pixels, then back to whole cells, rounded down so
  // that it never leaves the terminal; at least one cell.
  const Rect area =
      LetterboxRect(static_cast<int>(std::min<std::int64_t>(columns * cell_w, INT32_MAX)),
                    static_cast<int>(std::min<std::int64_t>(usable_rows * cell_h, INT32_MAX)));
  // With 80 x 24 cells, one reserved row and no report, the area is 613 x 460 pixels: 61 x 23
  // cells at column 9.
  picture.cells.w = std::clamp(static_cast<int>(area.w / cell_w), 1, columns);
  picture.cells.h = std::clamp(static_cast<int>(area.h / cell_h), 1, usable_rows);
  picture.cells.x = (columns - picture.cells.w) / 2;
  picture.cells.y = (usable_rows - picture.cells.h) / 2;
  // Taken from the rounded cells, not from the area, so the pixels fill the cells exactly (610 in
  // that case).
  picture.pixel_width = static_cast<int>(picture.cells.w * cell_w);
  picture.pixel_height = static_cast<int>(picture.cells.h * cell_h);
  return picture;
}

TerminalPicture FitSixelPicture(int columns, int rows, int cell_width, int cell_height,
                                int max_width, int max_height) {
  TerminalPicture picture;
  if (columns <= 0 || rows <= 1 || cell_width <= 0 || cell_height <= 0) return picture;
  const std::int64_t usable_w = std::int64_t{columns} * cell_width;
  const std::int64_t usable_h = std::int64_t{rows - 1} * cell_height;
  std::int64_t scale = std::min(usable_w / kPictureWidth, usable_h / kPictureHeight);
  if (max_width > 0 && max_height > 0)
    scale = std::min<std::int64_t>(
        scale, std::min(max_width / kPictureWidth, max_height / kPictureHeight));
  picture.scale = static_cast<int>(std::clamp<std::int64_t>(scale, 1, 64));
  picture.pixel_width = kPictureWidth * picture.scale;
  picture.pixel_height = kPictureHeight * picture.scale;
  // Rounded up, so a partly covered cell counts: 320 pixels over 9-pixel cells take 36.
  const std::int64_t w = (picture.pixel_width + cell_width - 1) / cell_width;
  const std::int64_t h = (picture.pixel_height + cell_height - 1) / cell_height;
  picture.cells.w = static_cast<int>(std::min<std::int64_t>(w, columns));
  picture.cells.h = static_cast<int>(std::min<std::int64_t>(h, rows - 1));
  // Centred on the whole pixel area, rounded to the cell.
  picture.cells.x = static_cast<int>(
      std::max<std::int64_t>((usable_w - picture.pixel_width) / 2 / cell_width, 0));
  // The difference is negative when factor 1 is still too tall; the picture then starts at row 0.
  picture.cells.y = static_cast<int>(
      std::max<std::int64_t>((usable_h - picture.pixel_height) / 2 / cell_height, 0));
  return picture;
}

}  // namespace platform::screens
