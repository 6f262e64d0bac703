#pragma once
// The rasteriser's one float-to-integer conversion: toward zero, as every
// conversion here must be, and defined for every float. Values on or near
// the page are far inside the limit; anything beyond it is held there, and
// NaN goes to the low end.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::int32_t kTruncLimit = 1 << 30;

inline std::int32_t Trunc(float v) {
  constexpr float kLimit = static_cast<float>(kTruncLimit);
#if defined(__SSE2__)
  // Without branches: maxss gives its second operand when the first is NaN.
  const __m128 low = _mm_max_ss(_mm_set_ss(v), _mm_set_ss(-kLimit));
  return _mm_cvttss_si32(_mm_min_ss(low, _mm_set_ss(kLimit)));
#else
  if (!(v > -kLimit)) return -kTruncLimit;
  if (v > kLimit) return kTruncLimit;
  return static_cast<std::int32_t>(v);
#endif
}

// Trunc for a value known to lie strictly within the limit, where the clamp
// changes nothing: the walk of a triangle wholly on the page, whose x and
// colours stay within a few units of its corners.
inline std::int32_t TruncInRange(float v) {
  return static_cast<std::int32_t>(v);
}

// The low 8 bits of trunc(v): what a colour table stores and what a pixel
// receives.
inline std::uint8_t LowByte(float v) {
  return static_cast<std::uint8_t>(Trunc(v));
}
