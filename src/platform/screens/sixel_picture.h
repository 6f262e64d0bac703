#pragma once
// A page as a sixel picture in the demo's own colours.
//
// Every palette index is sent as the colour register of the same number, so
// nothing is quantised: the terminal shows the page exactly, up to the
// precision of sixel colours, which are given in percent. A 6-bit component
// c (0..63) becomes round(100 c / 63), with halves rounded up; every one of
// the 64 levels keeps a percent of its own, and a terminal that turns percent
// back into 8 bits lands within 2 of c's own 8-bit value (ExpandComponent).
//
// Each picture defines the registers it uses where it first uses them, since
// terminals (xterm by default) give every picture registers of its own.
// The picture is enlarged by a whole factor: each column repeated, each line
// repeated, so each page pixel becomes a square of scale x scale.
#include <array>
#include <cstdint>
#include <string>

#include "platform/screens/geometry.h"

namespace platform::screens {

// A 6-bit component in percent, as above.
constexpr int SixelPercent(int six_bit) {
  return (six_bit * 100 + 31) / 63;
}

class SixelEncoder {
 public:
  // Appends the whole picture (DCS ... ST) of the 320 x 240 page, enlarged
  // by `scale` (1 or more), with this palette (768 bytes of 6-bit
  // components).
  void Encode(const std::uint8_t* page, const std::uint8_t* palette, int scale, std::string& out);

 private:
  // For one band of six lines: per colour, the sixel of each page column.
  std::array<std::array<std::uint8_t, kPageWidth>, 256> masks_{};
  std::array<std::uint8_t, 256> in_band_{};
  std::array<std::uint8_t, 256> defined_{};
  std::array<int, 256> last_column_{};
  std::array<std::uint8_t, 256> used_list_{};
};

}  // namespace platform::screens
