// A span's colours without its chain of additions (SpanBytes): run by run
// on each binade's grid, in AVX2, SSE2 or scalar lanes chosen at run time.
// Table of the rasteriser's paths: raster/README.md.
#include "raster/span_colours.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/float_steps.h"
#include "raster/trunc.h"

// The wide paths make the same exact operations as the scalar one: each
// value S + k*R is an integer below 2^24 (exact as a float), times a power of
// two (exact), truncated.
#if defined(__SSE2__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_SPAN_SSE2 1
#include <immintrin.h>

#include "math/processor.h"
#endif

namespace {

// The bytes of one run, k = 0 .. n-1: the low byte of trunc((S + k*R) * unit).
using RunBytesFn = void (*)(std::uint8_t* out, std::int32_t s, std::int32_t r, float unit, int n);

void RunBytesScalar(std::uint8_t* out, std::int32_t s, std::int32_t r, float unit, int n) {
  for (int k = 0; k < n; ++k) {
    out[k] = LowByte(static_cast<float>(s) * unit);
    s += r;
  }
}

#if defined(LUMITRAX_SPAN_SSE2)

// Four lanes: the low byte of trunc(value * unit), in 32-bit lanes.
inline __m128i FourBytes(__m128i value, __m128 scale) {
  return _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(value), scale)),
                       _mm_set1_epi32(0xFF));
}

// 16 pixels at a time: four groups of four lanes, cut to their low bytes
// and packed (values of 0..255 pass both packs unchanged); the last few
// pixels one at a time.
void RunBytesSse2(std::uint8_t* out, std::int32_t s, std::int32_t r, float unit, int n) {
  const __m128 scale = _mm_set1_ps(unit);
  const __m128i four = _mm_set1_epi32(4 * r);
  // 16 * r stays below 2^28: a run's step is under 2^23 units.
  __m128i v = _mm_add_epi32(_mm_set1_epi32(s), _mm_set_epi32(3 * r, 2 * r, r, 0));
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m128i v1 = _mm_add_epi32(v, four);
    const __m128i v2 = _mm_add_epi32(v1, four);
    const __m128i v3 = _mm_add_epi32(v2, four);
    const __m128i packed =
        _mm_packus_epi16(_mm_packs_epi32(FourBytes(v, scale), FourBytes(v1, scale)),
                         _mm_packs_epi32(FourBytes(v2, scale), FourBytes(v3, scale)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
    v = _mm_add_epi32(v3, four);
  }
  RunBytesScalar(out + k, s + k * r, r, unit, n - k);
}

// Eight lanes: the low byte of trunc(value * unit), in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i EightBytes(__m256i value, __m256 scale) {
  return _mm256_and_si256(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(value), scale)),
                          _mm256_set1_epi32(0xFF));
}

// 32 pixels at a time in eight-lane registers, chosen at run time; the rest
// as in the four-lane path.
__attribute__((target("avx2"))) void RunBytesAvx2(std::uint8_t* out, std::int32_t s, std::int32_t r,
                                                  float unit, int n) {
  const __m256 scale = _mm256_set1_ps(unit);
  const __m256i eight = _mm256_set1_epi32(8 * r);
  __m256i v = _mm256_add_epi32(
      _mm256_set1_epi32(s),
      _mm256_mullo_epi32(_mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0), _mm256_set1_epi32(r)));
  int k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i v1 = _mm256_add_epi32(v, eight);
    const __m256i v2 = _mm256_add_epi32(v1, eight);
    const __m256i v3 = _mm256_add_epi32(v2, eight);
    // The packs work within 128-bit halves; one permute puts the 32 bytes
    // back in pixel order.
    const __m256i packed =
        _mm256_packus_epi16(_mm256_packs_epi32(EightBytes(v, scale), EightBytes(v1, scale)),
                            _mm256_packs_epi32(EightBytes(v2, scale), EightBytes(v3, scale)));
    const __m256i ordered =
        _mm256_permutevar8x32_epi32(packed, _mm256_set_epi32(7, 3, 6, 2, 5, 1, 4, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), ordered);
    v = _mm256_add_epi32(v3, eight);
  }
  // Clean upper halves before the four-lane code, which would otherwise pay
  // for the switch between the two instruction encodings.
  _mm256_zeroupper();
  RunBytesSse2(out + k, s + k * r, r, unit, n - k);
}

RunBytesFn ChooseRunBytes() {
  return ProcessorHasAvx2() ? RunBytesAvx2 : RunBytesSse2;
}
const RunBytesFn run_bytes = ChooseRunBytes();

#else

constexpr RunBytesFn run_bytes = RunBytesScalar;

#endif

// A run this short is cheaper one pixel at a time, and a span this short
// cheaper as the chain of additions itself.
constexpr int kWideFrom = 8;
constexpr int kChainBelow = 16;

// Runs below 2^30 truncate without reaching the limit: the wide paths need
// no clamp there, and a run never leaves its binade.
constexpr float kPlainLimit = static_cast<float>(kTruncLimit);

}  // namespace

float SpanBytes(std::uint8_t* out, float c, float step, int n) {
  if (n < kChainBelow) {
    for (int k = 0; k < n; ++k) {
      out[k] = LowByte(c);
      c = c + step;
    }
    return c;
  }
  if (step == 0.0f) {
    // One addition settles it (-0 + 0 gives +0), and it never changes the
    // byte.
    std::memset(out, LowByte(c), static_cast<std::size_t>(n));
    return c + step;
  }
  int k = 0;
  while (k < n) {
    const FloatRun run = PlanRun(c, step, n - k);
    if (run.steps == 0 || !(std::fabs(c) < kPlainLimit)) {
      out[k++] = LowByte(c);
      c = c + step;
      continue;
    }
    const int take = static_cast<int>(run.steps);
    if (take >= kWideFrom) {
      run_bytes(out + k, run.s, run.r, run.unit, take);
    } else {
      RunBytesScalar(out + k, run.s, run.r, run.unit, take);
    }
    k += take;
    c = RunValue(run, take);
  }
  return c;
}

const char* SpanLanes() {
#if defined(LUMITRAX_SPAN_SSE2)
  return run_bytes == RunBytesAvx2 ? "avx2" : "sse2";
#else
  return "scalar";
#endif
}
