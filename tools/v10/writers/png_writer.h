#pragma once
// Indexed-colour PNG of one page, times a whole scale factor, with the
// 256-entry palette widened to 8 bits (palette_rgb.h).
#include <cstdint>

#include "plumbing/byte_sink.h"

namespace v10 {

// page: width * height indices, row by row; palette: 768 bytes of 0..63.
bool WritePng(const std::uint8_t* page, int width, int height, const std::uint8_t* palette,
              int scale, const ByteSink& sink);

}  // namespace v10
