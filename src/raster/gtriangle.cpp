#include "raster/gtriangle.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "display/kit.h"
#include "raster/float_convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::int32_t edge_l[kPageHeight];
std::int32_t edge_r[kPageHeight];
std::int8_t color_l[kPageHeight];
std::int8_t color_r[kPageHeight];

namespace {

// "No edge entered this line": any x replaces them, so they never clamp.
constexpr std::int32_t kNoLeft = kTruncLimit;
constexpr std::int32_t kNoRight = -kTruncLimit;

// Lines whose entries the last triangle wrote; the next call resets only
// those. The first call resets them all.
int written_top = 0;
int written_end = kPageHeight;

// One span of the triangle, cut to the page: its first pixel on the page,
// how many pixels follow, and the colour and step there.
struct Span {
  std::uint8_t* dst;
  std::int32_t length;
  float c;
  float mc;
};

Span spans[kPageHeight];

// Where the lanes of a group without a span of their own write.
std::uint8_t scratch_row[kPageWidth + 8];

void PutPixel(std::uint8_t* dst, float c) {
  *dst = static_cast<std::uint8_t>(TruncToInt(c));
}

// Spans are independent of one another, but each one is a chain of float
// additions that must stay in order: c = c + mc, rounded at every step. So
// the chains of four lines run side by side, one per lane, each lane doing
// exactly the scalar additions of its line.
#if defined(__SSE2__)

// Four lines at once: `count` spans (1 to 4) starting at `group`.
void DrawSpanGroup(const Span* group, int count) {
  std::uint8_t* dst[4];
  std::int32_t length[4];
  alignas(16) float c[4];
  alignas(16) float mc[4];
  std::int32_t common = kPageWidth;
  for (int i = 0; i < 4; ++i) {
    if (i < count) {
      dst[i] = group[i].dst;
      length[i] = group[i].length;
      c[i] = group[i].c;
      mc[i] = group[i].mc;
      common = std::min(common, length[i]);
    } else {
      dst[i] = scratch_row;
      length[i] = 0;
      c[i] = 0.0f;
      mc[i] = 0.0f;
    }
  }

  __m128 cv = _mm_load_ps(c);
  const __m128 mv = _mm_load_ps(mc);
  const __m128i low_byte = _mm_set1_epi32(0xFF);
  std::int32_t k = 0;
  // Four pixels of each of the four lines per pass: convert, step, then
  // turn the lane-per-line values into four bytes per line.
  for (; k + 4 <= common; k += 4) {
    const __m128i t0 = _mm_and_si128(_mm_cvttps_epi32(cv), low_byte);
    cv = _mm_add_ps(cv, mv);
    const __m128i t1 = _mm_and_si128(_mm_cvttps_epi32(cv), low_byte);
    cv = _mm_add_ps(cv, mv);
    const __m128i t2 = _mm_and_si128(_mm_cvttps_epi32(cv), low_byte);
    cv = _mm_add_ps(cv, mv);
    const __m128i t3 = _mm_and_si128(_mm_cvttps_epi32(cv), low_byte);
    cv = _mm_add_ps(cv, mv);
    const __m128i a = _mm_unpacklo_epi32(t0, t1);  // line 0: k, k+1; line 1: k, k+1
    const __m128i b = _mm_unpacklo_epi32(t2, t3);  // line 0: k+2, k+3; line 1: k+2, k+3
    const __m128i e = _mm_unpackhi_epi32(t0, t1);  // lines 2 and 3
    const __m128i f = _mm_unpackhi_epi32(t2, t3);
    const __m128i lines01 = _mm_packs_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    const __m128i lines23 = _mm_packs_epi32(_mm_unpacklo_epi64(e, f), _mm_unpackhi_epi64(e, f));
    // Every value is 0..255 by now, so neither pack saturates.
    __m128i bytes = _mm_packus_epi16(lines01, lines23);
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
      std::memcpy(dst[i] + k, &four, 4);
      bytes = _mm_srli_si128(bytes, 4);
    }
  }
  _mm_store_ps(c, cv);

