// The painter's fill of spans on the grid of their left colour's binade
// (grid_spans.h) against the chain of additions and the literal rasteriser:
// the test that decides which spans may skip the chain, over every left
// colour, and spans drawn one line at a time and whole triangles with
// colours around every power of two, both signs, flat colours, one-pixel
// spans, the lengths where the 16-pixel stores meet, and spans that end at
// the page's last column.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/kit.h"
#include "raster/grid_spans.h"
#include "raster/gtriangle.h"
#include "raster_oracle.h"

namespace {

// Where the span's colours could go wrong: widths of one pixel, around the
// 16-pixel stores, and up to the page's width.
std::vector<int> Widths() {
  std::vector<int> widths;
  for (int n = 1; n <= 40; ++n) widths.push_back(n);
  for (int n : {47, 48, 49, 63, 64, 65, 127, 128, 129, 255, 256, 319, 320}) widths.push_back(n);
  return widths;
}

TEST(KeepsToGridTest, SaysSoOnlyWhereEveryColourEqualsTheChainOfAdditions) {
  long kept = 0, spans = 0;
  for (int cl = -128; cl <= 127; ++cl) {
    for (int rise = -64; rise <= 64; ++rise) {
      const int cr = std::clamp(cl + rise, -128, 127);
      for (const int n : Widths()) {
        const float c0 = static_cast<float>(cl);
        const float step = (static_cast<float>(cr) - c0) / static_cast<float>(n);
        const float r = (c0 + step) - c0;
        ++spans;
        if (!KeepsToGrid(c0, r, n)) continue;
        ++kept;
        float c = c0;
        for (int k = 0; k < n; ++k) {
          ASSERT_EQ(c0 + static_cast<float>(k) * r, c)
              << "colours " << cl << ".." << cr << " over " << n << " pixels, pixel " << k;
          c = c + step;
        }
      }
    }
  }
  // Many of these spans keep to their grid (most of a shaded object's do);
  // a test that kept none would prove nothing.
  EXPECT_GT(kept, spans / 3);
}

TEST(KeepsToGridTest, RefusesSpansThatLeaveTheBinade) {
  struct Case {
    float cl, r;
    int n;
  };
  // Up out of [32, 64), down below 32 and onto it, through zero, and from
  // zero itself, where there is no binade.
  const Case cases[] = {{63.0f, 0.25f, 5}, {33.0f, -0.5f, 4}, {40.0f, -1.0f, 9}, {1.0f, -0.25f, 2},
                        {-2.0f, 1.0f, 3},  {0.0f, 0.5f, 2},   {-64.0f, 0.5f, 2}, {127.0f, 1.0f, 2}};
  for (const Case& c : cases) EXPECT_FALSE(KeepsToGrid(c.cl, c.r, c.n)) << c.cl << " " << c.r;
  // The same colours over spans that stay inside.
  EXPECT_TRUE(KeepsToGrid(63.0f, 0.25f, 4));
  EXPECT_TRUE(KeepsToGrid(33.0f, -0.5f, 2));
  EXPECT_TRUE(KeepsToGrid(-64.0f, -0.5f, 2));
  EXPECT_TRUE(KeepsToGrid(0.0f, 0.0f, 9));
}

// Steps that are whole numbers of 2^-16: the chain of additions never
// rounds, over every pair of colours and width, across every binade.
TEST(StepsExactlyTest, SaysSoOnlyWhereEveryColourEqualsTheChainOfAdditions) {
  long exact = 0;
  for (int cl = -128; cl <= 127; ++cl) {
    for (int cr = -128; cr <= 127; ++cr) {
      for (const int n : Widths()) {
        const float c0 = static_cast<float>(cl);
        const float step = (static_cast<float>(cr) - c0) / static_cast<float>(n);
        if (!StepsExactly(step)) continue;
        ++exact;
        ASSERT_EQ((c0 + step) - c0, step) << "colours " << cl << ".." << cr << " over " << n;
        float c = c0;
        for (int k = 0; k < n; ++k) {
          ASSERT_EQ(c0 + static_cast<float>(k) * step, c)
              << "colours " << cl << ".." << cr << " over " << n << " pixels, pixel " << k;
          c = c + step;
        }
      }
    }
  }
  EXPECT_GT(exact, 256L * 256L);
}

TEST(StepsExactlyTest, TakesWholeNumbersOfTheUnitOnly) {
  for (const float step : {0.0f, 0.5f, -2.0f, 0x1p-16f, -3.0f * 0x1p-16f, 127.5f, 255.0f})
    EXPECT_TRUE(StepsExactly(step)) << step;
  for (const float step : {1.0f / 3.0f, 0x1p-17f, -5.0f / 7.0f, 0x1.000002p0f})
    EXPECT_FALSE(StepsExactly(step)) << step;
}

class GridSpansTest : public ::testing::Test {
 protected:
  void SetUp() override { raster_oracle::FillBothPagesAlike(); }

