// Back faces dropped, the rest sorted far to near, ties by polygon index.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include <vector>

#include "engine_scene.h"
#include "frame/frame.h"
#include "geometry/visibility.h"
#include "object/object.h"
#include "raster/draw.h"

namespace {

struct ScreenVertex {
  std::int16_t x, y, z;
};

class VisibilityFixture : public ::testing::Test {
 protected:
  void SetUp() override { engine_scene::ResetEngine(); }

  static void SetScreenVertices(const std::vector<ScreenVertex>& vertices) {
    Object.NumOfVertices = static_cast<std::int16_t>(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      Object.Vertex[i].Vsx = vertices[i].x;
      Object.Vertex[i].Vsy = vertices[i].y;
      Object.Vertex[i].Vsz = vertices[i].z;
    }
  }

  static void AddPolygon(const std::vector<std::int16_t>& corners) {
    PolygonTYPE& p = Object.Polygon[Object.NumOfPolygons++];
    p.NumOfVertices = static_cast<std::int16_t>(corners.size());
    for (std::size_t j = 0; j < corners.size(); ++j) p.Vertex[j] = corners[j];
  }

  static std::vector<std::int16_t> Listed() {
    return {PolygonOrderList, PolygonOrderList + NumOfSortedPolygons};
  }

  // Three corners at depth z that make a facing triangle.
  static void AddFacingCorners(std::vector<ScreenVertex>& vertices, std::int16_t z) {
    vertices.push_back({0, 0, z});
    vertices.push_back({0, 200, z});
    vertices.push_back({250, 0, z});
  }

