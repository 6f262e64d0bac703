// Looking at a surface from all round: what lies inside another part is
// never seen, and each seen triangle's vote says which side faces out.
#include "mesh/outside_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

TEST(OutsideViews, APartInsideAnotherIsNeverSeen) {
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

TEST(OutsideViews, AReversedTriangleVotesInward) {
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
TEST(OutsideViews, ATinyTriangleOnTheSurfaceIsSeen) {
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

namespace {

// A sphere of 20,000 triangles round a cube that pokes out of it, one of
// the sphere's triangles reversed (its number returned), and a sliver far
// smaller than a pixel.
std::size_t SphereRoundACube(std::vector<Vec3>& points, std::vector<Triangle>& triangles) {
  AddCube(80, 0, points, triangles);
  constexpr int kRings = 100, kSegments = 101;
  const auto base = static_cast<std::uint32_t>(points.size());
  for (int i = 0; i <= kRings; ++i)
    for (int k = 0; k < kSegments; ++k) {
      const double polar = 3.14159265358979 * i / kRings, around = 6.28318530717959 * k / kSegments;
      points.push_back({100 * std::sin(polar) * std::cos(around),
                        100 * std::sin(polar) * std::sin(around), 100 * std::cos(polar)});
    }
  auto at = [&](int i, int k) {
    return base + static_cast<std::uint32_t>(i * kSegments + k % kSegments);
  };
  for (int i = 0; i < kRings; ++i)
    for (int k = 0; k < kSegments; ++k) {
      triangles.push_back({at(i, k), at(i + 1, k), at(i + 1, k + 1)});
      triangles.push_back({at(i, k), at(i + 1, k + 1), at(i, k + 1)});
    }
  // One on the equator, where every side view sees it.
  const std::size_t reversed = 12 + 2 * (kRings / 2 * kSegments);
  std::swap(triangles[reversed][1], triangles[reversed][2]);
  points.push_back({10, 10, 100.01});
  points.push_back({10.1, 10, 100.01});
  points.push_back({10, 10.1, 100.01});
  const auto n = static_cast<std::uint32_t>(points.size());
  triangles.push_back({n - 3, n - 2, n - 1});
  return reversed;
}

// The views drawn one at a time by all the workers see exactly what views
// drawn side by side see.
TEST(OutsideViews, OneViewAtATimeSeesTheSame) {
  std::vector<Vec3> points;
  std::vector<Triangle> triangles;
  const std::size_t reversed = SphereRoundACube(points, triangles);
  const v10::Sightings side_by_side = v10::LookFromOutside(points, triangles);
  const v10::Sightings one_at_a_time = v10::LookFromOutside(points, triangles, 0);
  EXPECT_EQ(one_at_a_time.seen, side_by_side.seen);
  EXPECT_EQ(one_at_a_time.facing, side_by_side.facing);
  // The test means something: parts are hidden, and the reversed one votes inward.
  EXPECT_LT(std::count(side_by_side.seen.begin(), side_by_side.seen.end(), true),
            static_cast<long>(triangles.size()));
  EXPECT_LT(side_by_side.facing[reversed], 0);
}

// A torus of radii 300 and 100 about the z axis, `around` points round its
// tube and `along` round the axis, each point rounded to whole numbers
// where `whole` is set.
void Torus(int around, int along, bool whole, std::vector<Vec3>& points,
           std::vector<Triangle>& triangles) {
  const auto kept = [whole](double value) { return whole ? std::round(value) : value; };
  for (int i = 0; i < along; ++i)
    for (int k = 0; k < around; ++k) {
      const double u = 6.283185307179586 * i / along, v = 6.283185307179586 * k / around;
      const double r = 300 + 100 * std::cos(v);
      points.push_back({kept(r * std::cos(u)), kept(r * std::sin(u)), kept(100 * std::sin(v))});
    }
  auto at = [&](int i, int k) {
    return static_cast<std::uint32_t>((i % along) * around + k % around);
  };
  for (int i = 0; i < along; ++i)
    for (int k = 0; k < around; ++k) {
      triangles.push_back({at(i, k), at(i + 1, k), at(i + 1, k + 1)});
      triangles.push_back({at(i, k), at(i + 1, k + 1), at(i, k + 1)});
    }
}

// A coarse torus on whole-number points, as an object is after rounding:
// few triangles, each over many pixels of every view.
void CoarseTorus(std::vector<Vec3>& points, std::vector<Triangle>& triangles) {
  Torus(7, 22, true, points, triangles);
}

// A fine torus of 240,000 triangles, most of each view's triangles far
// smaller than a pixel, with a fan of needles round its hole, a few
// thousandths of a pixel wide, pointing at pixel centres and just off them.
void FineTorus(std::vector<Vec3>& points, std::vector<Triangle>& triangles) {
  Torus(200, 600, false, points, triangles);
  for (int n = 0; n < 64; ++n) {
    const double a = 6.283185307179586 * n / 64, reach = 150 + n, wide = 0.01 + 0.001 * n;
    const auto first = static_cast<std::uint32_t>(points.size());
    points.push_back({0, 0, 0.5 * n});
    points.push_back({reach * std::cos(a), reach * std::sin(a), 0.5 * n});
    points.push_back({reach * std::cos(a) + wide, reach * std::sin(a) + wide, 0.5 * n + wide});
    triangles.push_back({first, first + 1, first + 2});
  }
}

// Every triangle's votes, folded into one number.
std::uint64_t Fingerprint(const v10::Sightings& s) {
  std::uint64_t print = 1469598103934665603u;
  for (std::size_t t = 0; t < s.facing.size(); ++t) {
    print = (print ^ static_cast<std::uint64_t>(s.facing[t])) * 1099511628211u;
    print = (print ^ (s.seen[t] ? 1u : 0u)) * 1099511628211u;
  }
  return print;
}

// The imports' objects depend on every vote being what it was when those
// objects were made: each pixel's coverage and depth come out of the same
// arithmetic, however the views are drawn (lanes, bands, workers). The
// figures are those of the plain one-row-at-a-time drawing.
TEST(OutsideViews, TheVotesAreExactlyThoseOfThePlainDrawing) {
  struct Surface {
    const char* name;
    void (*make)(std::vector<Vec3>&, std::vector<Triangle>&);
    std::uint64_t fingerprint;
    long facing_sum;
    long seen;
  };
  const Surface surfaces[] = {
      {"coarse torus", CoarseTorus, 0xba3a6946fb9d82ae, 327173, 308},
      {"sphere round a cube",
       [](std::vector<Vec3>& p, std::vector<Triangle>& t) { SphereRoundACube(p, t); },
       0x03ddfa44fdc4ad02, 409981, 14874},
      {"fine torus", FineTorus, 0x5e7f1da67ed84333, 515334, 240064},
  };
  for (const Surface& surface : surfaces) {
    std::vector<Vec3> points;
    std::vector<Triangle> triangles;
    surface.make(points, triangles);
    for (std::size_t bytes : {v10::kSideBySideBytes, std::size_t{0}}) {
      const v10::Sightings s = v10::LookFromOutside(points, triangles, bytes);
      long facing_sum = 0;
      for (long f : s.facing) facing_sum += f;
      EXPECT_EQ(facing_sum, surface.facing_sum) << surface.name << ", " << bytes;
      EXPECT_EQ(std::count(s.seen.begin(), s.seen.end(), true), surface.seen)
          << surface.name << ", " << bytes;
      EXPECT_EQ(Fingerprint(s), surface.fingerprint) << surface.name << ", " << bytes;
    }
  }
}

}  // namespace
