#pragma once
// The smallest rectangle holding every pixel that differs between two
// pages, for animations that store each frame over the one before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace v10 {

// Inclusive bounds; empty (right < left) when the pages are equal.
struct PageRect {
  int left, top, right, bottom;
  bool empty() const { return right < left; }
};

inline PageRect ChangedRect(const std::uint8_t* now, const std::uint8_t* before, int width,
                            int height) {
  PageRect r{width, height, -1, -1};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* a = now + static_cast<std::size_t>(y) * width;
    const std::uint8_t* b = before + static_cast<std::size_t>(y) * width;
    if (std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) continue;
    r.top = std::min(r.top, y);
    r.bottom = y;
    int x0 = 0, x1 = width - 1;
    while (a[x0] == b[x0]) ++x0;
    while (a[x1] == b[x1]) --x1;
    r.left = std::min(r.left, x0);
    r.right = std::max(r.right, x1);
  }
  return r;
}

}  // namespace v10
