/*
 * Turns eight vertex records at once and, in the same pass, can project their positions or shade
 * their normals. The general entry points forward to one implementation per build or processor:
 * AVX2 code, WebAssembly lanes, or a loop over the functions that handle one vertex. Those
 * one-vertex functions also serve callers for the vertices left after the last full group, so
 * every route has to agree bit for bit. Records are only read here; results go into the caller's
 * lane arrays, and the screen box carries its extremes from one call to the next.
 */
#include "geometry/turn_lanes.h"

#include <algorithm>
#include <cstring>

#include "object/object.h"

#if defined(__x86_64__) && !defined(LUMITRAX_SCALAR_RASTER)
// Defining LUMITRAX_SCALAR_RASTER switches both lane routes off, whatever the target.
#define LUMITRAX_TURN_AVX2 1
#include <immintrin.h>

#include "math/processor.h"
#elif defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)
#define LUMITRAX_TURN_WASM 1
#include "geometry/turn_lanes_wasm.h"
#endif

namespace {

// Taking the field as a byte offset lets the same turning code read positions (Vox) or normals
// (Nox).
const std::uint8_t* VertexField(int index, std::size_t field) {
  return reinterpret_cast<const std::uint8_t*>(&Object.Vertex[index]) + field;
}

using TurnEightFn = void (*)(const TurnAngles&, int, std::size_t, TurnedEight&);
using TurnAndProjectEightFn = void (*)(const TurnAngles&, int, Fixedpoint, Fixedpoint, Fixedpoint,
                                       ProjectedEight&, ScreenBoxLanes&);
using TurnAndShadeEightFn = void (*)(const TurnAngles&, int, Fixedpoint, Fixedpoint, Fixedpoint,
                                     ShadedEight&);
using FixedDivEightFn = void (*)(const Fixedpoint (&)[kTurnLanes], const Fixedpoint (&)[kTurnLanes],
                                 Fixedpoint (&)[kTurnLanes]);

// The WebAssembly branch never refers to this function, hence the attribute.
[[maybe_unused]] void FixedDivEightOneByOne(const Fixedpoint (&dividend)[kTurnLanes],
                                            const Fixedpoint (&divisor)[kTurnLanes],
                                            Fixedpoint (&quotient)[kTurnLanes]) {
  for (int k = 0; k < kTurnLanes; ++k) quotient[k] = FixedDiv(dividend[k], divisor[k]);
}

#if defined(LUMITRAX_TURN_AVX2)

// FixedMul of eight 32-bit lanes by one value in every lane: the exact
// signed 64-bit products of the even lanes and of the odd lanes (moved
// down; the value sits in both halves of every 64 bits), and of each
// product bits 16..47, which an arithmetic and a logical shift leave alike,
// put back in the lane it came from.
__attribute__((target("avx2"))) inline __m256i FixedMulLanes(__m256i m1, __m256i same) {
  const __m256i even = _mm256_mul_epi32(m1, same);
  const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(m1, 32), same);
  // Bits 16..47 of an even product move down into the low half of its 64 bits, those of an odd
  // product up into the high half; the mask 0xAA then takes the odd lanes from the second operand.
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 16), _mm256_slli_epi64(odd, 16), 0xAA);
}

// TurnLanes reads 16 bytes from each field it turns; they stay in the record.
static_assert(offsetof(VertexTYPE, Vox) + 16 <= sizeof(VertexTYPE));
static_assert(offsetof(VertexTYPE, Nox) + 16 <= sizeof(VertexTYPE));

// Lane k of each register belongs to record first + k.
struct Lanes3 {
  __m256i x, y, z;
};

