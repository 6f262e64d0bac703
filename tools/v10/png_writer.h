#pragma once
// Indexed-colour PNG of one page: 320 x 240 (times a whole scale factor),
// the 256-entry palette with each 6-bit component c written as 8 bits,
// (c << 2) | (c >> 4).
#include <cstdint>

#include "byte_sink.h"

namespace v10 {

// 6-bit palette component to 8 bits: 0 -> 0, 63 -> 255.
constexpr std::uint8_t Expand6To8(std::uint8_t c) {
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

// page: width * height indices, row by row; palette: 768 bytes of 0..63.
bool WritePng(const std::uint8_t* page, int width, int height, const std::uint8_t* palette,
              int scale, const ByteSink& sink);

}  // namespace v10
