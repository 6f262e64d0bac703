#pragma once
// The kit's palette as image files want it: 256 entries of 8-bit red,
// green and blue, each 6-bit component c widened as (c << 2) | (c >> 4),
// so that 0 stays 0 and 63 becomes 255.
#include <array>
#include <cstdint>

#include "display/kit.h"

namespace v10 {

struct Rgb8 {
  std::uint8_t red, green, blue;
};

// palette: kPaletteBytes components of 0..63, red, green, blue per entry.
inline std::array<Rgb8, kPaletteBytes / 3> PaletteRgb8(const std::uint8_t* palette) {
  const auto widen = [](std::uint8_t c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); };
  std::array<Rgb8, kPaletteBytes / 3> rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = {widen(palette[3 * i]), widen(palette[3 * i + 1]), widen(palette[3 * i + 2])};
  return rgb;
}

}  // namespace v10
