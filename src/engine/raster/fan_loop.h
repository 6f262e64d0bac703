#pragma once
// A frame's fans in the painter's order in one loop (DrawFansOnGrid, in
// grid_spans.cpp and grid_spans_wasm.cpp): those wholly on the page walked
// (whole_walks.h) and filled there by the lanes' grid fill, without a call,
// the others by GTriangleWhole. Each fan's walks are made before the fill
// of the one before it, into the other of two sets, so that their chains
// of additions run beside that fill.
#include <cstdint>

#include "display/kit.h"
#include "raster/gtriangle.h"
#include "raster/whole_walks.h"

// The two sets of walks, each line's as line_walks holds them.
alignas(16) inline float fan_walks[2][kLineWalks][4];

// kFill(page, top, end, walks) fills lines top..end-1 from a set of walks.
template <void (*kFill)(std::uint8_t*, int, int, const float (*)[4])>
[[gnu::always_inline]] inline void DrawFansWith(const WholeCorner* corners,
                                                const std::int16_t (*fans)[3], int count,
                                                std::int16_t pageoffs) {
  std::uint8_t* const page = x_page_pixels(static_cast<std::uint16_t>(pageoffs));
  // The lines of the fan walked into fan_walks[kept] and not yet filled.
  int kept = 0, kept_top = 0, kept_end = 0;
  for (int k = 0;; ++k) {
    bool off_page = false;
    int top = 0, end = 0;
    if (k < count) {
      const std::int16_t(&v)[3] = fans[k];
      if ((corners[v[0]].paths & corners[v[1]].paths & corners[v[2]].paths & kOnPageCorner) == 0) {
        off_page = true;
      } else {
        const WholeWalks w = StartWholeWalks(corners, v);
        if (w.top < w.bottom) {
          KeepWalksOnPage(w, fan_walks[kept ^ 1]);
          top = w.top;
          end = w.bottom;
        }
      }
    }
    kFill(page, kept_top, kept_end, fan_walks[kept]);
    if (k == count) break;
    if (off_page) GTriangleWhole(corners, fans[k], pageoffs);
    kept ^= 1;
    kept_top = top;
    kept_end = end;
  }
}
