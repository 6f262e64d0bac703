#pragma once
// The kit's palette as image files want it: 256 entries of 8-bit red,
// green and blue, each 6-bit component widened by the engine's
// ExpandComponent, so that 0 stays 0 and 63 becomes 255.
#include <array>
#include <cstdint>

#include "display/colour.h"
#include "display/kit.h"

namespace v10 {

struct Rgb8 {
  std::uint8_t red, green, blue;
};

// palette: kPaletteBytes components of 0..63, red, green, blue per entry.
inline std::array<Rgb8, kPaletteBytes / 3> PaletteRgb8(const std::uint8_t* palette) {
  std::array<Rgb8, kPaletteBytes / 3> rgb{};
  for (std::size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = {ExpandComponent(palette[3 * i]), ExpandComponent(palette[3 * i + 1]),
              ExpandComponent(palette[3 * i + 2])};
  return rgb;
}

}  // namespace v10
