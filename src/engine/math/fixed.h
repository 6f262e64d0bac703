#pragma once
// 16.16 fixed point: a signed 32-bit raw value read as raw / 65536.
// The integer part of a value is its upper 16 bits, which is the floor.
// Sums, differences and negation wrap in 32 bits; they go through unsigned
// arithmetic so that the wrap is defined.
#include <cstdint>
#include <limits>

using Fixedpoint = std::int32_t;

inline constexpr int kFixedBits = 16;
inline constexpr Fixedpoint kFixedOne = 1 << kFixedBits;

constexpr Fixedpoint FixedFromInt(std::int16_t n) {
  return static_cast<Fixedpoint>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(n)) << 16);
}

// The upper 16 bits as a signed number: the floor of the value.
constexpr std::int16_t FixedIntPart(Fixedpoint f) {
  return static_cast<std::int16_t>(f >> 16);
}

constexpr Fixedpoint FixedAdd(Fixedpoint a, Fixedpoint b) {
  return static_cast<Fixedpoint>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
constexpr Fixedpoint FixedSub(Fixedpoint a, Fixedpoint b) {
  return static_cast<Fixedpoint>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr Fixedpoint FixedNeg(Fixedpoint a) {
  return static_cast<Fixedpoint>(0u - static_cast<std::uint32_t>(a));
}

// Bits 16..47 of the exact 64-bit product: rounds toward minus infinity,
// and a product beyond the 16.16 range wraps modulo 2^32.
constexpr Fixedpoint FixedMul(Fixedpoint M1, Fixedpoint M2) {
  const std::int64_t product = static_cast<std::int64_t>(M1) * M2;
  return static_cast<Fixedpoint>(product >> 16);
}

// DIVIDEND * 65536 / DIVISOR, truncated toward zero. A zero divisor or a
// quotient beyond 32 bits gives the largest magnitude with the quotient's
// sign; zero over zero gives 0.
constexpr Fixedpoint FixedDiv(Fixedpoint DIVIDEND, Fixedpoint DIVISOR) {
  constexpr std::int64_t kMax = std::numeric_limits<Fixedpoint>::max();
  constexpr std::int64_t kMin = std::numeric_limits<Fixedpoint>::min();
  const std::int64_t dividend = static_cast<std::int64_t>(DIVIDEND) * 65536;
  if (DIVISOR == 0) return dividend > 0 ? kMax : (dividend < 0 ? kMin : 0);
  const std::int64_t quotient = dividend / DIVISOR;  // |dividend| < 2^47: no overflow
  if (quotient > kMax) return static_cast<Fixedpoint>(kMax);
  if (quotient < kMin) return static_cast<Fixedpoint>(kMin);
  return static_cast<Fixedpoint>(quotient);
}