// The three components of eight records, `field` bytes into each, turned.
__attribute__((target("avx2"))) inline Lanes3 TurnLanes(const TurnAngles& a, int first,
                                                        std::size_t field) {
  // The three fields and the one after them from each record, 16 bytes
  // (within the record), records k and k + 4 in one register; then four
  // by four transposed, so that x, y and z each fill a register in the
  // order of the records. Eight loads and a few shuffles cost less than
  // three gathers.
  const auto record = [&](int k) {
    // An unaligned load, because a field inside a record need not sit on a 16-byte boundary.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(VertexField(first + k, field)));
  };
  // The unpack instructions below work inside each 128-bit half, so pairing record k with k + 4 is
  // what brings the lanes out in the order 0..7.
  const __m256i r04 = _mm256_inserti128_si256(_mm256_castsi128_si256(record(0)), record(4), 1);
  const __m256i r15 = _mm256_inserti128_si256(_mm256_castsi128_si256(record(1)), record(5), 1);
  const __m256i r26 = _mm256_inserti128_si256(_mm256_castsi128_si256(record(2)), record(6), 1);
  const __m256i r37 = _mm256_inserti128_si256(_mm256_castsi128_si256(record(3)), record(7), 1);
  // r04 holds x0 y0 z0 and a spare, then x4 y4 z4 and a spare. Interleaved with r15 it gives x0 x1
  // y0 y1 | x4 x5 y4 y5, and joining that with the same from records 2, 3, 6 and 7 gives x0 x1 x2
  // x3 | x4 x5 x6 x7.
  const __m256i xy01 = _mm256_unpacklo_epi32(r04, r15), xy23 = _mm256_unpacklo_epi32(r26, r37);
  const __m256i zw01 = _mm256_unpackhi_epi32(r04, r15), zw23 = _mm256_unpackhi_epi32(r26, r37);
  const __m256i x = _mm256_unpacklo_epi64(xy01, xy23);
  const __m256i y = _mm256_unpackhi_epi64(xy01, xy23);
  // The upper halves of zw01 and zw23 hold the field after z, which is not used.
  const __m256i z = _mm256_unpacklo_epi64(zw01, zw23);
  const __m256i sinx = _mm256_set1_epi32(a.sinx), cosx = _mm256_set1_epi32(a.cosx);
  const __m256i siny = _mm256_set1_epi32(a.siny), cosy = _mm256_set1_epi32(a.cosy);
  const __m256i sinz = _mm256_set1_epi32(a.sinz), cosz = _mm256_set1_epi32(a.cosz);
  // The steps of Turn: x into z and y crosswise, then about y, then about z.
  const __m256i wz1 = _mm256_sub_epi32(FixedMulLanes(y, cosx), FixedMulLanes(z, sinx));
  const __m256i wy1 = _mm256_add_epi32(FixedMulLanes(y, sinx), FixedMulLanes(z, cosx));
  // Each step writes to new names, so unlike in Turn no old value has to be saved before it is
  // overwritten. The additions and subtractions wrap modulo 2^32.
  const __m256i wx2 = _mm256_sub_epi32(FixedMulLanes(x, cosy), FixedMulLanes(wz1, siny));
  const __m256i wz2 = _mm256_add_epi32(FixedMulLanes(x, siny), FixedMulLanes(wz1, cosy));
  const __m256i wx3 = _mm256_sub_epi32(FixedMulLanes(wx2, cosz), FixedMulLanes(wy1, sinz));
  const __m256i wy3 = _mm256_add_epi32(FixedMulLanes(wx2, sinz), FixedMulLanes(wy1, cosz));
  // The turn about z does not touch the third component, so the result of the y step is returned
  // for it.
  return {wx3, wy3, wz2};
}

// The aligned store faults on an address that is not a multiple of 32, so the arrays in the lane
// structures must keep that alignment.
__attribute__((target("avx2"))) inline void Store(Fixedpoint* to, __m256i lanes) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(to), lanes);
}

__attribute__((target("avx2"))) void TurnEightAvx2(const TurnAngles& a, int first,
                                                   std::size_t field, TurnedEight& out) {
  const Lanes3 w = TurnLanes(a, first, field);
  Store(out.x, w.x);
  Store(out.y, w.y);
  Store(out.z, w.z);
  // The scalar code that follows in the caller pays no switch penalty.
  _mm256_zeroupper();
}

// Four FixedDiv quotients: one double division, truncated toward zero,
// held within 32 bits (see the header for why that is exact).
__attribute__((target("avx2"))) inline __m128i FixedDivFour(__m128i dividend, __m128i divisor) {
  // A 32-bit integer times 65536 fits a double's 53-bit significand, so the scaled dividend is
  // exact.
  const __m256d a = _mm256_mul_pd(_mm256_cvtepi32_pd(dividend), _mm256_set1_pd(65536.0));
  const __m256d b = _mm256_cvtepi32_pd(divisor);
  __m256d q = _mm256_round_pd(_mm256_div_pd(a, b), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  // Held in range before the conversion, which would turn any larger quotient into -2147483648. A
  // zero divisor needs no test of its own: 1.0 over 0 is plus infinity and ends as 2147483647,
  // -1.0 over 0 ends as -2147483648.
  q = _mm256_min_pd(q, _mm256_set1_pd(2147483647.0));
  q = _mm256_max_pd(q, _mm256_set1_pd(-2147483648.0));
  // 0 / 0 is not a number; FixedDiv gives 0 for it, as for any 0 / b.
  q = _mm256_andnot_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_EQ_OQ), q);
  // The values are whole and in range by now, so only their type changes.
  return _mm256_cvttpd_epi32(q);
}

