/*
 * Turns a page of palette indices into window-sized 32-bit pixels. Draw has Fit compute the box
 * and its lookup tables, then works down the rows, painting each black, copying it from the row
 * above or looking it up. The tables persist between calls, so an unchanged size needs no
 * divisions.
 */
#include "platform/screens/window_picture.h"

#include <algorithm>
#include <cstring>

namespace platform::screens {

void WindowPicture::Fit(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  box_ = LetterboxRect(width, height);
  // A negative size would convert to a huge unsigned one; an empty box skips both loops and their
  // divisions.
  source_x_.resize(static_cast<std::size_t>(std::max(box_.w, 0)));
  source_y_.resize(static_cast<std::size_t>(std::max(box_.h, 0)));
  // 64-bit products: exact for any window size.
  for (int x = 0; x < box_.w; ++x)
    source_x_[static_cast<std::size_t>(x)] =
        static_cast<int>(std::int64_t{x} * kPictureWidth / box_.w);
  for (int y = 0; y < box_.h; ++y)
    source_y_[static_cast<std::size_t>(y)] =
        static_cast<int>(std::int64_t{y} * kPictureHeight / box_.h);
}

void WindowPicture::Draw(const std::uint8_t* page, const std::uint32_t* colours,
                         std::uint8_t* pixels, int width, int height, int pitch,
                         std::uint32_t black) {
  if (width <= 0 || height <= 0) return;
  Fit(width, height);
  const auto row_at = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
  };
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = row_at(y);
    const int inside_y = y - box_.y;
    if (inside_y < 0 || inside_y >= box_.h) {
      std::fill(row, row + width, black);
      continue;
    }
    // A line that shows the same page line as the one above is a copy.
    if (inside_y > 0 && source_y_[static_cast<std::size_t>(inside_y)] ==
                            source_y_[static_cast<std::size_t>(inside_y - 1)]) {
      // Relies on the top-down order: the row above is already complete, bands included.
      std::memcpy(row, row_at(y - 1), static_cast<std::size_t>(width) * 4);
      continue;
    }
    const std::uint8_t* source =
        page + source_y_[static_cast<std::size_t>(inside_y)] * kPictureWidth;
    std::fill(row, row + box_.x, black);
    std::uint32_t* out = row + box_.x;
    for (int x = 0; x < box_.w; ++x)
      out[x] = colours[source[source_x_[static_cast<std::size_t>(x)]]];
    std::fill(row + box_.x + box_.w, row + width, black);
  }
}

}  // namespace platform::screens
