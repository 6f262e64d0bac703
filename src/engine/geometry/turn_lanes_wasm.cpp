// The vertex turning, projection and shading of turn_lanes.h in
// WebAssembly's 128-bit lanes: four vertices at a time, each lane making
// Turn's floored 16.16 products and wrapping sums in Turn's order. Built only
// for the page (-msimd128); turn_lanes.cpp chooses these there.
#if defined(__wasm_simd128__) && !defined(LUMITRAX_SCALAR_RASTER)

#include "geometry/turn_lanes_wasm.h"

#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "object/object.h"

namespace {

// TurnFour reads 16 bytes from each field it turns; they stay in the record.
static_assert(offsetof(VertexTYPE, Vox) + 16 <= sizeof(VertexTYPE));
static_assert(offsetof(VertexTYPE, Nox) + 16 <= sizeof(VertexTYPE));

// FixedMul of four lanes by one value in every lane: the exact signed
// 64-bit products of lanes 0 and 1 and of lanes 2 and 3, and of each
// product bits 16..47 (a logical shift leaves them as the arithmetic one
// does), put back in the lane it came from. Lanes 2 and 3 are moved down
// and multiplied as the low ones: the compiler turns the high half's own
// product into a 64-bit multiplication, which has no one instruction.
inline v128_t FixedMulLanes(v128_t m1, v128_t same) {
  const v128_t low = wasm_u64x2_shr(wasm_i64x2_extmul_low_i32x4(m1, same), 16);
  const v128_t high =
      wasm_u64x2_shr(wasm_i64x2_extmul_low_i32x4(wasm_i32x4_shuffle(m1, m1, 2, 3, 2, 3), same), 16);
  return wasm_i32x4_shuffle(low, high, 0, 2, 4, 6);
}

struct Lanes3 {
  v128_t x, y, z;
};

// The three components of four records, `field` bytes into each, turned.
inline Lanes3 TurnFour(const TurnAngles& a, int first, std::size_t field) {
  const auto record = [&](int k) {
    return wasm_v128_load(reinterpret_cast<const std::uint8_t*>(&Object.Vertex[first + k]) + field);
  };
  const v128_t r0 = record(0), r1 = record(1), r2 = record(2), r3 = record(3);
  // Four by four transposed: x, y and z each fill a vector in the order of
  // the records.
  const v128_t xy01 = wasm_i32x4_shuffle(r0, r1, 0, 4, 1, 5);
  const v128_t xy23 = wasm_i32x4_shuffle(r2, r3, 0, 4, 1, 5);
  const v128_t zw01 = wasm_i32x4_shuffle(r0, r1, 2, 6, 3, 7);
  const v128_t zw23 = wasm_i32x4_shuffle(r2, r3, 2, 6, 3, 7);
  const v128_t x = wasm_i64x2_shuffle(xy01, xy23, 0, 2);
  const v128_t y = wasm_i64x2_shuffle(xy01, xy23, 1, 3);
  const v128_t z = wasm_i64x2_shuffle(zw01, zw23, 0, 2);
  const v128_t sinx = wasm_i32x4_splat(a.sinx), cosx = wasm_i32x4_splat(a.cosx);
  const v128_t siny = wasm_i32x4_splat(a.siny), cosy = wasm_i32x4_splat(a.cosy);
  const v128_t sinz = wasm_i32x4_splat(a.sinz), cosz = wasm_i32x4_splat(a.cosz);
  // The steps of Turn: x into z and y crosswise, then about y, then about z.
  const v128_t wz1 = wasm_i32x4_sub(FixedMulLanes(y, cosx), FixedMulLanes(z, sinx));
  const v128_t wy1 = wasm_i32x4_add(FixedMulLanes(y, sinx), FixedMulLanes(z, cosx));
  const v128_t wx2 = wasm_i32x4_sub(FixedMulLanes(x, cosy), FixedMulLanes(wz1, siny));
  const v128_t wz2 = wasm_i32x4_add(FixedMulLanes(x, siny), FixedMulLanes(wz1, cosy));
  const v128_t wx3 = wasm_i32x4_sub(FixedMulLanes(wx2, cosz), FixedMulLanes(wy1, sinz));
  const v128_t wy3 = wasm_i32x4_add(FixedMulLanes(wx2, sinz), FixedMulLanes(wy1, cosz));
  return {wx3, wy3, wz2};
}

inline void Store(Fixedpoint* to, v128_t lanes) {
  wasm_v128_store(to, lanes);
}

inline v128_t Load(const std::int32_t* from) {
  return wasm_v128_load(from);
}

// Two FixedDiv quotients, of lanes 0 and 1: one double division, truncated
// toward zero and saturated to 32 bits by the conversion, which also makes
// the 0 / 0 of a zero dividend over a zero divisor 0 (the header of
// turn_lanes.h argues why this is exact).
inline v128_t FixedDivTwo(v128_t dividend, v128_t divisor) {
  const v128_t a =
      wasm_f64x2_mul(wasm_f64x2_convert_low_i32x4(dividend), wasm_f64x2_splat(65536.0));
  const v128_t b = wasm_f64x2_convert_low_i32x4(divisor);
  return wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_div(a, b));
}