// A register holds four doubles, so the two halves are divided separately and rejoined with lanes
// 0..3 at the bottom.
__attribute__((target("avx2"))) inline __m256i FixedDivLanes(__m256i dividend, __m256i divisor) {
  const __m128i low =
      FixedDivFour(_mm256_castsi256_si128(dividend), _mm256_castsi256_si128(divisor));
  const __m128i high =
      FixedDivFour(_mm256_extracti128_si256(dividend, 1), _mm256_extracti128_si256(divisor, 1));
  return _mm256_set_m128i(high, low);
}

// ScreenPosition in the lanes: the 16.16 quotient scaled by 256 (a shift
// that wraps as the 32-bit product does), floored to its upper 16 bits, the
// centre added and the sum wrapped to 16 bits.
__attribute__((target("avx2"))) inline __m256i ScreenLanes(__m256i over_z, std::int16_t centre) {
  // A quotient of -4096 (-0.0625) becomes -1048576 after the left shift and -16 after the right
  // one; a centre of 160 then gives 144.
  const __m256i scaled = _mm256_srai_epi32(_mm256_slli_epi32(over_z, 8), 16);
  const __m256i sum = _mm256_add_epi32(scaled, _mm256_set1_epi32(centre));
  // Shifting up and back down copies bit 15 into the upper half, so 40000 becomes -25536, as a
  // conversion to a signed 16-bit value would make it.
  return _mm256_srai_epi32(_mm256_slli_epi32(sum, 16), 16);
}

// Needs the same 32-byte alignment as Store.
__attribute__((target("avx2"))) inline __m256i Load(const std::int32_t* from) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(from));
}

__attribute__((target("avx2"))) void TurnAndProjectEightAvx2(const TurnAngles& a, int first,
                                                             Fixedpoint Ox, Fixedpoint Oy,
                                                             Fixedpoint Oz, ProjectedEight& out,
                                                             ScreenBoxLanes& box) {
  const Lanes3 w = TurnLanes(a, first, offsetof(VertexTYPE, Vox));
  // Only depth and the quotients see the object's position; the turned coordinates are stored
  // without it.
  const __m256i Z = _mm256_add_epi32(w.z, _mm256_set1_epi32(Oz));
  Store(out.turned.x, w.x);
  Store(out.turned.y, w.y);
  Store(out.turned.z, w.z);
  Store(out.depth, Z);
  // A Z of 0 in one lane gives that lane the largest magnitude and leaves the other seven alone.
  const __m256i x_over_z = FixedDivLanes(_mm256_add_epi32(w.x, _mm256_set1_epi32(Ox)), Z);
  const __m256i y_over_z = FixedDivLanes(_mm256_add_epi32(w.y, _mm256_set1_epi32(Oy)), Z);
  Store(out.x_over_z, x_over_z);
  Store(out.y_over_z, y_over_z);
  const __m256i sx = ScreenLanes(x_over_z, kScreenCentreX);
  const __m256i sy = ScreenLanes(y_over_z, kScreenCentreY);
  Store(out.screen_x, sx);
  Store(out.screen_y, sy);
  // The arithmetic shift floors, so a depth of -1023.5 is stored as -1024.
  Store(out.screen_z, _mm256_srai_epi32(Z, 16));
  // Each lane keeps its own extremes across calls. The caller must fill the box before the first
  // group and reduce the eight lanes to one value per side after the last.
  Store(box.left, _mm256_min_epi32(Load(box.left), sx));
  Store(box.right, _mm256_max_epi32(Load(box.right), sx));
  Store(box.top, _mm256_min_epi32(Load(box.top), sy));
  Store(box.bottom, _mm256_max_epi32(Load(box.bottom), sy));
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void TurnAndShadeEightAvx2(const TurnAngles& a, int first,
                                                           Fixedpoint lx, Fixedpoint ly,
                                                           Fixedpoint lz, ShadedEight& out) {
  const Lanes3 w = TurnLanes(a, first, offsetof(VertexTYPE, Nox));
  const __m256i zero = _mm256_setzero_si256();
  // The normals are negated before the products, not the products after: each product is rounded
  // down, so -1 times 32768 gives -1, while negating the result for 1 times 32768 gives 0.
  const __m256i nx = _mm256_sub_epi32(zero, w.x);
  const __m256i ny = _mm256_sub_epi32(zero, w.y);
  const __m256i nz = _mm256_sub_epi32(zero, w.z);
  Store(out.normal.x, nx);
  Store(out.normal.y, ny);
  Store(out.normal.z, nz);
  const __m256i dot = _mm256_add_epi32(_mm256_add_epi32(FixedMulLanes(nx, _mm256_set1_epi32(lx)),
                                                        FixedMulLanes(ny, _mm256_set1_epi32(ly))),
                                       FixedMulLanes(nz, _mm256_set1_epi32(lz)));
  Store(out.dot, dot);
  // FixedMul by 40.0 is the low 32 bits of dot * 40; then its upper half.
  const __m256i forty = _mm256_srai_epi32(_mm256_mullo_epi32(dot, _mm256_set1_epi32(40)), 16);
  // A dot product of 32768 (0.5) times 40 is 1310720, whose upper half is 20, so the shade is 76.
  const __m256i shade = _mm256_add_epi32(forty, _mm256_set1_epi32(56));
  // Cuts the shade to a signed 16-bit value but keeps it in a 32-bit lane.
  Store(out.shade, _mm256_srai_epi32(_mm256_slli_epi32(shade, 16), 16));
  _mm256_zeroupper();
}

__attribute__((target("avx2"))) void FixedDivEightAvx2(const Fixedpoint (&dividend)[kTurnLanes],
                                                       const Fixedpoint (&divisor)[kTurnLanes],
                                                       Fixedpoint (&quotient)[kTurnLanes]) {
  // Unaligned loads and an unaligned store, because the parameters are plain arrays that promise
  // no 32-byte alignment.
  const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dividend));
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(divisor));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(quotient), FixedDivLanes(n, d));
  _mm256_zeroupper();
}

