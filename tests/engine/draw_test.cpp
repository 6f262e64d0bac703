// Frame drawing: the erase of the frame before last, the fans, the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "display/kit.h"
#include "engine_scene.h"
#include "geometry/erase_boxes.h"
#include "geometry/visibility.h"
#include "object/object.h"
#include "raster/draw.h"

namespace {

constexpr std::uint8_t kPainted = 200;

class DrawFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_scene::ResetEngine();
    x_set_mode(1, 320);
    x_set_doublebuffer(240);
    std::fill_n(hidden(), kPageBytes, kPainted);
  }
  static std::uint8_t* hidden() { return x_page_pixels(HiddenPageOffs); }
  static int Cleared() { return static_cast<int>(std::count(hidden(), hidden() + kPageBytes, 0)); }
  static void SetBox3(std::int16_t left, std::int16_t top, std::int16_t right,
                      std::int16_t bottom) {
    eboxleft3 = left, eboxtop3 = top, eboxright3 = right, eboxbottom3 = bottom;
  }
};

using DrawPolygonsTest = DrawFixture;

TEST_F(DrawPolygonsTest, FirstTwoFramesClearOnlyPixelZeroZero) {
  for (int frame = 1; frame <= 2; ++frame) {
    std::fill_n(hidden(), kPageBytes, kPainted);
    eboxleft1 = 10, eboxtop1 = 20, eboxright1 = 30, eboxbottom1 = 40;
    DrawPolygons();
    EXPECT_EQ(hidden()[0], 0) << frame;
    EXPECT_EQ(Cleared(), 1) << frame;
  }
  // The third frame clears the box of the first.
  std::fill_n(hidden(), kPageBytes, kPainted);
  DrawPolygons();
  EXPECT_EQ(Cleared(), 21 * 21);
  EXPECT_EQ(hidden()[20 * kPageWidth + 10], 0);
  EXPECT_EQ(hidden()[40 * kPageWidth + 30], 0);
}

struct EraseCase {
  const char* name;
  std::int16_t left, top, right, bottom;
  int cleared;
};
void PrintTo(const EraseCase& c, std::ostream* out) {
  *out << c.name;
}

class EraseTest : public DrawFixture, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseTest, ClearsBoxThreeBothEndsIncluded) {
  const EraseCase& c = GetParam();
  SetBox3(c.left, c.top, c.right, c.bottom);
  DrawPolygons();
  EXPECT_EQ(Cleared(), c.cleared);
}

INSTANTIATE_TEST_SUITE_P(Boxes, EraseTest,
                         ::testing::Values(EraseCase{"empty_box_clears_nothing", 320, 240, 0, 0, 0},
                                           EraseCase{"one_pixel", 17, 33, 17, 33, 1},
                                           EraseCase{"whole_page", 0, 0, 319, 239, kPageBytes},
                                           EraseCase{"column_zero", 0, 5, 0, 9, 5},
                                           EraseCase{"right_of_left", 20, 0, 19, 239, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawPolygonsTest, NothingListedStillClearsAndShifts) {
  SetBox3(0, 0, 1, 1);
  eboxleft2 = 5, eboxtop2 = 6, eboxright2 = 7, eboxbottom2 = 8;
  eboxleft1 = 9, eboxtop1 = 10, eboxright1 = 11, eboxbottom1 = 12;
  DrawPolygons();
  EXPECT_EQ(Cleared(), 4);
  EXPECT_EQ(eboxleft3, 5);
  EXPECT_EQ(eboxtop3, 6);
  EXPECT_EQ(eboxright3, 7);
  EXPECT_EQ(eboxbottom3, 8);
  EXPECT_EQ(eboxleft2, 9);
  EXPECT_EQ(eboxtop2, 10);
  EXPECT_EQ(eboxright2, 11);
  EXPECT_EQ(eboxbottom2, 12);
  EXPECT_EQ(eboxleft1, 9);
}

struct FanCase {
  const char* name;
  int corners;
  int pixels;  // of the square's fan, whose triangles tile it
};
void PrintTo(const FanCase& c, std::ostream* out) {
  *out << c.name;
}

class FanTest : public DrawFixture, public ::testing::WithParamInterface<FanCase> {};

// Corners on a 40 x 40 square, counter-clockwise on the screen; a
// polygon of n corners draws n - 2 triangles around corner 0.
TEST_P(FanTest, DrawsTheTrianglesAroundCornerZero) {
  const std::int16_t xs[] = {100, 100, 140, 140, 120};
  const std::int16_t ys[] = {100, 140, 140, 100, 90};
  Object.NumOfVertices = 5;
  for (int i = 0; i < 5; ++i) {
    Object.Vertex[i].Vsx = xs[i];
    Object.Vertex[i].Vsy = ys[i];
    Object.Vertex[i].shadedcolor = 50;
  }
  PolygonTYPE& p = Object.Polygon[0];
  p.NumOfVertices = static_cast<std::int16_t>(GetParam().corners);
  for (int j = 0; j < GetParam().corners; ++j) p.Vertex[j] = static_cast<std::int16_t>(j);
  Object.NumOfPolygons = 1;
  PolygonOrderList[0] = 0;
  NumOfSortedPolygons = 1;
  SetBox3(320, 240, 0, 0);
  DrawPolygons();
  EXPECT_EQ(std::count(hidden(), hidden() + kPageBytes, 50), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(Polygons, FanTest,
                         ::testing::Values(FanCase{"two_corners_draw_nothing", 2, 0},
                                           FanCase{"triangle", 3, 780},
                                           FanCase{"square_draws_two", 4, 40 * 40},
                                           FanCase{"pentagon_draws_three", 5, 1780}),
                         [](const auto& info) { return std::string(info.param.name); });

// The corners made eight at a time against MakeWholeCorner one by one:
// every pair of positions at and beside each limit the paths test (the
// near square, the page's edges, the 16-bit ends), shades of both signs,
// and counts that leave every kind of remainder of eight. Nothing past the
// last vertex is written.
TEST(WholeCornersTest, EightAtATimeMakeWhatOneByOneMakes) {
  const std::int16_t edges[] = {-32768, -8193, -8192, -8191, -1,   0,    1,    239,  240,
                                241,    319,   320,   321,   8191, 8192, 8193, 32767};
  constexpr int kEdges = static_cast<int>(std::size(edges));
  static_assert(kEdges * kEdges <= MaxVertices);
  for (const int count : {0, 1, 7, 8, 9, 15, 16, 21, kEdges * kEdges}) {
    engine_scene::ResetEngine();
    Object.NumOfVertices = static_cast<std::int16_t>(count);
    for (int k = 0; k < count; ++k) {
      // 53 is prime to 17 * 17, so that every count mixes the pairs.
      const int pair = k * 53 % (kEdges * kEdges);
      Object.Vertex[k].Vsx = edges[pair % kEdges];
      Object.Vertex[k].Vsy = edges[pair / kEdges];
      Object.Vertex[k].shadedcolor = static_cast<std::int16_t>(k * 229 - 30000);
    }
    WholeCorner made[MaxVertices + 1], expected[MaxVertices + 1];
    std::memset(made, 0xA5, sizeof made);
    std::memset(expected, 0xA5, sizeof expected);
    MakeWholeCorners(made);
    MakeWholeCornersOneByOne(expected);
    for (int k = 0; k <= count; ++k) {
      ASSERT_EQ(std::memcmp(&made[k], &expected[k], sizeof(WholeCorner)), 0)
          << "corner " << k << " of " << count << " at " << Object.Vertex[k].Vsx << ","
          << Object.Vertex[k].Vsy;
    }
  }
}

}  // namespace
