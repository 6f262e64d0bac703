#include "platform/screens/window_picture.h"

#include <algorithm>
#include <cstring>

namespace platform::screens {
namespace {

// The first and one past the last index where a and b differ over n bytes;
// first == last when they are the same. Eight bytes at a time where it can.
void DifferingSpan(const std::uint8_t* a, const std::uint8_t* b, int n, int& first, int& last) {
  first = 0;
  while (first + 8 <= n && std::memcmp(a + first, b + first, 8) == 0) first += 8;
  while (first < n && a[first] == b[first]) ++first;
  last = n;
  while (last - 8 >= first && std::memcmp(a + last - 8, b + last - 8, 8) == 0) last -= 8;
  while (last > first && a[last - 1] == b[last - 1]) --last;
}

// The page rectangle that holds every pixel where the two pages differ in
// lines top..bottom-1; w = 0 when none does.
Rect ChangedPart(const std::uint8_t* page, const std::uint8_t* shown, int top, int bottom) {
  int first_line = -1, last_line = 0, left = kPageWidth, right = 0;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* a = page + y * kPageWidth;
    const std::uint8_t* b = shown + y * kPageWidth;
    if (std::memcmp(a, b, kPageWidth) == 0) continue;
    int first = 0, last = 0;
    DifferingSpan(a, b, kPageWidth, first, last);
    if (first_line < 0) first_line = y;
    last_line = y + 1;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (first_line < 0) return Rect{};
  return Rect{left, first_line, right - left, last_line - first_line};
}

// The part of r inside 0..width-1 x 0..height-1.
Rect Clip(const Rect& r, int width, int height) {
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
  if (x1 <= x0 || y1 <= y0) return Rect{};
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

Rect WindowPictureRect(int width, int height) {
  const int scale = std::max(1, std::min(width / kPageWidth, height / kPageHeight));
  Rect r;
  r.w = kPageWidth * scale;
  r.h = kPageHeight * scale;
  // Halved toward minus infinity (an arithmetic shift), the same way for a
  // band left over and for a page cut off.
  r.x = (width - r.w) >> 1;
  r.y = (height - r.h) >> 1;
  return r;
}

Rect WindowPicture::Draw(const std::uint8_t* page, const std::uint32_t* colours,
                         std::uint8_t* pixels, int width, int height, int pitch,
                         std::uint32_t black, bool whole) {
  part_count_ = 0;
  if (width <= 0 || height <= 0 || pixels == nullptr) return Rect{};
  whole = whole || pixels != pixels_ || width != width_ || height != height_ || pitch != pitch_ ||
          std::memcmp(colours, shown_colours_.data(), sizeof shown_colours_) != 0;
  if (whole) {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    box_ = WindowPictureRect(width, height);
    scale_ = box_.w / kPageWidth;
    std::memcpy(shown_colours_.data(), colours, sizeof shown_colours_);
    // Black round the picture: whole lines above and below, the two sides.
    const Rect inside = Clip(box_, width, height);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
      if (y < inside.y || y >= inside.y + inside.h) {
        std::fill(row, row + width, black);
        continue;
      }
      std::fill(row, row + inside.x, black);
      std::fill(row + inside.x + inside.w, row + width, black);
    }
    DrawPart(page, colours, Rect{0, 0, kPageWidth, kPageHeight});
    std::memcpy(shown_.data(), page, shown_.size());
    parts_[0] = Rect{0, 0, width, height};
    part_count_ = 1;
    return parts_[0];
  }
  Rect changed;
  for (int top = 0; top < kPageHeight; top += kBandLines) {
    const Rect part = ChangedPart(page, shown_.data(), top, top + kBandLines);
    if (part.w == 0) continue;
    DrawPart(page, colours, part);
    // Only the changed lines differ from what was shown.
    std::memcpy(shown_.data() + part.y * kPageWidth, page + part.y * kPageWidth,
                static_cast<std::size_t>(part.h) * kPageWidth);
    const Rect out = InArea(part);
    if (out.w == 0) continue;  // cut off by a window smaller than the page
    parts_[part_count_++] = out;
    changed = RectUnion(changed, out);
  }
  return changed;
}

Rect WindowPicture::InArea(const Rect& part) const {
  const int s = scale_;
  return Clip(Rect{box_.x + part.x * s, box_.y + part.y * s, part.w * s, part.h * s}, width_,
              height_);
}

void WindowPicture::DrawPart(const std::uint8_t* page, const std::uint32_t* colours,
                             const Rect& part) const {
  const int s = scale_;
  // The window columns and lines that the part covers, inside the area.
  const Rect out = InArea(part);
  if (out.w == 0) return;
  const bool cut = out.w != part.w * s;
  const auto row_at = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_);
  };
  for (int y = out.y; y < out.y + out.h;) {
    const int page_y = (y - box_.y) / s;
    // The window lines of this page line that lie inside the area.
    const int end = std::min(box_.y + (page_y + 1) * s, out.y + out.h);
    const std::uint8_t* source = page + page_y * kPageWidth;
    std::uint32_t* row = row_at(y);
    if (!cut && s == 4 && end - y == 4) {
      // A whole line of squares of four: the four window lines written at
      // once, each pixel four times, with no second pass.
      std::uint32_t* to[4] = {row + out.x, row_at(y + 1) + out.x, row_at(y + 2) + out.x,
                              row_at(y + 3) + out.x};
      for (int x = part.x; x < part.x + part.w; ++x) {
        const std::uint32_t colour = colours[source[x]];
        const std::uint32_t square[4] = {colour, colour, colour, colour};
        for (std::uint32_t*& line : to) {
          std::memcpy(line, square, sizeof square);
          line += 4;
        }
      }
      y = end;
      continue;
    }
    if (!cut) {
      std::uint32_t* to = row + out.x;
      for (int x = part.x; x < part.x + part.w; ++x) {
        const std::uint32_t colour = colours[source[x]];
        for (int k = 0; k < s; ++k) *to++ = colour;
      }
    } else {  // the page is wider than the window: column by column
      for (int x = out.x; x < out.x + out.w; ++x) row[x] = colours[source[(x - box_.x) / s]];
    }
    // The other lines of the square are copies of the first.
    for (int copy = y + 1; copy < end; ++copy)
      std::memcpy(row_at(copy) + out.x, row + out.x, static_cast<std::size_t>(out.w) * 4);
    y = end;
  }
}

Rect RectUnion(const Rect& a, const Rect& b) {
  if (a.w == 0) return b;
  if (b.w == 0) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect DamageBook::Shown(std::size_t shown, const Rect& drawn) {
  const Rect damage = RectUnion(drawn, owed_[shown]);
  owed_[shown] = Rect{};
  if (damage.w == 0) return damage;
  for (std::size_t i = 0; i < owed_.size(); ++i)
    if (i != shown) owed_[i] = RectUnion(owed_[i], damage);
  return damage;
}

}  // namespace platform::screens