// These constants are initialised from top to bottom, so has_lanes must stay above the pointers
// that read it. An initialiser in another source file could run earlier and find the pointers
// still null, so the entry points should first be called once start-up is over.
const bool has_lanes = ProcessorHasAvx2();
const TurnEightFn turn_eight = has_lanes ? TurnEightAvx2 : TurnEightVerticesOneByOne;
const TurnAndProjectEightFn turn_and_project_eight =
    has_lanes ? TurnAndProjectEightAvx2 : TurnAndProjectEightVerticesOneByOne;
const TurnAndShadeEightFn turn_and_shade_eight =
    has_lanes ? TurnAndShadeEightAvx2 : TurnAndShadeEightNormalsOneByOne;
const FixedDivEightFn fixed_div_eight = has_lanes ? FixedDivEightAvx2 : FixedDivEightOneByOne;

#elif defined(LUMITRAX_TURN_WASM)

// The page's build has WebAssembly's lanes wherever it runs.
constexpr bool has_lanes = true;
// The choice is fixed at compile time, so no processor check takes place in this build.
constexpr TurnEightFn turn_eight = TurnEightInWasmLanes;
constexpr TurnAndProjectEightFn turn_and_project_eight = TurnAndProjectEightInWasmLanes;
constexpr TurnAndShadeEightFn turn_and_shade_eight = TurnAndShadeEightInWasmLanes;
constexpr FixedDivEightFn fixed_div_eight = FixedDivEightInWasmLanes;

#else

// The route for other targets, and for any target when the lanes are switched off.
constexpr bool has_lanes = false;
constexpr TurnEightFn turn_eight = TurnEightVerticesOneByOne;
constexpr TurnAndProjectEightFn turn_and_project_eight = TurnAndProjectEightVerticesOneByOne;
constexpr TurnAndShadeEightFn turn_and_shade_eight = TurnAndShadeEightNormalsOneByOne;
constexpr FixedDivEightFn fixed_div_eight = FixedDivEightOneByOne;

#endif

}  // namespace

void TurnEightVerticesOneByOne(const TurnAngles& a, int first, std::size_t field,
                               TurnedEight& out) {
  for (int k = 0; k < kTurnLanes; ++k) {
    Fixedpoint v[3];
    // Copies three adjacent components, so the fields must lie in the order x, y, z with nothing
    // between them. Copying bytes avoids reading the record through a pointer of another type.
    std::memcpy(v, VertexField(first + k, field), sizeof v);
    Turn(a, v[0], v[1], v[2], out.x[k], out.y[k], out.z[k]);
  }
}

// Eight records from `first` on must exist; callers stop at the last full group and treat the rest
// one by one.
void TurnEightVertices(const TurnAngles& a, int first, std::size_t field, TurnedEight& out) {
  turn_eight(a, first, field, out);
}

