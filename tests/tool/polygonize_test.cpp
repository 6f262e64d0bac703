// The steps that turn triangles into the demo's polygons.
#include "mesh/polygonize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numbers>
#include <numeric>

#include "mesh/shapes.h"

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

namespace {

// Outlines in the plane z = 0 (or tilted out of it), counter-clockwise.
struct OutlineCase {
  const char* name;
  std::function<std::vector<Vec3>()> make;
  bool simple;  // does not cross or touch itself: the triangles tile it exactly
};

void PrintTo(const OutlineCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Vec3> Star(int corners, int lobes, double depth) {
  std::vector<Vec3> p;
  for (int i = 0; i < corners; ++i) {
    const double a = 2 * std::numbers::pi * i / corners, r = 1 + depth * std::sin(lobes * a);
    p.push_back({100 * r * std::cos(a), 100 * r * std::sin(a), 0});
  }
  return p;
}

// A comb: teeth along the bottom, the back along the top, every tooth's
// corners reflex at its root.
std::vector<Vec3> Comb(int teeth) {
  std::vector<Vec3> p;
  for (int t = 0; t < teeth; ++t) {
    p.push_back({4.0 * t, 0, 0});
    p.push_back({4.0 * t + 2, 0, 0});
    p.push_back({4.0 * t + 2, 10, 0});
    p.push_back({4.0 * t + 4, 10, 0});
  }
  p.push_back({4.0 * teeth, 20, 0});
  p.push_back({0, 20, 0});
  return p;
}

// Turns the outline out of the z = 0 plane about a slanted axis.
std::vector<Vec3> Tilted(std::vector<Vec3> p) {
  for (Vec3& v : p) v = {v.x, 0.6 * v.y - 0.8 * v.z, 0.8 * v.y + 0.6 * v.z};
  return p;
}

const OutlineCase kOutlines[] = {
    {"ConvexHexagon", [] { return Star(6, 0, 0); }, true},
    {"Star", [] { return Star(40, 5, 0.5); }, true},
    {"TiltedStar", [] { return Tilted(Star(40, 5, 0.5)); }, true},
    {"Comb", [] { return Comb(30); }, true},
    // The ear at the first corner would hold the inner corners of the U.
    {"U",
     [] {
       return std::vector<Vec3>{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0},
                                {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
     },
     true},
    {"StarOf100000", [] { return Star(100000, 7, 0.3); }, true},
    {"StraightCorners",
     [] {
       return std::vector<Vec3>{{0, 0, 0},   {5, 0, 0}, {10, 0, 0},
                                {10, 10, 0}, {5, 5, 0}, {0, 10, 0}};
     },
     true},
    // The outline runs round a square twice: triangles still, no crash.
    {"RunsRoundTwice",
     [] {
       return std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
     },
     false},
    // A bow tie crosses itself.
    {"BowTie",
     [] {
       return std::vector<Vec3>{{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}};
     },
     false},
};

class Triangulate : public ::testing::TestWithParam<OutlineCase> {};

// Whether p lies inside the outline, seen along the normal's largest axis.
bool Inside(const std::vector<Vec3>& outline, Vec3 normal, Vec3 p) {
  const int drop = std::abs(normal.z) >= std::max(std::abs(normal.x), std::abs(normal.y)) ? 2
                   : std::abs(normal.y) >= std::abs(normal.x)                             ? 1
                                                                                          : 0;
  auto flat = [&](Vec3 v) {
    return drop == 2 ? std::pair{v.x, v.y} : drop == 1 ? std::pair{v.z, v.x} : std::pair{v.y, v.z};
  };
  const auto [px, py] = flat(p);
  bool in = false;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const auto [ax, ay] = flat(outline[i]);
    const auto [bx, by] = flat(outline[j]);
    if ((ay > py) != (by > py) && px < ax + (py - ay) * (bx - ax) / (by - ay)) in = !in;
  }
  return in;
}

// n - 2 triangles on the polygon's own corners; for a simple outline each
// runs its way round, lies inside it, and together they cover its area.
TEST_P(Triangulate, TilesTheOutline) {
  const std::vector<Vec3> points = GetParam().make();
  std::vector<std::uint32_t> corners(points.size());
  std::iota(corners.begin(), corners.end(), 0u);
  const std::vector<Triangle> triangles = v10::TriangulatePolygon(points, corners);
  ASSERT_EQ(triangles.size(), points.size() - 2);
  for (const Triangle& t : triangles)
    for (std::uint32_t c : t) ASSERT_LT(c, points.size());
  if (!GetParam().simple) return;
  const Vec3 normal = v10::NewellNormal(points.size(), [&](std::size_t i) { return points[i]; });
  const double area = v10::Length(normal);
  double covered = 0;
  // Inside() walks the whole outline: a thousand triangles of a long one.
  const std::size_t stride = std::max<std::size_t>(1, triangles.size() / 1000);
  for (std::size_t k = 0; k < triangles.size(); ++k) {
    const Triangle& t = triangles[k];
    const double twice =
        v10::Dot(v10::Cross(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]), normal) /
        area;
    ASSERT_GE(twice, -1e-9 * area) << "a triangle runs the other way";
    covered += twice;
    if (k % stride == 0 && twice > 1e-9 * area) {
      ASSERT_TRUE(Inside(points, normal, (points[t[0]] + points[t[1]] + points[t[2]]) * (1.0 / 3)))
          << "a triangle outside the outline";
    }
  }
  EXPECT_NEAR(covered, area, 1e-6 * area);
}

INSTANTIATE_TEST_SUITE_P(Outlines, Triangulate, ::testing::ValuesIn(kOutlines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
