#pragma once
// The mask that keeps the first m of 16 bytes, for the stores that merge a
// span's pixels with the bytes beyond it. Only for the vector paths.
#include <emmintrin.h>

#include <cstdint>

// Bytes 0..15 set, 16..31 clear: the 16 bytes from 16 - m on set the first
// m of 16.
alignas(32) inline constexpr std::uint8_t kFirstBytes[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Every byte of the first m (0 <= m <= 16) set, the others clear.
inline __m128i FirstBytes(std::int32_t m) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirstBytes + 16 - m));
}
