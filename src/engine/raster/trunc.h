#pragma once
// The rasteriser's one float-to-integer conversion: toward zero, as every
// conversion here must be, and defined for every float. Values on or near
// the page are far inside the limit; anything beyond it is held there, and
// NaN goes to the low end.
#include <cstdint>

inline constexpr std::int32_t kTruncLimit = 1 << 30;

inline std::int32_t Trunc(float v) {
  constexpr float kLimit = static_cast<float>(kTruncLimit);
  // Written as two selects so that NaN fails the first and is held low.
  v = v > -kLimit ? v : -kLimit;
  v = v < kLimit ? v : kLimit;
  return static_cast<std::int32_t>(v);
}

// The low 8 bits of trunc(v): what a colour table stores and what a pixel
// receives.
inline std::uint8_t LowByte(float v) {
  return static_cast<std::uint8_t>(Trunc(v));
}
