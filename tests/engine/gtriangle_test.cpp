// The Gouraud rasteriser on the triangles whose pixels are known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "display/kit.h"
#include "raster/gtriangle.h"

namespace {

// The fill value marks a pixel as unwritten, so a drawn colour of 255 would go uncounted; the
// corner colours in these tests stay at 96 or below.
constexpr std::uint8_t kUntouched = 255;

struct Corner {
  float x, y, c;
};

class GTriangleFixture : public ::testing::Test {
 protected:
  // The page outlives the fixture object, so it is refilled before each test; otherwise pixels
  // drawn by an earlier test would count as written.
  void SetUp() override {
    x_set_mode(1, 320);
    std::fill_n(page(), kPageBytes, kUntouched);
  }
  static std::uint8_t* page() { return x_page_pixels(kPage0Base); }
  // No bounds check: x must stay below kPageWidth, or the index runs on into the next line.
  static std::uint8_t at(int x, int y) { return page()[y * kPageWidth + x]; }
  static void Draw(const Corner& a, const Corner& b, const Corner& c) {
    GTriangle(a.x, a.y, a.c, b.x, b.y, b.c, c.x, c.y, c.c, kPage0Base);
  }
  // Counts pixels, not writes: one drawn twice counts once, and pixels of earlier draws stay in
  // the count until the page is refilled.
  static int Written() {
    return static_cast<int>(
        std::count_if(page(), page() + kPageBytes, [](std::uint8_t p) { return p != kUntouched; }));
  }
};

using GTriangleTest = GTriangleFixture;

TEST_F(GTriangleTest, RightTriangleDrawsItsUpperLinesWithoutTheLastColumn) {
  Draw({10, 10, 40}, {20, 10, 40}, {10, 20, 40});
  for (int y = 10; y < 20; ++y) {
    for (int x = 0; x < kPageWidth; ++x) {
      const bool inside = x >= 10 && x < 20 - (y - 10);
      EXPECT_EQ(at(x, y), inside ? 40 : kUntouched) << x << ", " << y;
    }
  }
  // 10 + 9 + ... + 1 = 55; the corner's own line, 20, gets nothing.
  EXPECT_EQ(Written(), 55);
  for (int x = 0; x < kPageWidth; ++x) EXPECT_EQ(at(x, 20), kUntouched);
}

TEST_F(GTriangleTest, ColoursRiseAlongEachSpanFromItsLeftColour) {
  Draw({100, 50, 20}, {105, 50, 30}, {100, 55, 20});
  // The top span rises 10 over 5 pixels, a step of 2. Each lower line is one pixel shorter with
  // the same step, and colour 30 never shows because column 105 is excluded.
  const std::vector<std::vector<int>> lines = {
      {20, 22, 24, 26, 28}, {20, 22, 24, 26}, {20, 22, 24}, {20, 22}, {20}};
  for (int k = 0; k < 5; ++k) {
    for (int x = 95; x < 110; ++x) {
      const int i = x - 100;
      const int expected = i >= 0 && i < static_cast<int>(lines[k].size()) ? lines[k][i] : 255;
      EXPECT_EQ(at(x, 50 + k), expected) << x << ", " << 50 + k;
    }
  }
  // The total also catches stray pixels outside the window of lines and columns checked above.
  EXPECT_EQ(Written(), 15);
}

// Three of the cases have no area; the other four have area but only touch the page's border,
// where the excluded right column or bottom line leaves nothing to draw.
struct Degenerate {
  const char* name;
  Corner a, b, c;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Degenerate.
void PrintTo(const Degenerate& c, std::ostream* out) {
  *out << c.name;
}

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class DegenerateTest : public GTriangleFixture, public ::testing::WithParamInterface<Degenerate> {};

TEST_P(DegenerateTest, DrawsNothing) {
  Draw(GetParam().a, GetParam().b, GetParam().c);
  EXPECT_EQ(Written(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, DegenerateTest,
    ::testing::Values(Degenerate{"one_line", {10, 30, 20}, {200, 30, 40}, {90, 30, 60}},
                      Degenerate{"one_column", {50, 10, 20}, {50, 200, 40}, {50, 90, 60}},
                      Degenerate{"one_point", {7, 7, 20}, {7, 7, 40}, {7, 7, 60}},
                      Degenerate{"wholly_right", {320, 10, 20}, {400, 10, 40}, {320, 90, 60}},
                      Degenerate{"wholly_left", {-90, 10, 20}, {0, 10, 40}, {-90, 90, 60}},
                      Degenerate{"wholly_below", {10, 240, 20}, {90, 240, 40}, {10, 300, 60}},
                      Degenerate{"wholly_above", {10, -90, 20}, {90, -90, 40}, {10, 0, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GTriangleTest, EveryOrderOfTheCornersDrawsTheSamePixels) {
  std::array<Corner, 3> corners = {{{30, 40, 16}, {250, 90, 95}, {120, 220, 56}}};
  // next_permutation stops when it wraps round to sorted order, so the walk must start there,
  // under the same comparison, to reach all six orders.
  std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) {
    return std::tie(a.x, a.y) < std::tie(b.x, b.y);
  });
  Draw(corners[0], corners[1], corners[2]);
  const std::vector<std::uint8_t> first(page(), page() + kPageBytes);
  int orders = 1;
  while (std::next_permutation(
      corners.begin(), corners.end(),
      [](const Corner& a, const Corner& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); })) {
    std::fill_n(page(), kPageBytes, kUntouched);
    Draw(corners[0], corners[1], corners[2]);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), page())) << "order " << orders;
    ++orders;
  }
  EXPECT_EQ(orders, 6);
}

TEST_F(GTriangleTest, ShadesSixteenToNinetyFiveStayInTheirRange) {
  Draw({20, 20, 16}, {300, 60, 56}, {90, 230, 95});
  for (int i = 0; i < kPageBytes; ++i) {
    if (page()[i] == kUntouched) continue;
    EXPECT_GE(page()[i], 16);
    EXPECT_LE(page()[i], 95);
  }
}

// The triangles of a fan over a convex polygon tile it: each pixel inside is
// written exactly once.
TEST_F(GTriangleTest, FanOverAConvexPolygonWritesEveryInsidePixelOnce) {
  std::vector<Corner> outline;
  for (int k = 0; k < 20; ++k) {
    const double a = 2.0 * 3.14159265358979 * k / 20;
    outline.push_back({static_cast<float>(std::lround(160 + 140 * std::cos(a))),
                       static_cast<float>(std::lround(120 - 110 * std::sin(a))),
                       static_cast<float>(16 + k * 4)});
  }
  std::vector<int> writes(kPageBytes, 0);
  // Refilling before each of the 18 triangles lets a pixel on a shared edge that two of them draw
  // add up to 2.
  for (std::size_t j = 0; j + 2 < outline.size(); ++j) {
    std::fill_n(page(), kPageBytes, kUntouched);
    Draw(outline[0], outline[j + 1], outline[j + 2]);
    for (int i = 0; i < kPageBytes; ++i) writes[i] += page()[i] != kUntouched;
  }
  // Inside the outline, away from its boundary, every pixel is covered once.
  int inside = 0;
  for (int y = 0; y < kPageHeight; ++y) {
    for (int x = 0; x < kPageWidth; ++x) {
      // Pixel centres, scaled so that the ellipse becomes the unit circle. The 20-sided outline
      // comes in to about 0.988 of the radius, so 0.93 leaves room for corners rounded to whole
      // pixels.
      const double dx = (x + 0.5 - 160) / 140, dy = (y + 0.5 - 120) / 110;
      const double r = std::sqrt(dx * dx + dy * dy);
      EXPECT_LE(writes[y * kPageWidth + x], 1) << x << ", " << y;
      if (r < 0.93) {
        EXPECT_EQ(writes[y * kPageWidth + x], 1) << x << ", " << y;
        ++inside;
      }
    }
  }
  // Guards against an empty check: the ellipse at 0.93 covers roughly 41,800 pixels.
  EXPECT_GT(inside, 30000);
}

// A triangle that reaches past the right edge draws exactly what an
// unbounded page would show on the page, never a colour left over from an
// earlier triangle in the last column.
TEST_F(GTriangleTest, TrianglesBeyondTheRightEdgeLeaveNoStaleColour) {
  Draw({100, 100, 90}, {200, 100, 90}, {100, 140, 90});  // leaves colour 90 in the tables
  std::fill_n(page(), kPageBytes, kUntouched);
  Draw({330, 100, 20}, {400, 100, 20}, {330, 140, 20});  // wholly right of the page
  EXPECT_EQ(Written(), 0);
  Draw({300, 100, 20}, {400, 100, 30}, {300, 140, 20});  // crosses column 319
  for (int y = 100; y < 140; ++y) {
    EXPECT_NE(at(319, y), 90) << y;
    EXPECT_EQ(at(299, y), kUntouched);
  }
  // Colour rises 0.1 a pixel on the top line, so column 319 lies near 21.9.
  EXPECT_GE(at(319, 100), 20);
  EXPECT_LE(at(319, 100), 30);
}

TEST_F(GTriangleTest, TrianglesBeyondTheLeftAndTopEdgesKeepTheirRounding) {
  // Corners far off the page: only the part on the page is written, and it
  // lies within the colours of the corners.
  Draw({-5000, -3000, 16}, {300, 200, 95}, {-200, 230, 56});
  // Without this, a triangle that drew nothing would pass the loop below.
  EXPECT_GT(Written(), 0);
  for (int i = 0; i < kPageBytes; ++i) {
    if (page()[i] == kUntouched) continue;
    EXPECT_GE(page()[i], 16);
    EXPECT_LE(page()[i], 95);
  }
}

}  // namespace
