// FixedDiv in the projection's vector lanes against FixedDiv, lane for lane:
// exact multiples and their neighbours, quotients at the edge of 32 bits,
// zero and tiny divisors, the extremes, and wide random pairs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "geometry/turn_lanes.h"

namespace {

struct Pair {
  Fixedpoint dividend, divisor;
};

// SplitMix64: the same numbers from every compiler and library.
std::uint64_t NextRandom(std::uint64_t& state) {
  std::uint64_t r = (state += 0x9E3779B97F4A7C15ull);
  r = (r ^ (r >> 30)) * 0xBF58476D1CE4E5B9ull;
  r = (r ^ (r >> 27)) * 0x94D049BB133111EBull;
  return r ^ (r >> 31);
}

std::vector<Pair> Families() {
  std::vector<Pair> pairs;
  const Fixedpoint divisors[] = {
      1,         -1,       2,         3,         65536,         -65536,     196608,
      -67108864, 67108864, INT32_MAX, INT32_MIN, INT32_MIN + 1, 0x7FFF0000, -1000 * 65536 - 12345};
  for (const Fixedpoint z : divisors) {
    // Dividends whose quotient is a whole number, and one unit either side:
    // the truncation's edge from both sides, either sign.
    for (const std::int64_t q : {0LL, 1LL, 2LL, 7LL, 127LL, 32767LL, 1LL << 20, (1LL << 31) - 1}) {
      for (const std::int64_t sign : {1LL, -1LL}) {
        const std::int64_t n = sign * q * z;  // the dividend times 65536
        for (const std::int64_t step : {-1LL, 0LL, 1LL}) {
          const std::int64_t p = (n >> 16) + step;
          if (p >= INT32_MIN && p <= INT32_MAX) pairs.push_back({static_cast<Fixedpoint>(p), z});
        }
      }
    }
    for (const Fixedpoint p : {0, 1, -1, INT32_MAX, INT32_MIN, 32768, -32768})
      pairs.push_back({p, z});
  }
  // Zero divisors.
  for (const Fixedpoint p : {0, 1, -1, 5, -5, INT32_MAX, INT32_MIN}) pairs.push_back({p, 0});
  // Quotients near 32768.0, where the 16.16 result reaches 2^31: the last
  // that fits and the first that saturates, either sign.
  for (const Fixedpoint z : {1, -1, 2, 3, 7, 1000, 65535, -65535}) {
    for (int d = -3; d <= 3; ++d) {
      pairs.push_back({32768 * z + d, z});
      pairs.push_back({-(32768 * z + d), z});
    }
  }
  std::uint64_t state = 20261222;
  for (int i = 0; i < 2'000'000; ++i) {
    const std::uint64_t r = NextRandom(state);
    // Depths like an object's (about -1024.0) and any 32 bits.
    const auto z = static_cast<Fixedpoint>(
        i % 2 ? -static_cast<std::int64_t>((r >> 40) % (2048LL * 65536)) - 65536
              : static_cast<std::int32_t>(static_cast<std::uint32_t>(r >> 32)));
    const auto p = static_cast<Fixedpoint>(static_cast<std::uint32_t>(r));
    pairs.push_back({p, z});
    pairs.push_back({static_cast<Fixedpoint>(p >> (r % 31)), z});
  }
  return pairs;
}

TEST(FixedDivLanesTest, EveryLaneEqualsFixedDiv) {
  if (!TurnLanesInUse()) GTEST_SKIP() << "no vector lanes on this processor";
  const std::vector<Pair> pairs = Families();
  for (std::size_t i = 0; i + kTurnLanes <= pairs.size(); i += kTurnLanes) {
    Fixedpoint dividend[kTurnLanes], divisor[kTurnLanes], quotient[kTurnLanes];
    for (int k = 0; k < kTurnLanes; ++k) {
      dividend[k] = pairs[i + k].dividend;
      divisor[k] = pairs[i + k].divisor;
    }
    FixedDivEight(dividend, divisor, quotient);
    for (int k = 0; k < kTurnLanes; ++k) {
      ASSERT_EQ(quotient[k], FixedDiv(dividend[k], divisor[k]))
          << "FixedDiv(" << dividend[k] << ", " << divisor[k] << ")";
    }
  }
}

}  // namespace
