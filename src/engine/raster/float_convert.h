#pragma once
// Float-to-integer conversion toward zero, range-checked: every value the
// rasteriser meets on or near the page is far inside the limit, and anything
// beyond it (or NaN) is held at the limit instead of being undefined.
#include <cstdint>

inline constexpr std::int32_t kTruncLimit = 1 << 30;

inline std::int32_t TruncToInt(float v) {
  if (!(v > -static_cast<float>(kTruncLimit))) return -kTruncLimit;
  if (v > static_cast<float>(kTruncLimit)) return kTruncLimit;
  return static_cast<std::int32_t>(v);
}

// The low 8 bits of trunc(v), as the colour tables store it.
inline std::int8_t TruncToColorByte(float v) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(TruncToInt(v)));
}
