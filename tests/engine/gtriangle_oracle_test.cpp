// The engine's GTriangle against the literal rasteriser: thousands of
// triangles from a fixed seed, on the page, partly off every edge, far off,
// degenerate and large, drawn one after another into two pages that start
// alike; after every triangle the two pages must be identical. The same
// triangles drawn front to back, in batches, by GTriangleUnder in reverse
// order must leave the page that the literal rasteriser paints in order. So
// must the triangles with 16-bit whole corners, drawn from corners made as
// DrawPolygons makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "display/kit.h"
#include "raster/grid_spans.h"
#include "raster/gtriangle.h"
#include "raster/span_fill.h"
#include "raster_oracle.h"

namespace {

struct Vertex {
  float x, y, c;
};

struct Triangle {
  Vertex v[3];
};

class TriangleSource {
 public:
  explicit TriangleSource(std::uint32_t seed) : random_(seed) {}

  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  Vertex Point(int x_low, int x_high, int y_low, int y_high, int c_low, int c_high) {
    return {static_cast<float>(Int(x_low, x_high)), static_cast<float>(Int(y_low, y_high)),
            static_cast<float>(Int(c_low, c_high))};
  }

  Vertex Shade(int x_low, int x_high, int y_low, int y_high) {
    return Point(x_low, x_high, y_low, y_high, 15, 96);
  }

