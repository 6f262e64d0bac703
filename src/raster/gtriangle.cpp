#include "raster/gtriangle.h"

#include <algorithm>
#include <utility>

#include "display/kit.h"
#include "raster/float_convert.h"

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
  // The lower end line is not entered, so shared edges neither overlap nor
  // leave a gap. Lines above the page are stepped through, not skipped, so
  // that x and c arrive on line 0 with the same rounding.
  for (std::int32_t count = TruncToInt(y1); count < y2 && count < kPageHeight; ++count) {
    if (count >= 0) {
      if (static_cast<float>(edge_l[count]) > x) {
        edge_l[count] = TruncToInt(x);
        color_l[count] = TruncToColorByte(c);
      }
      if (static_cast<float>(edge_r[count]) < x) {
        edge_r[count] = TruncToInt(x);
        color_r[count] = TruncToColorByte(c);
      }
      written_top = std::min(written_top, static_cast<int>(count));
      written_end = std::max(written_end, static_cast<int>(count) + 1);
    }
    x = x + mx;
    c = c + mc;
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
  for (int y = written_top; y < written_end; ++y) {
    if (edge_l[y] > edge_r[y]) continue;
    const float cl = color_l[y], cr = color_r[y];
    const float el = static_cast<float>(edge_l[y]), er = static_cast<float>(edge_r[y]);
    // A span of zero width makes no division, and draws nothing.
    const float mc = (er - el != 0) ? (cr - cl) / (er - el) : cr - cl;
    float c = cl;
    std::int32_t count = edge_l[y];
    // Pixels left of the page are stepped through for the same rounding.
    for (; count < 0 && count < edge_r[y]; ++count) c = c + mc;
    std::uint8_t* const row = page + y * kPageWidth;
    const std::int32_t end = std::min(edge_r[y], kPageWidth);
    for (; count < end; ++count) {
      row[count] = static_cast<std::uint8_t>(TruncToInt(c));
      c = c + mc;
    }
  }
}