  // The ends of the spans, still four chains side by side.
  const std::int32_t longest = *std::max_element(length, length + 4);
  for (; k < longest; ++k) {
    for (int i = 0; i < 4; ++i) {
      if (k < length[i]) {
        PutPixel(dst[i] + k, c[i]);
        c[i] = c[i] + mc[i];
      }
    }
  }
}

void DrawSpans(const Span* first, int count) {
  for (int s = 0; s < count; s += 4) DrawSpanGroup(first + s, std::min(4, count - s));
}

#else

void DrawSpans(const Span* first, int count) {
  for (int s = 0; s < count; ++s) {
    float c = first[s].c;
    for (std::int32_t k = 0; k < first[s].length; ++k) {
      PutPixel(first[s].dst + k, c);
      c = c + first[s].mc;
    }
  }
}

#endif

}  // namespace

void ScanEdge(float x1, float y1, float c1, float x2, float y2, float c2) {
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    std::swap(c1, c2);
  }
  float mx, mc;
  if (y2 - y1 != 0) {
    mx = (x2 - x1) / (y2 - y1);
    mc = (c2 - c1) / (y2 - y1);
  } else {
    mx = x2 - x1;
    mc = c2 - c1;
  }
  float x = x1, c = c1;
  std::int32_t count = TruncToInt(y1);
  // Lines above the page are stepped through, not skipped, so that x and c
  // arrive on line 0 with the same rounding.
  for (; count < 0 && count < y2; ++count) {
    x = x + mx;
    c = c + mc;
  }
  const int first = count;
  // The lower end line is not entered, so shared edges neither overlap nor
  // leave a gap.
  for (; count < y2 && count < kPageHeight; ++count) {
    if (static_cast<float>(edge_l[count]) > x) {
      edge_l[count] = TruncToInt(x);
      color_l[count] = TruncToColorByte(c);
    }
    if (static_cast<float>(edge_r[count]) < x) {
      edge_r[count] = TruncToInt(x);
      color_r[count] = TruncToColorByte(c);
    }
    x = x + mx;
    c = c + mc;
  }
  if (count > first) {
    written_top = std::min(written_top, first);
    written_end = std::max(written_end, static_cast<int>(count));
  }
}

void GTriangle(float x1, float y1, float c1, float x2, float y2, float c2, float x3, float y3,
               float c3, std::int16_t pageoffs) {
  for (int y = written_top; y < written_end; ++y) {
    edge_l[y] = kNoLeft;
    edge_r[y] = kNoRight;
  }
  written_top = kPageHeight;
  written_end = 0;

  ScanEdge(x1, y1, c1, x2, y2, c2);
  ScanEdge(x2, y2, c2, x3, y3, c3);
  ScanEdge(x3, y3, c3, x1, y1, c1);

  std::uint8_t* const page = x_page_pixels(static_cast<std::uint16_t>(pageoffs));
  int span_count = 0;
  for (int y = written_top; y < written_end; ++y) {
    const std::int32_t left = edge_l[y], right = edge_r[y];
    if (left > right) continue;
    if (right <= 0 || left >= kPageWidth) continue;  // nothing of it on the page
    const float cl = color_l[y], cr = color_r[y];
    const float el = static_cast<float>(left), er = static_cast<float>(right);
    // A span of zero width makes no division, and draws nothing.
    const float mc = (er - el != 0) ? (cr - cl) / (er - el) : cr - cl;
    float c = cl;
    // Pixels left of the page are stepped through for the same rounding.
    for (std::int32_t count = left; count < 0; ++count) c = c + mc;
    const std::int32_t start = std::max(left, 0);
    spans[span_count++] = {page + y * kPageWidth + start, std::min(right, kPageWidth) - start, c,
                           mc};
  }
  DrawSpans(spans, span_count);
}
