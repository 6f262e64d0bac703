#pragma once
// WebAssembly's truncation of four lanes where each value is known to lie
// within 2^22: for the walk of whole corners near the page (gtriangle.cpp)
// and the fill that takes its walks (grid_spans_wasm.cpp), which must make
// the same whole numbers from the same walks.
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

// The truncation of each lane as a whole number, exact wherever the value
// lies within 2^22: its truncation plus 1.5 * 2^23 is then exact, with the
// bits of 1.5 * 2^23 plus the whole number. Every x and colour that a walk
// of whole corners near the page gives a line of the triangle lies well
// within (x within a step of 8192, colours within 2^20), so these are the
// SSE2 conversion's numbers; only lines beyond the triangle's, which
// nothing reads, may differ. Three plain lanes' ops where the saturating
// conversion takes about eight.
inline v128_t TruncatedNear(v128_t v) {
  return wasm_i32x4_sub(wasm_f32x4_add(wasm_f32x4_trunc(v), wasm_f32x4_splat(12582912.0f)),
                        wasm_i32x4_splat(0x4B400000));
}

#endif