// The vertex number and the lane are separate arguments, so a leftover vertex can go into any lane
// 0..7. Both quotients use the moved depth Z, while out.turned stays relative to the object's
// centre.
void ProjectVertexIntoLane(const TurnAngles& a, int vertex, Fixedpoint Ox, Fixedpoint Oy,
                           Fixedpoint Oz, int k, ProjectedEight& out, ScreenBoxLanes& box) {
  const VertexTYPE& v = Object.Vertex[vertex];
  Turn(a, v.Vox, v.Voy, v.Voz, out.turned.x[k], out.turned.y[k], out.turned.z[k]);
  const Fixedpoint Z = FixedAdd(out.turned.z[k], Oz);
  out.depth[k] = Z;
  out.x_over_z[k] = FixedDiv(FixedAdd(out.turned.x[k], Ox), Z);
  out.y_over_z[k] = FixedDiv(FixedAdd(out.turned.y[k], Oy), Z);
  // Kept as 16-bit values first, so that the box compares the same wrapped coordinates that are
  // stored.
  const std::int16_t sx = ScreenPosition(out.x_over_z[k], kScreenCentreX);
  const std::int16_t sy = ScreenPosition(out.y_over_z[k], kScreenCentreY);
  out.screen_x[k] = sx;
  out.screen_y[k] = sy;
  out.screen_z[k] = FixedIntPart(Z);
  // Only lane k can widen. The other lanes keep what earlier groups left there, so a short tail
  // loses nothing.
  box.left[k] = std::min<std::int32_t>(box.left[k], sx);
  box.right[k] = std::max<std::int32_t>(box.right[k], sx);
  box.top[k] = std::min<std::int32_t>(box.top[k], sy);
  box.bottom[k] = std::max<std::int32_t>(box.bottom[k], sy);
}

void TurnAndProjectEightVerticesOneByOne(const TurnAngles& a, int first, Fixedpoint Ox,
                                         Fixedpoint Oy, Fixedpoint Oz, ProjectedEight& out,
                                         ScreenBoxLanes& box) {
  // Here k is both the offset from `first` and the lane, which gives the same layout as the vector
  // code.
  for (int k = 0; k < kTurnLanes; ++k) ProjectVertexIntoLane(a, first + k, Ox, Oy, Oz, k, out, box);
}

void TurnAndProjectEightVertices(const TurnAngles& a, int first, Fixedpoint Ox, Fixedpoint Oy,
                                 Fixedpoint Oz, ProjectedEight& out, ScreenBoxLanes& box) {
  turn_and_project_eight(a, first, Ox, Oy, Oz, out, box);
}

// Expects the light's direction as RotateLightSource leaves it, already negated. Only lane k of
// `out` is written, so after a partial group the other lanes still hold older values.
void ShadeNormalIntoLane(const TurnAngles& a, int vertex, Fixedpoint lx, Fixedpoint ly,
                         Fixedpoint lz, int k, ShadedEight& out) {
  const VertexTYPE& v = Object.Vertex[vertex];
  Fixedpoint nx, ny, nz;
  Turn(a, v.Nox, v.Noy, v.Noz, nx, ny, nz);
  out.normal.x[k] = FixedNeg(nx);
  out.normal.y[k] = FixedNeg(ny);
  out.normal.z[k] = FixedNeg(nz);
  // Uses the negated components just stored, not nx, ny and nz, so that each product rounds as it
  // does in the lanes.
  out.dot[k] = LightDot(out.normal.x[k], out.normal.y[k], out.normal.z[k], lx, ly, lz);
  out.shade[k] = ShadeOf(out.dot[k]);
}

void TurnAndShadeEightNormalsOneByOne(const TurnAngles& a, int first, Fixedpoint lx, Fixedpoint ly,
                                      Fixedpoint lz, ShadedEight& out) {
  for (int k = 0; k < kTurnLanes; ++k) ShadeNormalIntoLane(a, first + k, lx, ly, lz, k, out);
}

void TurnAndShadeEightNormals(const TurnAngles& a, int first, Fixedpoint lx, Fixedpoint ly,
                              Fixedpoint lz, ShadedEight& out) {
  turn_and_shade_eight(a, first, lx, ly, lz, out);
}

void FixedDivEight(const Fixedpoint (&dividend)[kTurnLanes],
                   const Fixedpoint (&divisor)[kTurnLanes], Fixedpoint (&quotient)[kTurnLanes]) {
  fixed_div_eight(dividend, divisor, quotient);
}

// False means that the entry points run the one-by-one loops; the results are the same, only the
// route differs.
bool TurnLanesInUse() {
  return has_lanes;
}
