#pragma once
// The built-in 256-colour palette: entry i is bytes 3i..3i+2, red, green,
// blue, each 0..63. The shading ramp on 16..95 runs from light pink through
// a long fade of pure red to black; index 56 is a dot product of 0.
#include <array>

inline constexpr int kPaletteEntries = 256;

extern const std::array<signed char, 3 * kPaletteEntries> palette;
