#pragma once
// The colours of a span without its chain of additions: writes exactly n
// bytes (n >= 0), the low bytes of trunc(c_k) for k = 0 .. n-1, where c_0 = c
// and c_(k+1) = c_k + step rounded to float, and returns c_n. The values come
// run by run through float_steps.h, so the pixels of one run are computed
// side by side, and the result is the same as the additions made one by one;
// a span of fewer than 16 pixels takes the additions themselves.
#include <cstdint>

float SpanBytes(std::uint8_t* out, float c, float step, int n);

// Which lanes SpanBytes runs on: "avx2", "sse2" or "scalar". Chosen once, by
// the build and the processor; LUMITRAX_SCALAR_RASTER forces "scalar".
const char* SpanLanes();