  // Every polygon of the object in ascending zcenter, ties in ascending
  // index: what a stable sort of them all gives.
  static std::vector<std::int16_t> StableOrderByCentre() {
    std::vector<std::int16_t> order(static_cast<std::size_t>(Object.NumOfPolygons));
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::int16_t>(k);
    std::stable_sort(order.begin(), order.end(), [](std::int16_t a, std::int16_t b) {
      return Object.Polygon[a].zcenter < Object.Polygon[b].zcenter;
    });
    return order;
  }
};

struct FacingCase {
  const char* name;
  std::vector<ScreenVertex> corners;
  bool listed;
};
void PrintTo(const FacingCase& c, std::ostream* out) {
  *out << c.name;
}

class FacingTest : public VisibilityFixture, public ::testing::WithParamInterface<FacingCase> {};

TEST_P(FacingTest, ListsOnlyCounterClockwiseOutlines) {
  SetScreenVertices(GetParam().corners);
  std::vector<std::int16_t> corners;
  for (std::size_t i = 0; i < GetParam().corners.size(); ++i)
    corners.push_back(static_cast<std::int16_t>(i));
  AddPolygon(corners);
  MakePolygonList();
  EXPECT_EQ(NumOfSortedPolygons, GetParam().listed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, FacingTest,
    ::testing::Values(
        FacingCase{"clockwise_dropped", {{0, 0, -1}, {250, 0, -1}, {0, 200, -1}}, false},
        FacingCase{"counter_clockwise_listed", {{0, 0, -1}, {0, 200, -1}, {250, 0, -1}}, true},
        FacingCase{"edge_on_dropped", {{0, 0, -1}, {10, 10, -1}, {20, 20, -1}}, false},
        FacingCase{"coincident_dropped", {{5, 5, -1}, {5, 5, -1}, {5, 5, -1}}, false},
        FacingCase{"products_past_32_bits_listed",
                   {{-30000, -30000, -1}, {-30000, 30000, -1}, {30000, -30000, -1}},
                   true},
        FacingCase{"products_past_32_bits_dropped",
                   {{-30000, -30000, -1}, {30000, -30000, -1}, {-30000, 30000, -1}},
                   false},
        // Only the first three corners count, whatever the fourth does.
        FacingCase{"judged_on_first_three",
                   {{0, 0, -1}, {0, 200, -1}, {250, 0, -1}, {-100, 300, -1}},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

using AreaTest = VisibilityFixture;

// The fans' areas, summed for the paint-order choice: only the listed
// polygons count, each by all of its fan triangles whichever way they turn,
// and a polygon of two corners (listed by the zero entry standing in for its
// third) not at all.
TEST_F(AreaTest, SumsEveryTriangleOfTheListedFans) {
  SetScreenVertices({{0, 0, -1}, {0, 200, -1}, {250, 0, -1}, {250, 200, -1}, {100, 100, -1}});
  AddPolygon({0, 1, 2});        // listed: 50,000
  AddPolygon({0, 2, 1});        // clockwise, not listed
  AddPolygon({2, 1, 3, 4});     // listed: 50,000 and, corners 2, 3, 4, 30,000
  AddPolygon({1, 4});           // (0,200), (100,100), (0,0): listed, but no triangle to draw
  AddPolygon({0, 1, 4, 3, 2});  // listed: 20,000, 5,000 turning back, 50,000
  AddPolygon({2, 1, 0, 3, 4});  // clockwise: its further triangles are not counted
  MakePolygonList();
  EXPECT_EQ(Listed(), (std::vector<std::int16_t>{0, 2, 3, 4}));
  EXPECT_EQ(ListedFansArea2, 50'000 + 80'000 + 75'000);
}

// Over a turn of the spin of each sample object and both worst cases: the
// culling's sum is every listed fan triangle's absolute cross product,
// added up here on its own, and the paint order each object takes stays
// its own (front to back only for the worst cases).
struct ChoiceCase {
  const char* name;
  PaintOrder order;
};
void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

class PaintOrderChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PaintOrderChoiceTest, SumsEveryListedFanAndKeepsTheObjectsOrder) {
  std::string error;
  ASSERT_TRUE(engine_scene::StartScene(GetParam().name, &error)) << error;
  for (int frame = 1; frame <= 360; ++frame) {
    StepSpin();
    PrepareFrame();
    std::int64_t painted = 0;
    for (int i = 0; i < NumOfSortedPolygons; ++i) {
      const PolygonTYPE& p = Object.Polygon[PolygonOrderList[i]];
      const VertexTYPE& v0 = Object.Vertex[p.Vertex[0]];
      for (int j = 1; j + 1 < p.NumOfVertices; ++j) {
        const VertexTYPE& v1 = Object.Vertex[p.Vertex[j]];
        const VertexTYPE& v2 = Object.Vertex[p.Vertex[j + 1]];
        const std::int64_t cross = std::int64_t{v1.Vsx - v0.Vsx} * (v2.Vsy - v0.Vsy) -
                                   std::int64_t{v2.Vsx - v0.Vsx} * (v1.Vsy - v0.Vsy);
        painted += cross < 0 ? -cross : cross;
      }
    }
    ASSERT_EQ(ListedFansArea2, painted) << "frame " << frame;
    ASSERT_EQ(ChoosePaintOrder(), GetParam().order) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(Objects, PaintOrderChoiceTest,
                         ::testing::Values(ChoiceCase{"cube", PaintOrder::kBackToFront},
                                           ChoiceCase{"cylinder", PaintOrder::kBackToFront},
                                           ChoiceCase{"gem", PaintOrder::kBackToFront},
                                           ChoiceCase{"knot", PaintOrder::kBackToFront},
                                           ChoiceCase{"sphere", PaintOrder::kBackToFront},
                                           ChoiceCase{"star", PaintOrder::kBackToFront},
                                           ChoiceCase{"suzanne", PaintOrder::kBackToFront},
                                           ChoiceCase{"torus", PaintOrder::kBackToFront},
                                           ChoiceCase{"worst", PaintOrder::kFrontToBack},
                                           ChoiceCase{"seeded_worst", PaintOrder::kFrontToBack}),
                         [](const auto& info) { return std::string(info.param.name); });

using SortTest = VisibilityFixture;

TEST_F(SortTest, NoPolygonPassesListsNothing) {
  SetScreenVertices({{0, 0, -1}, {250, 0, -1}, {0, 200, -1}});
  AddPolygon({0, 1, 2});
  MakePolygonList();
  SortPolygons();
  EXPECT_EQ(NumOfSortedPolygons, 0);
}

TEST_F(SortTest, CentreIsTheFlooredHalfOfTheExtremes) {
  SetScreenVertices({{0, 0, -1001},
                     {0, 200, -1000},
                     {250, 0, -1000},
                     {0, 0, -1000},
                     {5, 5, -3000},
                     {6, 6, 100},
                     {0, 0, -20000}});
  AddPolygon({0, 1, 2});
  AddPolygon({3, 1, 2});
  AddPolygon({0, 1, 2, 4, 5});  // extremes among the corners after the third
  AddPolygon({4});              // fewer than three corners: only its own count
  AddPolygon({});               // none: 32767 + -32768, halved
  AddPolygon({5, 4});
  AddPolygon({6, 6, 6, 6});  // the 16-bit sum wraps: -40000 is 25536
  MakePolygonList();
  const std::vector<std::int16_t> expected = {-1001, -1000, -1450, -3000, -1, -1450, 12768};
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_EQ(Object.Polygon[k].zcenter, expected[k]) << "polygon " << k;
}

TEST_F(SortTest, FarthestFirstEqualKeysByIndexCulledStillKeyed) {
  // Polygons 0..4 with centres -900, -1100, -900, -1000 and a culled -2000.
  SetScreenVertices({{0, 0, -900},
                     {0, 200, -900},
                     {250, 0, -900},
                     {0, 0, -1100},
                     {0, 200, -1100},
                     {250, 0, -1100},
                     {0, 0, -1000},
                     {0, 200, -1000},
                     {250, 0, -1000},
                     {0, 0, -2000},
                     {250, 0, -2000},
                     {0, 200, -2000}});
  AddPolygon({0, 1, 2});
  AddPolygon({3, 4, 5});
  AddPolygon({0, 1, 2});
  AddPolygon({6, 7, 8});
  AddPolygon({9, 10, 11});  // clockwise
  MakePolygonList();
  EXPECT_EQ(Listed(), (std::vector<std::int16_t>{0, 1, 2, 3}));
  SortPolygons();
  EXPECT_EQ(Listed(), (std::vector<std::int16_t>{1, 3, 0, 2}));
  EXPECT_EQ(Object.Polygon[4].zcenter, -2000);
}

TEST_F(SortTest, KeysFarApartAndTiedSortAsAStableSortWould) {
  // Centres 32767 apart, with many ties, so that the keys differ in both of
  // their bytes.
  const std::int16_t depths[] = {-16384, 16383, -1000, -1000, -744, 255, 0, -1, -16384, 256, -745};
  std::vector<ScreenVertex> vertices;
  for (const std::int16_t z : depths) AddFacingCorners(vertices, z);
  SetScreenVertices(vertices);
  for (int k = 0; k < MaxPolygons; ++k) {
    const auto v = static_cast<std::int16_t>(3 * ((k * 7) % std::size(depths)));
    AddPolygon({v, static_cast<std::int16_t>(v + 1), static_cast<std::int16_t>(v + 2)});
  }
  MakePolygonList();
  SortPolygons();
  EXPECT_EQ(Listed(), StableOrderByCentre());
}

TEST_F(SortTest, ManyEqualKeysKeepAscendingIndex) {
  SetScreenVertices({{0, 0, -1000}, {0, 200, -1000}, {250, 0, -1000}});
  for (int k = 0; k < MaxPolygons; ++k) AddPolygon({0, 1, 2});
  MakePolygonList();
  SortPolygons();
  ASSERT_EQ(NumOfSortedPolygons, MaxPolygons);
  for (int k = 0; k < MaxPolygons; ++k) EXPECT_EQ(PolygonOrderList[k], k);
}

// Keys spread over exactly `span` values, both ends among them, many tied:
// across the width where one counting pass gives way to two.
class SortSpanTest : public VisibilityFixture, public ::testing::WithParamInterface<int> {};

TEST_P(SortSpanTest, SortsAsAStableSortWould) {
  const int span = GetParam();
  constexpr int kLeast = -16384;  // twice the depth must stay within 16 bits
  constexpr int kDepths = 90;     // three vertices each
  std::vector<ScreenVertex> vertices;
  std::uint32_t random = 12345;
  for (int d = 0; d < kDepths; ++d) {
    random = random * 1664525u + 1013904223u;
    const int offset = d == 0 ? 0 : d == 1 ? span - 1 : static_cast<int>((random >> 8) % span);
    AddFacingCorners(vertices, static_cast<std::int16_t>(kLeast + offset));
  }
  SetScreenVertices(vertices);
  for (int k = 0; k < MaxPolygons; ++k) {
    random = random * 1664525u + 1013904223u;
    const auto v = static_cast<std::int16_t>(3 * ((random >> 8) % kDepths));
    AddPolygon({v, static_cast<std::int16_t>(v + 1), static_cast<std::int16_t>(v + 2)});
  }
  MakePolygonList();
  SortPolygons();
  EXPECT_EQ(Listed(), StableOrderByCentre());
}

INSTANTIATE_TEST_SUITE_P(Spans, SortSpanTest,
                         ::testing::Values(1, 2, 255, 256, 257, 511, 512, 513, 32768),
                         [](const auto& info) { return "span_" + std::to_string(info.param); });

// Lists of every length where the sort changes its way (ranks in lanes up
// to 64 polygons, 32 at a time; buckets above), over narrow and wide
// spans of keys with ties, the culled polygons between the listed ones.
struct LengthCase {
  int listed;
  int span;
};
void PrintTo(const LengthCase& c, std::ostream* out) {
  *out << c.listed << "_of_span_" << c.span;
}

class SortLengthTest : public VisibilityFixture,
                       public ::testing::WithParamInterface<LengthCase> {};

TEST_P(SortLengthTest, SortsAsAStableSortWould) {
  const LengthCase& c = GetParam();
  std::vector<ScreenVertex> vertices;
  std::uint32_t random = 777u + static_cast<std::uint32_t>(c.listed * 31 + c.span);
  constexpr int kDepths = 40;
  for (int d = 0; d < kDepths; ++d) {
    random = random * 1664525u + 1013904223u;
    const int offset = d == 0 ? 0 : d == 1 ? c.span - 1 : static_cast<int>((random >> 8) % c.span);
    AddFacingCorners(vertices, static_cast<std::int16_t>(-16384 + offset));
  }
  vertices.push_back({0, 0, 5});  // a clockwise triangle's corners
  vertices.push_back({250, 0, 5});
  vertices.push_back({0, 200, 5});
  SetScreenVertices(vertices);
  std::vector<std::int16_t> facing;
  for (int k = 0; k < 2 * c.listed; ++k) {
    random = random * 1664525u + 1013904223u;
    if (k % 2 == 1) {
      AddPolygon({3 * kDepths, 3 * kDepths + 1, 3 * kDepths + 2});
      continue;
    }
    const auto v = static_cast<std::int16_t>(3 * ((random >> 8) % kDepths));
    AddPolygon({v, static_cast<std::int16_t>(v + 1), static_cast<std::int16_t>(v + 2)});
    facing.push_back(static_cast<std::int16_t>(k));
  }
  MakePolygonList();
  ASSERT_EQ(NumOfSortedPolygons, c.listed);
  SortPolygons();
  std::stable_sort(facing.begin(), facing.end(), [](std::int16_t a, std::int16_t b) {
    return Object.Polygon[a].zcenter < Object.Polygon[b].zcenter;
  });
  EXPECT_EQ(Listed(), facing);
}

INSTANTIATE_TEST_SUITE_P(Lengths, SortLengthTest,
                         ::testing::Values(LengthCase{2, 1}, LengthCase{2, 2}, LengthCase{3, 5},
                                           LengthCase{31, 3}, LengthCase{32, 20},
                                           LengthCase{33, 32768}, LengthCase{63, 300},
                                           LengthCase{64, 2}, LengthCase{64, 32768},
                                           LengthCase{65, 300}, LengthCase{100, 40}),
                         [](const auto& info) {
                           return std::to_string(info.param.listed) + "_of_span_" +
                                  std::to_string(info.param.span);
                         });

// Eight polygons at a time against one by one, on seeded objects: corners
// anywhere in 16 bits (differences of 17 bits, products past 32, depth sums
// that wrap) or crowded into a few pixels (ties, zero areas), triangles and
// quads in every mix, groups that hold another count and so go one by one,
// and lists that end part way through a group. A triangle's fourth entry
// is left naming some other vertex, as an earlier object may leave it.
struct LanesCase {
  const char* name;
  int polygons;
  int spread;         // positions and depths within -spread .. spread - 1
  int others_one_in;  // one polygon in this many has 0 to 6 corners (0: none)
  bool triangles;     // triangles among the quads
};
void PrintTo(const LanesCase& c, std::ostream* out) {
  *out << c.name;
}

class CullLanesTest : public VisibilityFixture, public ::testing::WithParamInterface<LanesCase> {};

TEST_P(CullLanesTest, ListKeysAndAreaAreThoseOfOneByOne) {
  const LanesCase& c = GetParam();
  std::uint32_t random = 2024u + static_cast<std::uint32_t>(c.polygons * 7 + c.spread);
  const auto next = [&random](int below) {
    random = random * 1664525u + 1013904223u;
    return static_cast<int>((random >> 8) % static_cast<std::uint32_t>(below));
  };
  std::vector<ScreenVertex> vertices(MaxVertices);
  for (ScreenVertex& v : vertices) {
    v = {static_cast<std::int16_t>(next(2 * c.spread) - c.spread),
         static_cast<std::int16_t>(next(2 * c.spread) - c.spread),
         static_cast<std::int16_t>(next(2 * c.spread) - c.spread)};
  }
  SetScreenVertices(vertices);
  for (int k = 0; k < c.polygons; ++k) {
    int corners = c.triangles && next(3) == 0 ? 3 : 4;
    if (c.others_one_in > 0 && next(c.others_one_in) == 0) corners = next(7);
    std::vector<std::int16_t> indices(static_cast<std::size_t>(corners));
    for (std::int16_t& index : indices) index = static_cast<std::int16_t>(next(MaxVertices));
    AddPolygon(indices);
    Object.Polygon[k].Vertex[corners] = static_cast<std::int16_t>(next(MaxVertices));
  }
  MakePolygonListOneByOne();
  const std::vector<std::int16_t> listed = Listed();
  const std::int64_t area = ListedFansArea2;
  std::vector<std::int16_t> keys;
  for (int k = 0; k < c.polygons; ++k) {
    keys.push_back(Object.Polygon[k].zcenter);
    Object.Polygon[k].zcenter = 12345;
  }
  MakePolygonList();
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(ListedFansArea2, area);
  for (int k = 0; k < c.polygons; ++k)
    ASSERT_EQ(Object.Polygon[k].zcenter, keys[static_cast<std::size_t>(k)]) << "polygon " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Objects, CullLanesTest,
    ::testing::Values(LanesCase{"quads_16_bit", MaxPolygons, 32768, 0, false},
                      LanesCase{"mixed_16_bit", MaxPolygons - 3, 32768, 0, true},
                      LanesCase{"mixed_crowded", 203, 3, 0, true},
                      LanesCase{"other_counts", MaxPolygons - 1, 32768, 20, true},
                      LanesCase{"other_counts_crowded", 97, 4, 9, true},
                      LanesCase{"one_group", 8, 200, 0, true},
                      LanesCase{"under_a_group", 7, 200, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComparePolygonsTest, OrdersByCentre) {
  engine_scene::ResetEngine();
  Object.Polygon[0].zcenter = -5;
  Object.Polygon[1].zcenter = 7;
  const std::int16_t a = 0, b = 1;
  EXPECT_EQ(ComparePolygons(&a, &b), -1);
  EXPECT_EQ(ComparePolygons(&b, &a), 1);
  EXPECT_EQ(ComparePolygons(&a, &a), 0);
}

}  // namespace
