#pragma once
// The pages of the spinning torus's first frames, drawn once, for the
// benchmarks of the terminal pictures.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "display/kit.h"
#include "frame/frame.h"
#include "object/object.h"
#include "object/v10_reader.h"

namespace screens_bench {

inline constexpr int kPages = 60;

// kPages pages of kPageBytes, one after the other; empty when the torus
// cannot be read.
inline const std::vector<std::uint8_t>& TorusPages() {
  static const std::vector<std::uint8_t> pages = [] {
    std::ifstream file(LUMITRAX_OBJECTS_DIR "/torus.v10", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> all;
    if (!ReadV10(bytes, Object).ok) return all;
    StartHeadlessScene();
    all.resize(std::size_t{kPages} * kPageBytes);
    for (int i = 0; i < kPages; ++i) {
      DrawNextFrame();
      x_page_flip(0, 0);
      std::memcpy(&all[std::size_t(i) * kPageBytes], x_page_pixels(VisiblePageOffs), kPageBytes);
    }
    return all;
  }();
  return pages;
}

}  // namespace screens_bench
