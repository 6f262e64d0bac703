#include "platform/screens/window_picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#define LUMITRAX_WINDOW_AVX2 1
#include <immintrin.h>

#include "math/processor.h"
#endif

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

// Page pixels source[0..n-1] as squares of four: each pixel's colour four
// times in each of the four rows, 16 bytes to a store.
void ExpandFourScalar(const std::uint8_t* source, int n, const std::uint32_t* colours,
                      std::uint32_t* const (&rows)[4]) {
  std::uint32_t* to[4] = {rows[0], rows[1], rows[2], rows[3]};
  for (int x = 0; x < n; ++x) {
    const std::uint32_t colour = colours[source[x]];
    const std::uint32_t square[4] = {colour, colour, colour, colour};
    for (std::uint32_t*& line : to) {
      std::memcpy(line, square, sizeof square);
      line += 4;
    }
  }
}

using ExpandFourFn = void (*)(const std::uint8_t*, int, const std::uint32_t*,
                              std::uint32_t* const (&)[4]);

#if defined(LUMITRAX_WINDOW_AVX2)

// The same eight pixels at a time: their eight colours in one gather (an
// index is a byte, inside the 256 colours), each spread over four lanes, two
// pixels' 32 bytes to a store; the last few pixels one by one.
__attribute__((target("avx2"))) void ExpandFourAvx2(const std::uint8_t* source, int n,
                                                    const std::uint32_t* colours,
                                                    std::uint32_t* const (&rows)[4]) {
  const __m256i spread[4] = {
      _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3),
      _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5), _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)};
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m128i indices = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + x));
    const __m256i eight = _mm256_i32gather_epi32(reinterpret_cast<const int*>(colours),
                                                 _mm256_cvtepu8_epi32(indices), 4);
    for (int k = 0; k < 4; ++k) {
      const __m256i two = _mm256_permutevar8x32_epi32(eight, spread[k]);
      for (std::uint32_t* row : rows)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * x + 8 * k), two);
    }
  }
  _mm256_zeroupper();
  if (x == n) return;
  std::uint32_t* const rest[4] = {rows[0] + 4 * x, rows[1] + 4 * x, rows[2] + 4 * x,
                                  rows[3] + 4 * x};
  ExpandFourScalar(source + x, n - x, colours, rest);
}

const bool has_avx2 = ProcessorHasAvx2();

#else

constexpr bool has_avx2 = false;
constexpr ExpandFourFn ExpandFourAvx2 = ExpandFourScalar;

#endif

std::atomic<bool> lanes_allowed{true};

ExpandFourFn ExpandFour() {
  return has_avx2 && lanes_allowed.load(std::memory_order_relaxed) ? ExpandFourAvx2
                                                                   : ExpandFourScalar;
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
  const ExpandFourFn expand_four = ExpandFour();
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
      std::uint32_t* const to[4] = {row + out.x, row_at(y + 1) + out.x, row_at(y + 2) + out.x,
                                    row_at(y + 3) + out.x};
      expand_four(source + part.x, part.w, colours, to);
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

bool AllowWindowLanes(bool allowed) {
  return lanes_allowed.exchange(allowed);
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
