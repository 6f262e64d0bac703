#include "geometry/turn_lanes.h"

#include <cstring>

#include "object/object.h"

#if defined(__x86_64__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_TURN_AVX2 1
#include <immintrin.h>
#endif

namespace {

const std::uint8_t* VertexField(int index, std::size_t field) {
  return reinterpret_cast<const std::uint8_t*>(&Object.Vertex[index]) + field;
}

using TurnEightFn = void (*)(const TurnAngles&, int, std::size_t, TurnedEight&);

#if defined(LUMITRAX_TURN_AVX2)

// FixedMul of eight 32-bit lanes by one value in every lane: the exact
// signed 64-bit products of the even lanes and of the odd lanes (moved
// down; the value sits in both halves of every 64 bits), and of each
// product bits 16..47, which an arithmetic and a logical shift leave alike,
// put back in the lane it came from.
__attribute__((target("avx2"))) inline __m256i FixedMulLanes(__m256i m1, __m256i same) {
  const __m256i even = _mm256_mul_epi32(m1, same);
  const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(m1, 32), same);
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 16), _mm256_slli_epi64(odd, 16), 0xAA);
}

__attribute__((target("avx2"))) void TurnEightAvx2(const TurnAngles& a, int first,
                                                   std::size_t field, TurnedEight& out) {
  // Byte offsets of the eight records from the first.
  constexpr int kStride = static_cast<int>(sizeof(VertexTYPE));
  const __m256i offsets = _mm256_setr_epi32(0, kStride, 2 * kStride, 3 * kStride, 4 * kStride,
                                            5 * kStride, 6 * kStride, 7 * kStride);
  const auto* base = reinterpret_cast<const int*>(VertexField(first, field));
  const __m256i x = _mm256_i32gather_epi32(base, offsets, 1);
  const __m256i y = _mm256_i32gather_epi32(base + 1, offsets, 1);
  const __m256i z = _mm256_i32gather_epi32(base + 2, offsets, 1);
  const __m256i sinx = _mm256_set1_epi32(a.sinx), cosx = _mm256_set1_epi32(a.cosx);
  const __m256i siny = _mm256_set1_epi32(a.siny), cosy = _mm256_set1_epi32(a.cosy);
  const __m256i sinz = _mm256_set1_epi32(a.sinz), cosz = _mm256_set1_epi32(a.cosz);
  // The steps of Turn: x into z and y crosswise, then about y, then about z.
  const __m256i wz1 = _mm256_sub_epi32(FixedMulLanes(y, cosx), FixedMulLanes(z, sinx));
  const __m256i wy1 = _mm256_add_epi32(FixedMulLanes(y, sinx), FixedMulLanes(z, cosx));
  const __m256i wx2 = _mm256_sub_epi32(FixedMulLanes(x, cosy), FixedMulLanes(wz1, siny));
  const __m256i wz2 = _mm256_add_epi32(FixedMulLanes(x, siny), FixedMulLanes(wz1, cosy));
  const __m256i wx3 = _mm256_sub_epi32(FixedMulLanes(wx2, cosz), FixedMulLanes(wy1, sinz));
  const __m256i wy3 = _mm256_add_epi32(FixedMulLanes(wx2, sinz), FixedMulLanes(wy1, cosz));
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.x), wx3);
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.y), wy3);
  _mm256_store_si256(reinterpret_cast<__m256i*>(out.z), wz2);
  // The scalar code that follows in the caller pays no switch penalty.
  _mm256_zeroupper();
}

TurnEightFn ChooseTurnEight() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? TurnEightAvx2 : TurnEightVerticesOneByOne;
}
const TurnEightFn turn_eight = ChooseTurnEight();

#else

constexpr TurnEightFn turn_eight = TurnEightVerticesOneByOne;

#endif

}  // namespace

void TurnEightVerticesOneByOne(const TurnAngles& a, int first, std::size_t field,
                               TurnedEight& out) {
  for (int k = 0; k < kTurnLanes; ++k) {
    Fixedpoint v[3];
    std::memcpy(v, VertexField(first + k, field), sizeof v);
    Turn(a, v[0], v[1], v[2], out.x[k], out.y[k], out.z[k]);
  }
}

void TurnEightVertices(const TurnAngles& a, int first, std::size_t field, TurnedEight& out) {
  turn_eight(a, first, field, out);
}

bool TurnLanesInUse() {
  return turn_eight != TurnEightVerticesOneByOne;
}