 private:
  std::mt19937 random_;
};

using Maker = Triangle (*)(TriangleSource&);

struct Family {
  const char* name;
  int count;
  Maker make;
};

const Family kFamilies[] = {
    {"on_page", 4000,
     [](TriangleSource& s) {
       return Triangle{{s.Shade(0, 319, 0, 239), s.Shade(0, 319, 0, 239), s.Shade(0, 319, 0, 239)}};
     }},
    {"small_on_page", 3000,
     [](TriangleSource& s) {
       const int x = s.Int(0, 310), y = s.Int(0, 230);
       return Triangle{
           {s.Shade(x, x + 9, y, y + 9), s.Shade(x, x + 9, y, y + 9), s.Shade(x, x + 9, y, y + 9)}};
     }},
    {"partly_off_every_edge", 4000,
     [](TriangleSource& s) {
       return Triangle{{s.Shade(-120, 440, -120, 360), s.Shade(-120, 440, -120, 360),
                        s.Shade(-120, 440, -120, 360)}};
     }},
    {"touching_the_last_column_and_line", 2000,
     [](TriangleSource& s) {
       // Corners on and just beyond column 319/320 and line 239/240, and on 0/-1.
       const int xs[] = {-1, 0, 1, 318, 319, 320, 321};
       const int ys[] = {-1, 0, 1, 238, 239, 240, 241};
       Triangle t;
       for (Vertex& v : t.v)
         v = {static_cast<float>(xs[s.Int(0, 6)]), static_cast<float>(ys[s.Int(0, 6)]),
              static_cast<float>(s.Int(15, 96))};
       if (s.Int(0, 1) == 1) t.v[s.Int(0, 2)] = s.Shade(0, 319, 0, 239);
       return t;
     }},
    {"wholly_beyond_one_edge", 1500,
     [](TriangleSource& s) {
       switch (s.Int(0, 3)) {
         case 0:
           return Triangle{{s.Shade(320, 700, -50, 300), s.Shade(320, 700, -50, 300),
                            s.Shade(320, 700, -50, 300)}};
         case 1:
           return Triangle{{s.Shade(-400, -1, -50, 300), s.Shade(-400, -1, -50, 300),
                            s.Shade(-400, 0, -50, 300)}};
         case 2:
           return Triangle{{s.Shade(-50, 370, 240, 600), s.Shade(-50, 370, 240, 600),
                            s.Shade(-50, 370, 240, 600)}};
         default:
           return Triangle{{s.Shade(-50, 370, -400, -1), s.Shade(-50, 370, -400, -1),
                            s.Shade(-50, 370, -400, 0)}};
       }
     }},
    {"large", 300,
     [](TriangleSource& s) {
       return Triangle{{s.Shade(-2500, 2800, -2500, 2700), s.Shade(-2500, 2800, -2500, 2700),
                        s.Shade(-2500, 2800, -2500, 2700)}};
     }},
    {"far_off", 40,
     [](TriangleSource& s) {
       return Triangle{{s.Shade(-32768, 32767, -32768, 32767), s.Shade(0, 319, 0, 239),
                        s.Shade(-32768, 32767, -32768, 32767)}};
     }},
    {"degenerate", 2000,
     [](TriangleSource& s) {
       Vertex a = s.Shade(-20, 340, -20, 260), b = s.Shade(-20, 340, -20, 260);
       Vertex c = s.Shade(-20, 340, -20, 260);
       switch (s.Int(0, 4)) {
         case 0:  // one line
           b.y = a.y, c.y = a.y;
           break;
         case 1:  // one column
           b.x = a.x, c.x = a.x;
           break;
         case 2:  // collinear
           c.x = a.x + 2 * (b.x - a.x), c.y = a.y + 2 * (b.y - a.y);
           break;
         case 3:  // two corners the same
           b.x = a.x, b.y = a.y;
           break;
         default:  // a flat top or bottom
           b.y = a.y;
           break;
       }
       return Triangle{{a, b, c}};
     }},
    {"colours_beyond_a_byte", 1000,
     [](TriangleSource& s) {
       return Triangle{{s.Point(-40, 360, -40, 280, -300, 300),
                        s.Point(-40, 360, -40, 280, -300, 300),
                        s.Point(-40, 360, -40, 280, -300, 300)}};
     }},
    {"fractional_corners", 2000,
     [](TriangleSource& s) {
       Triangle t{
           {s.Shade(-40, 360, -40, 280), s.Shade(-40, 360, -40, 280), s.Shade(-40, 360, -40, 280)}};
       for (Vertex& v : t.v) {
         v.x += static_cast<float>(s.Int(0, 7)) / 8.0f;
         v.y += static_cast<float>(s.Int(0, 7)) / 8.0f;
         v.c += static_cast<float>(s.Int(0, 3)) / 4.0f;
       }
       return t;
     }},
    {"span_steps_of_half_a_unit_from_far_left", 60,
     [](TriangleSource& s) {
       // A top line whose span is 2^k pixels wide with a colour rise of 1 or
       // 3: a step of an odd number of half units of the colours' binade,
       // so that every addition is a tie, the span starting up to two
       // million pixels left of the page.
       const int width = 1 << s.Int(15, 21);
       const int right = s.Int(0, 319), y = s.Int(0, 236);
       const float cl = static_cast<float>(s.Int(16, 124));
       const float cr = cl + static_cast<float>(s.Int(0, 1) == 0 ? 1 : 3);
       return Triangle{{{static_cast<float>(right - width), static_cast<float>(y), cl},
                        {static_cast<float>(right), static_cast<float>(y), cr},
                        {static_cast<float>(right), static_cast<float>(y + s.Int(1, 3)), cr}}};
     }},
    {"flat_colours_and_one_pixel_spans", 2000,
     [](TriangleSource& s) {
       const int x = s.Int(-5, 318), y = s.Int(-5, 230);
       const float c = static_cast<float>(s.Int(0, 127));
       if (s.Int(0, 1) == 0) {  // one colour: every step zero
         return Triangle{{{static_cast<float>(x), static_cast<float>(y), c},
                          s.Shade(x - 30, x + 30, y, y + 30),
                          s.Shade(x - 30, x + 30, y, y + 30)}};
       }
       // A sliver one pixel wide at its top, narrowing to nothing.
       Triangle t{
           {{static_cast<float>(x), static_cast<float>(y), c},
            {static_cast<float>(x + 1), static_cast<float>(y), c + 7},
            {static_cast<float>(x + s.Int(-2, 2)), static_cast<float>(y + s.Int(1, 12)), 20}}};
       t.v[1].c = t.v[2].c = t.v[0].c;
       if (s.Int(0, 1) == 0) t.v[1].c = static_cast<float>(s.Int(0, 127));
       return t;
     }},
    {"colours_through_zero", 1000,
     [](TriangleSource& s) {
       // Spans from negative colours to positive ones and back, crossing
       // every binade down to zero.
       Triangle t{
           {s.Shade(-30, 350, -30, 270), s.Shade(-30, 350, -30, 270), s.Shade(-30, 350, -30, 270)}};
       const int k = s.Int(1, 128);
       t.v[0].c = static_cast<float>(-k);
       t.v[1].c = static_cast<float>(s.Int(0, k));
       t.v[2].c = static_cast<float>(s.Int(-k, k));
       return t;
     }},
    {"edges_within_a_pixel_of_each_other", 3000,
     [](TriangleSource& s) {
       // Slivers: the third corner one or two pixels off the line between the
       // other two, so that down most lines both edges lie in one pixel or
       // in neighbouring ones, crossing where they meet, in every order of
       // the corners and with the short edges on either side.
       const int h = s.Int(2, 239), y = s.Int(0, 239 - h);
       const int x = s.Int(0, 319), dx = s.Int(-x, 319 - x);
       const int k = s.Int(1, h - 1);
       const int off = std::clamp(x + dx * k / h + s.Int(-2, 2), 0, 319);
       Triangle t{{{static_cast<float>(x), static_cast<float>(y), 0},
                   {static_cast<float>(x + dx), static_cast<float>(y + h), 0},
                   {static_cast<float>(off), static_cast<float>(y + k), 0}}};
       for (Vertex& v : t.v) v.c = static_cast<float>(s.Int(0, 255));
       std::swap(t.v[0], t.v[s.Int(0, 2)]);
       if (s.Int(0, 1) == 1) std::swap(t.v[1], t.v[2]);
       return t;
     }},
    {"colours_far_beyond_a_byte", 1000,
     [](TriangleSource& s) {
       // Colours up to 2^20 either way, whose low bytes are what the pixels
       // get, on the page and across its edges.
       const int range = 1 << s.Int(8, 20);
       const int reach = s.Int(0, 1) == 0 ? 0 : 200;
       const auto corner = [&] {
         return s.Point(-reach, 320 + reach, -reach, 240 + reach, -range, range);
       };
       return Triangle{{corner(), corner(), corner()}};
     }},
    {"crossing_the_top_of_the_page", 2000,
     [](TriangleSource& s) {
       // The top corner up to 3000 lines above the page, the middle one just
       // above or on it, so that the walks start on line 0 from either part.
       Triangle t{{s.Shade(-400, 700, -3000, -1), s.Shade(-400, 700, -40, 40),
                   s.Shade(-400, 700, 0, 300)}};
       std::swap(t.v[0], t.v[s.Int(0, 2)]);
       return t;
     }},
};

void PrintTo(const Family& family, std::ostream* os) {
  *os << family.name << " (" << family.count << " triangles)";
}

class GTriangleOracleTest : public ::testing::TestWithParam<Family> {
 protected:
  void SetUp() override { raster_oracle::FillBothPagesAlike(); }
};

// Draws t into the page at `page` with GTriangle, GTriangleUnder or the
// literal rasteriser's GTriangle.
using DrawFn = void (*)(float, float, float, float, float, float, float, float, float,
                        std::int16_t);
void Draw(DrawFn draw, const Triangle& t, std::uint16_t page) {
  draw(t.v[0].x, t.v[0].y, t.v[0].c, t.v[1].x, t.v[1].y, t.v[1].c, t.v[2].x, t.v[2].y, t.v[2].c,
       static_cast<std::int16_t>(page));
}

// Where the engine's page 0 first differs from the literal page 1; empty
// when they are equal.
std::string FirstDifference() {
  return raster_oracle::PageDifference(x_page_pixels(kPage0Base), x_page_pixels(kPage1Base));
}

std::string Describe(const Triangle& t) {
  std::ostringstream text;
  for (const Vertex& v : t.v) text << "(" << v.x << ", " << v.y << ", " << v.c << ") ";
  return text.str();
}

void ExpectTheSamePagesAsTheLiteralRasteriser(const Family& family) {
  TriangleSource source(20261222u + static_cast<std::uint32_t>(family.count));
  for (int n = 0; n < family.count; ++n) {
    const Triangle t = family.make(source);
    Draw(GTriangle, t, kPage0Base);
    Draw(raster_oracle::GTriangle, t, kPage1Base);
    const std::string difference = FirstDifference();
    if (!difference.empty()) FAIL() << "triangle " << n << " " << Describe(t) << difference;
  }
}

TEST_P(GTriangleOracleTest, DrawsTheSamePagesAsTheLiteralRasteriser) {
  ExpectTheSamePagesAsTheLiteralRasteriser(GetParam());
}

// The fill a processor without AVX2 takes for a triangle on the page.
TEST_P(GTriangleOracleTest, WithoutTheGridLanesDrawsTheSamePagesAsTheLiteralRasteriser) {
  const bool before = AllowGridLanes(false);
  ExpectTheSamePagesAsTheLiteralRasteriser(GetParam());
  AllowGridLanes(before);
}

// The grid lanes' stores that merge their 16 bytes with those beyond, which
// a processor with AVX2 but without AVX-512 takes.
TEST_P(GTriangleOracleTest, WithoutTheMaskedStoresDrawsTheSamePagesAsTheLiteralRasteriser) {
  const bool before = AllowMaskedGridStores(false);
  ExpectTheSamePagesAsTheLiteralRasteriser(GetParam());
  AllowMaskedGridStores(before);
}

TEST_P(GTriangleOracleTest, FrontToBackDrawsThePageOfThePaintersOrder) {
  const Family& family = GetParam();
  TriangleSource source(20261222u + static_cast<std::uint32_t>(family.count));
  constexpr int kBatch = 40;
  std::vector<Triangle> batch;
  for (int n = 0; n < family.count; n += kBatch) {
    batch.clear();
    for (int k = 0; k < kBatch && n + k < family.count; ++k) batch.push_back(family.make(source));
    for (const Triangle& t : batch) Draw(raster_oracle::GTriangle, t, kPage1Base);
    ClearCoverage();
    for (auto t = batch.rbegin(); t != batch.rend(); ++t) Draw(GTriangleUnder, *t, kPage0Base);
    const std::string difference = FirstDifference();
    if (!difference.empty()) FAIL() << "batch from triangle " << n << " " << difference;
  }
}

// Corners as DrawPolygons makes them once a frame, for the triangles whose
// corners are 16-bit whole numbers, at vertices in an order of their own so
// that ties between the corners' lines fall either way.
bool FitsWholeCorners(const Triangle& t) {
  for (const Vertex& v : t.v) {
    for (const float f : {v.x, v.y, v.c}) {
      if (!(f >= -32768.0f && f <= 32767.0f) || f != static_cast<float>(static_cast<int>(f)))
        return false;
    }
  }
  return true;
}

using DrawWholeFn = void (*)(const WholeCorner*, const std::int16_t (&)[3], std::int16_t);
void DrawWhole(DrawWholeFn draw, const Triangle& t, int n, std::uint16_t page) {
  constexpr std::int16_t kOrders[6][3] = {{0, 2, 4}, {0, 4, 2}, {2, 0, 4},
                                          {2, 4, 0}, {4, 0, 2}, {4, 2, 0}};
  const std::int16_t(&v)[3] = kOrders[n % 6];
  WholeCorner corners[5] = {};
  for (int i = 0; i < 3; ++i) {
    corners[v[i]] =
        MakeWholeCorner(static_cast<std::int16_t>(t.v[i].x), static_cast<std::int16_t>(t.v[i].y),
                        static_cast<std::int16_t>(t.v[i].c));
  }
  draw(corners, v, static_cast<std::int16_t>(page));
}

void ExpectWholeCornersToDrawTheSamePagesInBothOrders(const Family& family) {
  TriangleSource source(20261222u + static_cast<std::uint32_t>(family.count));
  std::vector<Triangle> whole;
  for (int n = 0; n < family.count; ++n) {
    const Triangle t = family.make(source);
    if (FitsWholeCorners(t)) whole.push_back(t);
  }
  for (int n = 0; n < static_cast<int>(whole.size()); ++n) {
    DrawWhole(GTriangleWhole, whole[n], n, kPage0Base);
    Draw(raster_oracle::GTriangle, whole[n], kPage1Base);
    const std::string difference = FirstDifference();
    if (!difference.empty()) FAIL() << "triangle " << n << " " << Describe(whole[n]) << difference;
  }
  constexpr int kBatch = 40;
  for (int n = 0; n < static_cast<int>(whole.size()); n += kBatch) {
    const int end = std::min(n + kBatch, static_cast<int>(whole.size()));
    for (int k = n; k < end; ++k) Draw(raster_oracle::GTriangle, whole[k], kPage1Base);
    ClearCoverage();
    for (int k = end - 1; k >= n; --k) DrawWhole(GTriangleWholeUnder, whole[k], k, kPage0Base);
    const std::string difference = FirstDifference();
    if (!difference.empty()) FAIL() << "front to back, batch from " << n << " " << difference;
  }
}

TEST_P(GTriangleOracleTest, WholeCornersDrawTheSamePagesInBothOrders) {
  ExpectWholeCornersToDrawTheSamePagesInBothOrders(GetParam());
}

// Whole corners wholly on the page, whose fill makes its lines from the
// walks, with the stores that merge their bytes and without the grid lanes.
TEST_P(GTriangleOracleTest, WholeCornersWithoutTheMaskedStoresDrawTheSamePages) {
  const bool before = AllowMaskedGridStores(false);
  ExpectWholeCornersToDrawTheSamePagesInBothOrders(GetParam());
  AllowMaskedGridStores(before);
}

TEST_P(GTriangleOracleTest, WholeCornersWithoutTheGridLanesDrawTheSamePages) {
  const bool before = AllowGridLanes(false);
  ExpectWholeCornersToDrawTheSamePagesInBothOrders(GetParam());
  AllowGridLanes(before);
}

INSTANTIATE_TEST_SUITE_P(Families, GTriangleOracleTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// Front to back, a triangle is passed over when the boxes of its upper and
// lower part are covered already; they reach a pixel beyond its exact
// edges, since a walk can end a span a pixel further out than the exact
// edge. Each case is a long edge, down and to the right, whose walk reaches
// the middle line just below the whole number where the exact edge crosses
// it, so that the line's span starts a pixel left of it; a cover in front
// leaves only that pixel and those left of the exact edges open.
struct WalkPastTheEdge {
  const char* name;
  int top_x, rise, lines, to_middle;  // long edge: rise over lines; middle corner's line
};

void PrintTo(const WalkPastTheEdge& c, std::ostream* os) {
  *os << c.name;
}

class WalkPastTheEdgeTest : public ::testing::TestWithParam<WalkPastTheEdge> {};

TEST_P(WalkPastTheEdgeTest, FrontToBackDrawsThePixelBeyondTheExactEdge) {
  const WalkPastTheEdge& c = GetParam();
  x_set_mode(1, 320);
  std::fill_n(x_page_pixels(kPage0Base), kPageBytes, 0);
  std::fill_n(x_page_pixels(kPage1Base), kPageBytes, 0);
  const int top = 100, middle = top + c.to_middle, bottom = top + c.lines;
  const int crossing = c.top_x + c.rise * c.to_middle / c.lines;  // exact: a whole number
  const auto f = [](int v) { return static_cast<float>(v); };
  // In the painter's order: the triangle, then the cover over it, two
  // rectangles of two triangles each.
  std::vector<Triangle> painted = {{{{f(c.top_x), f(top), 40},
                                     {f(c.top_x + c.rise), f(bottom), 60},
                                     {f(crossing + 30), f(middle), 50}}}};
  const auto rectangle = [&](int y0, int y1, int x0) {
    painted.push_back({{{f(x0), f(y0), 20}, {320, f(y0), 20}, {f(x0), f(y1), 20}}});
    painted.push_back({{{320, f(y0), 20}, {320, f(y1), 20}, {f(x0), f(y1), 20}}});
  };
  rectangle(top, middle, c.top_x);
  rectangle(middle, bottom, crossing);

  const Triangle& t = painted[0];
  Draw(raster_oracle::GTriangle, t, kPage1Base);
  ASSERT_NE(x_page_pixels(kPage1Base)[middle * kPageWidth + crossing - 1], 0)
      << "the walk no longer reaches the pixel left of the exact edge";
  for (std::size_t k = 1; k < painted.size(); ++k) {
    const Triangle& u = painted[k];
    Draw(raster_oracle::GTriangle, u, kPage1Base);
  }
  ClearCoverage();
  for (auto u = painted.rbegin(); u != painted.rend(); ++u) Draw(GTriangleUnder, *u, kPage0Base);
  const std::string difference = FirstDifference();
  if (!difference.empty()) FAIL() << difference;
}

INSTANTIATE_TEST_SUITE_P(LongEdges, WalkPastTheEdgeTest,
                         ::testing::Values(WalkPastTheEdge{"two_thirds_from_20", 20, 4, 6, 3},
                                           WalkPastTheEdge{"six_ninths_from_20", 20, 6, 9, 3},
                                           WalkPastTheEdge{"a_fifth_from_100", 100, 2, 10, 5},
                                           WalkPastTheEdge{"a_third_from_250", 250, 3, 9, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Front to back, a band of lines is passed over when what covers it holds
// every column from the least to the greatest x its edges reach there,
// widened by half a pixel: a walk's x can cross a whole number that the
// exact edge stays just short of, and then ends the line's span a pixel
// further right. Each case is a long right edge, down and to the left, that
// does so on the first line of a band, where the exact edge lies furthest
// right; a cover in front leaves only that pixel of the band open.
struct WalkPastTheRightEdge {
  const char* name;
  int top_x, top, rise, lines, line;  // right edge: rise over lines from (top_x, top)
};

void PrintTo(const WalkPastTheRightEdge& c, std::ostream* os) {
  *os << c.name;
}

class WalkPastTheRightEdgeTest : public ::testing::TestWithParam<WalkPastTheRightEdge> {};

TEST_P(WalkPastTheRightEdgeTest, FrontToBackDrawsThePixelBeyondTheExactEdge) {
  const WalkPastTheRightEdge& c = GetParam();
  x_set_mode(1, 320);
  std::fill_n(x_page_pixels(kPage0Base), kPageBytes, 0);
  std::fill_n(x_page_pixels(kPage1Base), kPageBytes, 0);
  const int bottom = c.top + c.lines;
  // The pixel left of where the exact edge crosses the line: a whole number
  // is never reached there.
  const int k = c.line - c.top;
  const int pixel = c.top_x + (c.rise * k - (c.lines - 1)) / c.lines;
  ASSERT_NE((c.rise * k) % c.lines, 0) << "the exact edge crosses the line at a whole number";
  const auto f = [](int v) { return static_cast<float>(v); };
  std::vector<Triangle> painted = {
      {{{f(c.top_x), f(c.top), 40}, {f(c.top_x + c.rise), f(bottom), 60}, {0, f(bottom), 50}}}};
  // The band's lines, all but that pixel, in two triangles a rectangle.
  const auto rectangle = [&](int x0, int x1, int y0, int y1) {
    painted.push_back({{{f(x0), f(y0), 20}, {f(x1), f(y0), 20}, {f(x0), f(y1), 20}}});
    painted.push_back({{{f(x1), f(y0), 20}, {f(x1), f(y1), 20}, {f(x0), f(y1), 20}}});
  };
  rectangle(0, pixel, c.line, c.line + 8);
  rectangle(pixel + 1, 320, c.line, c.line + 8);
  rectangle(pixel, pixel + 1, c.line + 1, c.line + 8);

  Draw(raster_oracle::GTriangle, painted[0], kPage1Base);
  ASSERT_NE(x_page_pixels(kPage1Base)[c.line * kPageWidth + pixel], 0)
      << "the walk no longer reaches the pixel left of the exact edge";
  for (std::size_t n = 1; n < painted.size(); ++n)
    Draw(raster_oracle::GTriangle, painted[n], kPage1Base);
  ClearCoverage();
  for (auto u = painted.rbegin(); u != painted.rend(); ++u) Draw(GTriangleUnder, *u, kPage0Base);
  const std::string difference = FirstDifference();
  if (!difference.empty()) FAIL() << difference;
}

INSTANTIATE_TEST_SUITE_P(
    LongEdges, WalkPastTheRightEdgeTest,
    ::testing::Values(WalkPastTheRightEdge{"97_left_over_1000", 300, -770, -97, 1000, 96},
                      WalkPastTheRightEdge{"37_left_over_1000", 300, -770, -37, 1000, 176},
                      WalkPastTheRightEdge{"7_left_over_1000", 300, -770, -7, 1000, 88}),
    [](const auto& info) { return std::string(info.param.name); });

// Front to back, a triangle whose corners are not whole numbers is passed
// over when the boxes of its two parts, a pixel wider than its exact edges,
// are covered already. Each case covers the whole page in front, all but
// one pixel of the triangle at its far left or far right, which it
// must still draw: on the line of a corner whose x is the least, the span
// starts at that x rounded down, on the box's own edge.
struct OnePixelOpen {
  const char* name;
  Triangle triangle;
  bool leftmost;  // the pixel left open: the leftmost the triangle draws, or the rightmost
};

void PrintTo(const OnePixelOpen& c, std::ostream* os) {
  *os << c.name;
}

class OnePixelOpenTest : public ::testing::TestWithParam<OnePixelOpen> {};

TEST_P(OnePixelOpenTest, FrontToBackDrawsThePixelThatShows) {
  const OnePixelOpen& c = GetParam();
  x_set_mode(1, 320);
  std::fill_n(x_page_pixels(kPage0Base), kPageBytes, 0);
  std::fill_n(x_page_pixels(kPage1Base), kPageBytes, 0);
  // The triangle's pixels as the literal rasteriser draws it alone.
  Draw(raster_oracle::GTriangle, c.triangle, kPage1Base);
  const std::uint8_t* const page = x_page_pixels(kPage1Base);
  int open_x = -1, open_y = -1;
  for (int y = 0; y < kPageHeight; ++y) {
    for (int x = 0; x < kPageWidth; ++x) {
      if (page[y * kPageWidth + x] == 0) continue;
      if (open_x < 0 || (c.leftmost ? x < open_x : x >= open_x)) open_x = x, open_y = y;
    }
  }
  ASSERT_GE(open_x, 0) << "the triangle draws nothing";
  const auto f = [](int v) { return static_cast<float>(v); };
  std::vector<Triangle> painted = {c.triangle};
  const auto rectangle = [&](int left, int right, int top, int bottom) {
    if (left >= right || top >= bottom) return;
    painted.push_back({{{f(left), f(top), 20}, {f(right), f(top), 20}, {f(left), f(bottom), 20}}});
    painted.push_back(
        {{{f(right), f(top), 20}, {f(right), f(bottom), 20}, {f(left), f(bottom), 20}}});
  };
  rectangle(0, kPageWidth, 0, open_y);
  rectangle(0, open_x, open_y, open_y + 1);
  rectangle(open_x + 1, kPageWidth, open_y, open_y + 1);
  rectangle(0, kPageWidth, open_y + 1, kPageHeight);
  for (std::size_t n = 1; n < painted.size(); ++n)
    Draw(raster_oracle::GTriangle, painted[n], kPage1Base);
  ASSERT_NE(page[open_y * kPageWidth + open_x], 20) << "the cover hides the pixel left open";
  ClearCoverage();
  for (auto u = painted.rbegin(); u != painted.rend(); ++u) Draw(GTriangleUnder, *u, kPage0Base);
  const std::string difference = FirstDifference();
  if (!difference.empty()) FAIL() << difference;
}

INSTANTIATE_TEST_SUITE_P(
    FractionalCorners, OnePixelOpenTest,
    ::testing::Values(
        OnePixelOpen{"steep_left",
                     {{{40.5f, 10.25f, 30}, {90.75f, 120.5f, 60}, {12.125f, 200.875f, 45}}},
                     true},
        OnePixelOpen{"steep_right",
                     {{{40.5f, 10.25f, 30}, {90.75f, 120.5f, 60}, {12.125f, 200.875f, 45}}},
                     false},
        OnePixelOpen{"flat_left",
                     {{{20.75f, 100.5f, 50}, {300.25f, 110.125f, 20}, {150.5f, 140.75f, 70}}},
                     true},
        OnePixelOpen{"flat_right",
                     {{{20.75f, 100.5f, 50}, {300.25f, 110.125f, 20}, {150.5f, 140.75f, 70}}},
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
