// The steps that turn triangles into the demo's polygons.
#include "polygonize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "shapes.h"

namespace {

using v10::Polygon;
using v10::Triangle;
using v10::Vec3;

struct TriangleMesh {
  std::vector<Vec3> points;
  std::vector<Triangle> triangles;
};

// A sample object as triangles, each polygon a fan.
TriangleMesh Fans(const v10::V10Mesh& mesh) {
  TriangleMesh out;
  for (const auto& v : mesh.vertices) out.points.push_back(v10::ToVec3(v));
  for (const auto& p : mesh.polygons)
    for (std::size_t j = 1; j + 1 < p.corners.size(); ++j)
      out.triangles.push_back({static_cast<std::uint32_t>(p.corners[0]),
                               static_cast<std::uint32_t>(p.corners[j]),
                               static_cast<std::uint32_t>(p.corners[j + 1])});
  return out;
}

// A cube whose every side is a grid of n x n squares, two triangles each.
TriangleMesh GridCube(int n, double h) {
  TriangleMesh m;
  std::map<std::array<int, 3>, std::uint32_t> index;
  auto point = [&](std::array<int, 3> g) {
    const auto [at, added] = index.emplace(g, static_cast<std::uint32_t>(m.points.size()));
    if (added)
      m.points.push_back(
          {(2.0 * g[0] / n - 1) * h, (2.0 * g[1] / n - 1) * h, (2.0 * g[2] / n - 1) * h});
    return at->second;
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side)
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
          auto g = [&](int u, int v) {
            std::array<int, 3> p{};
            p[axis] = side * n;
            p[(axis + 1) % 3] = u;
            p[(axis + 2) % 3] = v;
            return point(p);
          };
          const std::uint32_t p00 = g(a, b), p10 = g(a + 1, b), p11 = g(a + 1, b + 1),
                              p01 = g(a, b + 1);
          // Counter-clockwise from outside on the far side, the other way round on the near one.
          if (side == 1) {
            m.triangles.push_back({p00, p10, p11});
            m.triangles.push_back({p00, p11, p01});
          } else {
            m.triangles.push_back({p00, p11, p10});
            m.triangles.push_back({p00, p01, p11});
          }
        }
  return m;
}

TEST(MergeCoplanar, CubeTrianglesBecomeSixQuads) {
  const TriangleMesh cube = Fans(*v10::MakeShape("cube"));
  const std::vector<Polygon> polygons = v10::MergeCoplanar(cube.points, cube.triangles, 1.0);
  ASSERT_EQ(polygons.size(), 6u);
  for (const Polygon& p : polygons) EXPECT_EQ(p.size(), 4u);
}

TEST(MergeCoplanar, GridSidesBecomeOnePolygonWithTheirEdgeCorners) {
  const TriangleMesh cube = GridCube(2, 100);
  const std::vector<Polygon> polygons = v10::MergeCoplanar(cube.points, cube.triangles, 1.0);
  ASSERT_EQ(polygons.size(), 6u);
  // Four corners and four edge midpoints, which the neighbouring sides share;
  // the middle of each side is left inside.
  for (const Polygon& p : polygons) EXPECT_EQ(p.size(), 8u);
}

TEST(MergeCoplanar, KeepsCurvedSurfacesApart) {
  const TriangleMesh sphere = Fans(*v10::MakeShape("sphere"));
  const std::vector<Polygon> polygons = v10::MergeCoplanar(sphere.points, sphere.triangles, 1.0);
  EXPECT_EQ(polygons.size(), v10::MakeShape("sphere")->polygons.size());
}

struct SplitCase {
  const char* name;
  std::size_t corners;
  std::vector<std::size_t> pieces;
};

// Test names and failure messages show the row by its name.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

const SplitCase kSplitCases[] = {
    {"TwentyStays", 20, {20}},
    {"TwentyOne", 21, {20, 3}},
    {"Thirty", 30, {20, 12}},
    {"Forty", 40, {20, 20, 4}},
};

class SplitLong : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLong, FanPiecesCoverThePolygon) {
  std::vector<Polygon> polygons(1, Polygon(GetParam().corners));
  std::iota(polygons[0].begin(), polygons[0].end(), 0u);
  v10::SplitLongPolygons(polygons, 20);
  std::vector<std::size_t> sizes;
  std::size_t triangles = 0;
  for (const Polygon& p : polygons) {
    sizes.push_back(p.size());
    triangles += p.size() - 2;
    EXPECT_EQ(p[0], 0u);  // every piece fans from the first corner
  }
  EXPECT_EQ(sizes, GetParam().pieces);
  EXPECT_EQ(triangles, GetParam().corners - 2);
}

INSTANTIATE_TEST_SUITE_P(Polygons, SplitLong, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LeadWithTurningCorner, MovesAStraightCornerOutOfTheLead) {
  // A square with a corner in the middle of its first edge: 0, 1, 2 lie on a line.
  const std::vector<Vec3> points = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  Polygon p = {0, 1, 2, 3, 4};
  ASSERT_TRUE(v10::LeadWithTurningCorner(points, p));
  const Vec3 lead = v10::Cross(points[p[1]] - points[p[0]], points[p[2]] - points[p[0]]);
  EXPECT_GT(lead.z, 0);  // still counter-clockwise, as the whole polygon
  std::vector<std::uint32_t> cycle(p.begin(), p.end());
  std::rotate(cycle.begin(), std::find(cycle.begin(), cycle.end(), 0u), cycle.end());
  EXPECT_EQ(cycle, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));  // the order is only rotated

  Polygon line = {0, 1, 2};
  EXPECT_FALSE(v10::LeadWithTurningCorner(points, line));
}

TEST(OrientOutward, MendsAClosedNonConvexSurface) {
  // The torus: its inner faces look toward the centre, and only the
  // surface as a whole tells which way is out.
  TriangleMesh torus = Fans(*v10::MakeShape("torus"));
  const std::vector<Triangle> right = torus.triangles;
  for (std::size_t t = 0; t < torus.triangles.size(); t += 3)
    std::swap(torus.triangles[t][1], torus.triangles[t][2]);
  const std::size_t reversed = (right.size() + 2) / 3;
  EXPECT_EQ(v10::OrientOutward(torus.points, torus.triangles), reversed);
  EXPECT_EQ(torus.triangles, right);

  // Wholly inside out: every triangle is turned.
  for (Triangle& t : torus.triangles) std::swap(t[1], t[2]);
  EXPECT_EQ(v10::OrientOutward(torus.points, torus.triangles), right.size());
  EXPECT_EQ(torus.triangles, right);
}

TEST(OrientOutward, LonePiecesFaceAwayFromTheCentre) {
  const std::vector<Vec3> points = {{100, 0, 0},  {100, 10, 0},  {100, 0, 10},
                                    {-100, 0, 0}, {-100, 10, 0}, {-100, 0, 10}};
  std::vector<Triangle> triangles = {{0, 1, 2}, {3, 4, 5}};  // the second faces +x: inward
  EXPECT_EQ(v10::OrientOutward(points, triangles), 1u);
  EXPECT_EQ(triangles[1], (Triangle{3, 5, 4}));
}

}  // namespace
