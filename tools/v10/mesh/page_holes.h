#pragma once
// Holes in a rendered page: black pixels (palette index 0) that a flood
// fill of black from the page's border does not reach. Round an object
// that shows a closed surface, every such pixel is a place where no
// polygon was drawn though the object is all round it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace v10 {

inline std::size_t EnclosedBlackPixels(std::span<const std::uint8_t> page, int width, int height) {
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<std::uint8_t> outside(w * h, 0);
  std::vector<std::size_t> stack;
  auto reach = [&](std::size_t i) {
    if (page[i] == 0 && outside[i] == 0) {
      outside[i] = 1;
      stack.push_back(i);
    }
  };
  for (std::size_t x = 0; x < w; ++x) {
    reach(x);
    reach((h - 1) * w + x);
  }
  for (std::size_t y = 0; y < h; ++y) {
    reach(y * w);
    reach(y * w + w - 1);
  }
  while (!stack.empty()) {
    const std::size_t i = stack.back(), x = i % w, y = i / w;
    stack.pop_back();
    if (x > 0) reach(i - 1);
    if (x + 1 < w) reach(i + 1);
    if (y > 0) reach(i - w);
    if (y + 1 < h) reach(i + w);
  }
  std::size_t enclosed = 0;
  for (std::size_t i = 0; i < w * h; ++i) enclosed += page[i] == 0 && outside[i] == 0;
  return enclosed;
}

}  // namespace v10
