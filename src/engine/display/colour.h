#pragma once
// The palette holds 6-bit components, as the 320 x 240 mode's DAC took them;
// screens and image files want 8 bits.
#include <cstdint>

// A 6-bit palette component (0..63) as 8 bits: 0 stays 0 and 63 becomes 255,
// the top bits repeated in the bottom so that the steps stay even. Bits above
// the sixth are ignored.
constexpr std::uint8_t ExpandComponent(std::uint8_t six_bit) {
  const unsigned c = six_bit & 63u;
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}