inline v128_t FixedDivFour(v128_t dividend, v128_t divisor) {
  const v128_t low = FixedDivTwo(dividend, divisor);
  const v128_t high = FixedDivTwo(wasm_i64x2_shuffle(dividend, dividend, 1, 0),
                                  wasm_i64x2_shuffle(divisor, divisor, 1, 0));
  return wasm_i64x2_shuffle(low, high, 0, 2);
}

// ScreenPosition in the lanes: the 16.16 quotient scaled by 256 (a shift
// that wraps as the 32-bit product does), floored to its upper 16 bits, the
// centre added and the sum wrapped to 16 bits.
inline v128_t ScreenLanes(v128_t over_z, std::int16_t centre) {
  const v128_t scaled = wasm_i32x4_shr(wasm_i32x4_shl(over_z, 8), 16);
  const v128_t sum = wasm_i32x4_add(scaled, wasm_i32x4_splat(centre));
  return wasm_i32x4_shr(wasm_i32x4_shl(sum, 16), 16);
}

}  // namespace

void TurnEightInWasmLanes(const TurnAngles& a, int first, std::size_t field, TurnedEight& out) {
  for (int h = 0; h < kTurnLanes; h += 4) {
    const Lanes3 w = TurnFour(a, first + h, field);
    Store(out.x + h, w.x);
    Store(out.y + h, w.y);
    Store(out.z + h, w.z);
  }
}

void TurnAndProjectEightInWasmLanes(const TurnAngles& a, int first, Fixedpoint Ox, Fixedpoint Oy,
                                    Fixedpoint Oz, ProjectedEight& out, ScreenBoxLanes& box) {
  for (int h = 0; h < kTurnLanes; h += 4) {
    const Lanes3 w = TurnFour(a, first + h, offsetof(VertexTYPE, Vox));
    const v128_t Z = wasm_i32x4_add(w.z, wasm_i32x4_splat(Oz));
    Store(out.turned.x + h, w.x);
    Store(out.turned.y + h, w.y);
    Store(out.turned.z + h, w.z);
    Store(out.depth + h, Z);
    const v128_t x_over_z = FixedDivFour(wasm_i32x4_add(w.x, wasm_i32x4_splat(Ox)), Z);
    const v128_t y_over_z = FixedDivFour(wasm_i32x4_add(w.y, wasm_i32x4_splat(Oy)), Z);
    Store(out.x_over_z + h, x_over_z);
    Store(out.y_over_z + h, y_over_z);
    const v128_t sx = ScreenLanes(x_over_z, kScreenCentreX);
    const v128_t sy = ScreenLanes(y_over_z, kScreenCentreY);
    Store(out.screen_x + h, sx);
    Store(out.screen_y + h, sy);
    Store(out.screen_z + h, wasm_i32x4_shr(Z, 16));
    Store(box.left + h, wasm_i32x4_min(Load(box.left + h), sx));
    Store(box.right + h, wasm_i32x4_max(Load(box.right + h), sx));
    Store(box.top + h, wasm_i32x4_min(Load(box.top + h), sy));
    Store(box.bottom + h, wasm_i32x4_max(Load(box.bottom + h), sy));
  }
}

void TurnAndShadeEightInWasmLanes(const TurnAngles& a, int first, Fixedpoint lx, Fixedpoint ly,
                                  Fixedpoint lz, ShadedEight& out) {
  for (int h = 0; h < kTurnLanes; h += 4) {
    const Lanes3 w = TurnFour(a, first + h, offsetof(VertexTYPE, Nox));
    const v128_t zero = wasm_i32x4_splat(0);
    const v128_t nx = wasm_i32x4_sub(zero, w.x);
    const v128_t ny = wasm_i32x4_sub(zero, w.y);
    const v128_t nz = wasm_i32x4_sub(zero, w.z);
    Store(out.normal.x + h, nx);
    Store(out.normal.y + h, ny);
    Store(out.normal.z + h, nz);
    const v128_t dot = wasm_i32x4_add(wasm_i32x4_add(FixedMulLanes(nx, wasm_i32x4_splat(lx)),
                                                     FixedMulLanes(ny, wasm_i32x4_splat(ly))),
                                      FixedMulLanes(nz, wasm_i32x4_splat(lz)));
    Store(out.dot + h, dot);
    // FixedMul by 40.0 is the low 32 bits of dot * 40; then its upper half.
    const v128_t forty = wasm_i32x4_shr(wasm_i32x4_mul(dot, wasm_i32x4_splat(40)), 16);
    const v128_t shade = wasm_i32x4_add(forty, wasm_i32x4_splat(56));
    Store(out.shade + h, wasm_i32x4_shr(wasm_i32x4_shl(shade, 16), 16));
  }
}

void FixedDivEightInWasmLanes(const Fixedpoint (&dividend)[kTurnLanes],
                              const Fixedpoint (&divisor)[kTurnLanes],
                              Fixedpoint (&quotient)[kTurnLanes]) {
  for (int h = 0; h < kTurnLanes; h += 4)
    Store(quotient + h, FixedDivFour(Load(dividend + h), Load(divisor + h)));
}

#endif