  // Both rasterisers draw the triangle; the pages must stay equal.
  static std::string Difference(const float (&v)[9]) {
    GTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
              static_cast<std::int16_t>(kPage0Base));
    raster_oracle::GTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                             static_cast<std::int16_t>(kPage1Base));
    const std::string difference =
        raster_oracle::PageDifference(x_page_pixels(kPage0Base), x_page_pixels(kPage1Base));
    if (difference.empty()) return "";
    std::ostringstream text;
    text << "triangle (" << v[0] << ", " << v[1] << ", " << v[2] << ") (" << v[3] << ", " << v[4]
         << ", " << v[5] << ") (" << v[6] << ", " << v[7] << ", " << v[8] << ") " << difference;
    return text.str();
  }

  // One span a triangle: its flat top is the span, from colour cl at x to
  // cr at x + n on `line`, and the third corner lies one line below its
  // right end.
  static std::string SpanDifference(int x, int line, int n, int cl, int cr) {
    const auto fx = static_cast<float>(x), fy = static_cast<float>(line);
    const auto right = static_cast<float>(x + n);
    const auto left_colour = static_cast<float>(cl), right_colour = static_cast<float>(cr);
    const float v[9] = {fx,           fy,    left_colour, right,       fy,
                        right_colour, right, fy + 1.0f,   right_colour};
    return Difference(v);
  }
};

// One span a triangle (SpanDifference). Every left colour, rises that cross
// binades and rises that do not, on every line of an eight-line group, at
// the left and right edges of the page.
TEST_F(GridSpansTest, SpansOneLineAtATimeDrawAsTheLiteralRasteriser) {
  const int rises[] = {0, 1, -1, 2, -2, 3, -3, 5, -5, 7, -7, 16, -16, 31, -31, 64, -64, 127, -127};
  const int widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 48, 100, 320};
  int line = 0;
  for (int cl = -128; cl <= 127; ++cl) {
    for (const int rise : rises) {
      const int cr = std::clamp(cl + rise, -128, 127);
      for (const int n : widths) {
        line = (line + 1) % (kPageHeight - 1);
        const int x = (line % 3 == 0)
                          ? 0
                          : (line % 3 == 1 ? kPageWidth - n : (line * 37) % (kPageWidth - n + 1));
        ASSERT_EQ(SpanDifference(x, line, n, cl, cr), "");
      }
    }
  }
}

// Every pair of end colours over 9, 17 and 30 pixels: every way a span
// leaves its binade, among them steps that tie on the next binade's grid;
// and over 8 and 16, where every step is a whole number of 2^-16. Pixel k's
// exact colour, cl + k * (cr - cl) / n, lies at least 1/n from a whole
// number unless it is one, and every grid near it truncates it alike: only
// the pixels whose exact colour is whole tell a wrong grid from the right
// one. Over 17 pixels (a prime) only the first is; over 30 many are, among
// them pixels from 16 on, which the second store draws.
TEST_F(GridSpansTest, EveryPairOfColoursDrawsAsTheLiteralRasteriser) {
  int line = 0;
  for (const int n : {9, 17, 30, 8, 16}) {
    for (int cl = -128; cl <= 127; ++cl) {
      for (int cr = -128; cr <= 127; ++cr) {
        line = (line + 1) % (kPageHeight - 1);
        ASSERT_EQ(SpanDifference((line * 37) % (kPageWidth - n + 1), line, n, cl, cr), "");
      }
    }
  }
}

// Whole triangles on the page whose corners' colours lie around powers of
// two, of either sign.
TEST_F(GridSpansTest, TrianglesWithColoursAroundPowersOfTwoDrawAsTheLiteralRasteriser) {
  std::mt19937 random(20261222u);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto colour = [&] {
    const int power = 1 << pick(0, 7);
    const int c = std::clamp(power + pick(-2, 2), -128, 127);
    return static_cast<float>(pick(0, 3) == 0 ? -c : c);
  };
  for (int n = 0; n < 4000; ++n) {
    const int x = pick(0, 300), y = pick(0, 200), size = pick(1, 60);
    float v[9];
    for (int k = 0; k < 3; ++k) {
      v[3 * k] = static_cast<float>(std::min(kPageWidth, x + pick(0, size)));
      v[3 * k + 1] = static_cast<float>(std::min(kPageHeight, y + pick(0, size)));
      v[3 * k + 2] = colour();
    }
    if (pick(0, 4) == 0) v[5] = v[8] = v[2];  // one colour: every step zero
    const std::string difference = Difference(v);
    ASSERT_EQ(difference, "") << "triangle " << n;
  }
}

}  // namespace
