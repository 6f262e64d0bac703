// Looking at a surface from all round: what lies inside another part is
// never seen, and each seen triangle's vote says which side faces out.
#include "visibility.h"

#include <gtest/gtest.h>

namespace {

using v10::Triangle;
using v10::Vec3;

// A cube of half-size h, counter-clockwise seen from outside, two
// triangles a face, its corners numbered from `base`.
void AddCube(double h, std::uint32_t base, std::vector<Vec3>& points,
             std::vector<Triangle>& triangles) {
  for (int i = 0; i < 8; ++i) points.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    auto c = [&](int k) { return base + static_cast<std::uint32_t>(f[k]); };
    triangles.push_back({c(0), c(1), c(2)});
    triangles.push_back({c(0), c(2), c(3)});
  }
}

TEST(Visibility, APartInsideAnotherIsNeverSeen) {
  std::vector<Vec3> points;
  std::vector<Triangle> triangles;
  AddCube(100, 0, points, triangles);
  AddCube(40, 8, points, triangles);
  const v10::Sightings s = v10::LookFromOutside(points, triangles);
  for (std::size_t t = 0; t < 12; ++t) {
    EXPECT_TRUE(s.seen[t]) << "outer triangle " << t;
    EXPECT_GT(s.facing[t], 0) << "outer triangle " << t;
  }
  for (std::size_t t = 12; t < 24; ++t) {
    EXPECT_FALSE(s.seen[t]) << "inner triangle " << t;
    EXPECT_EQ(s.facing[t], 0) << "inner triangle " << t;
  }
}

TEST(Visibility, AReversedTriangleVotesInward) {
  std::vector<Vec3> points;
  std::vector<Triangle> triangles;
  AddCube(100, 0, points, triangles);
  std::swap(triangles[5][1], triangles[5][2]);
  const v10::Sightings s = v10::LookFromOutside(points, triangles);
  for (std::size_t t = 0; t < 12; ++t)
    if (t == 5)
      EXPECT_LT(s.facing[t], 0);
    else
      EXPECT_GT(s.facing[t], 0) << "triangle " << t;
}

// A triangle far smaller than a pixel on the outside still counts as seen.
TEST(Visibility, ATinyTriangleOnTheSurfaceIsSeen) {
  std::vector<Vec3> points;
  std::vector<Triangle> triangles;
  AddCube(100, 0, points, triangles);
  points.push_back({10, 10, 100.01});
  points.push_back({10.1, 10, 100.01});
  points.push_back({10, 10.1, 100.01});
  triangles.push_back({8, 9, 10});
  const v10::Sightings s = v10::LookFromOutside(points, triangles);
  EXPECT_TRUE(s.seen[12]);
  EXPECT_GT(s.facing[12], 0);
}

}  // namespace
