#pragma once
// Repeated float addition, v = v + step rounded at every step, as the edge
// and span walks do it: the value after k steps without the k additions.
//
// Inside one binade (|v| in [2^e, 2^(e+1))) the floats are the integer
// multiples S of the unit u = 2^(e-23), with 2^23 <= |S| < 2^24, and step is
// f = step / u units (exactly; both are binary). Rounding v + step to the
// nearest float is rounding S + f to the nearest integer, which is S + R
// with R = round(f) as long as the sum stays inside the binade (beyond it
// the unit changes) and f is not half-way between two integers (a tie, where
// the even neighbour wins). A tie from an even S goes to the even one of the
// two neighbours, S + R with R the even one of floor(f) and floor(f) + 1,
// again and again. So the values run as integers, S + k*R, for as long as
// they stay strictly inside the binade; a value at the binade's edge, a tie
// from an odd S, a step too large for the binade and values too small for
// this (below 2^-103) take one ordinary float addition instead.
#include <bit>
#include <cmath>
#include <cstdint>

// A stretch of steps that stay in one binade.
struct FloatRun {
  std::int32_t s = 0;      // the current value, in units
  std::int32_t r = 0;      // units added by every step
  float unit = 0.0f;       // 2^(e-23)
  std::int64_t steps = 0;  // steps that keep to S + k*R; 0: take an ordinary addition
};

// The run that v starts, for this step, of at most `wanted` steps (which
// spares a division when the run outlasts them).
inline FloatRun PlanRun(float v, float step, std::int64_t wanted) {
  FloatRun run;
  const std::uint32_t vb = std::bit_cast<std::uint32_t>(v);
  const int ve = static_cast<int>((vb >> 23) & 0xFF);
  // The unit must be a normal float (2^-126 and up), and v finite.
  if (ve < 24 || ve == 255) return run;
  const std::int64_t magnitude = (vb & 0x7FFFFF) | 0x800000;
  const bool negative = (vb >> 31) != 0;

  const std::uint32_t sb = std::bit_cast<std::uint32_t>(step);
  int se = static_cast<int>((sb >> 23) & 0xFF);
  if (se == 255) return run;
  std::uint32_t mantissa = sb & 0x7FFFFF;
  if (se != 0) {
    mantissa |= 0x800000;
  } else {
    se = 1;  // subnormal: the same scale as the smallest binade
  }
  // step = mantissa * 2^(se - 150) and u = 2^(ve - 150): f = mantissa / 2^d.
  const int d = ve - se;
  std::int64_t r = 0;
  if (mantissa != 0) {
    // d <= 0 means a step of at least 2^23 units: out of the binade at once.
    if (d <= 0) return run;
    if (d < 26) {
      const std::uint32_t half = 1u << (d - 1);
      const std::uint32_t rest = mantissa & ((1u << d) - 1);
      r = mantissa >> d;
      if (rest == half) {
        // A tie: from an odd S the sum goes either way, so step plainly; from
        // an even S it goes to the even neighbour.
        if ((magnitude & 1) != 0) return run;
        if ((r & 1) != 0) ++r;
      } else if (rest > half) {
        ++r;
      }
    }
    // d >= 26: f < 2^24 / 2^26, under half a unit, so R = 0 and no tie.
    if ((sb >> 31) != 0) r = -r;
  }

  // Both the start and every value reached stay strictly inside the binade:
  // 2^23 + 1 <= |S + k*R| <= 2^24 - 1, so that the exact sum, within half a
  // unit of S + k*R, lies inside it too and rounds on its grid.
  constexpr std::int64_t kLow = (1 << 23) + 1, kHigh = (1 << 24) - 1;
  if (magnitude < kLow) return run;
  const std::int64_t growth = negative ? -r : r;  // change of |S| per step
  // wanted < 2^32 and |growth| < 2^23: the products stay in 64 bits.
  // The room left in the binade and the growth are both below 2^24, so the
  // division is a 32-bit one.
  const auto steps_within = [](std::int64_t room, std::int64_t per_step) {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(room) /
                                     static_cast<std::uint32_t>(per_step));
  };
  if (growth > 0) {
    run.steps =
        magnitude + wanted * growth <= kHigh ? wanted : steps_within(kHigh - magnitude, growth);
  } else if (growth < 0) {
    run.steps =
        magnitude + wanted * growth >= kLow ? wanted : steps_within(magnitude - kLow, -growth);
  } else {
    run.steps = wanted;
  }
  run.s = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  run.r = static_cast<std::int32_t>(r);
  run.unit = std::bit_cast<float>(static_cast<std::uint32_t>(ve - 23) << 23);
  return run;
}

// The value of the run after k of its steps (k <= run.steps): exact, since
// |S + k*R| < 2^24 and the unit is a power of two.
inline float RunValue(const FloatRun& run, std::int64_t k) {
  return static_cast<float>(run.s + k * run.r) * run.unit;
}

// v after k steps of v = v + step (0 <= k < 2^32).
inline float FloatAfterSteps(float v, float step, std::int64_t k) {
  // A step of zero, or a value that is not finite, is settled after one
  // addition (-0 + 0 gives +0; infinity and NaN stay).
  if (step == 0.0f || !std::isfinite(v) || !std::isfinite(step)) return k > 0 ? v + step : v;
  // A few steps are cheaper taken one by one.
  for (; k > 0 && k < 16; --k) v = v + step;
  while (k > 0) {
    const FloatRun run = PlanRun(v, step, k);
    if (run.steps == 0) {
      v = v + step;
      --k;
      continue;
    }
    v = RunValue(run, run.steps);
    k -= run.steps;
  }
  return v;
}
