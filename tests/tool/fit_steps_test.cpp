// The fit's first steps on small meshes: which corners are joined and which
// triangles go, and the simplifier's work on only the positions it needs.
#include "mesh/fit_steps.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using v10::Triangle;
using v10::TriangleSoup;
using v10::Vec3;

struct JoinCase {
  const char* name;
  TriangleSoup soup;
  std::size_t degenerate, repeated;
  std::vector<Triangle> triangles;  // as joined
  std::size_t positions;
};

// Positions 0..3 of a square, and copies of them under other numbers.
const std::vector<Vec3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},   {0, 1, 0},
                                   {1, 0, 0}, {1, 1, 0}, {-0.0, 0, 0}};

const JoinCase kJoinCases[] = {
    {"two halves of a square", {kSquare, {{0, 1, 2}, {0, 2, 3}}}, 0, 0, {{0, 1, 2}, {0, 2, 3}}, 4},
    {"the same corners again, turned and reversed",
     {kSquare, {{0, 1, 2}, {1, 2, 0}, {2, 1, 0}, {0, 2, 3}}},
     0,
     2,
     {{0, 1, 2}, {0, 2, 3}},
     4},
    {"the same places under other numbers",
     {kSquare, {{0, 1, 2}, {6, 5, 4}, {3, 0, 2}}},
     0,
     1,
     {{0, 1, 2}, {3, 0, 2}},
     4},
    {"two corners at one place", {kSquare, {{0, 1, 4}, {0, 2, 3}}}, 1, 0, {{0, 2, 3}}, 4},
    {"a repeat of a triangle dropped for two corners at one place is no repeat",
     {kSquare, {{1, 4, 2}, {1, 2, 4}, {0, 1, 2}}},
     2,
     0,
     {{2, 0, 1}},
     3},
};

class Join : public ::testing::TestWithParam<JoinCase> {};

TEST_P(Join, DropsWhatHasNoAreaAndWhatComesAgain) {
  const JoinCase& c = GetParam();
  v10::fit::Source source;
  v10::FitResult result;
  ASSERT_TRUE(v10::fit::JoinAndCentre(c.soup, source, result)) << result.error;
  EXPECT_EQ(result.report.dropped_degenerate, c.degenerate);
  EXPECT_EQ(result.report.dropped_repeated, c.repeated);
  EXPECT_EQ(source.triangles, c.triangles);
  EXPECT_EQ(source.centred.size(), c.positions);
  EXPECT_EQ(result.report.input_triangles, c.soup.triangles.size());
}

INSTANTIATE_TEST_SUITE_P(Soups, Join, ::testing::ValuesIn(kJoinCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// A sphere of `rings` x `segments` x 2 triangles on every other position:
// the positions between are unused, the first and last lie beyond the
// sphere on every axis, and some unused ones come just before a used one
// at its place (the library then lets the first stand for both).
void SparseSphere(int rings, int segments, std::vector<Vec3>& points,
                  std::vector<Triangle>& triangles) {
  points.push_back({-2, -2, -2});
  auto at = [&](int i, int k) {
    return static_cast<std::uint32_t>(2 + 2 * (i * segments + k % segments));
  };
  for (int i = 0; i <= rings; ++i)
    for (int k = 0; k < segments; ++k) {
      const double polar = 3.14159265358979 * (i + 0.5) / (rings + 1),
                   around = 6.28318530717959 * k / segments;
      const Vec3 p{std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around),
                   std::cos(polar)};
      points.push_back(k % 7 == 0 ? p : Vec3{0.5 * p.x, 0.5 * p.y, 0.5 * p.z});
      points.push_back(p);
    }
  points.push_back({2, 2, 2});
  for (int i = 0; i < rings; ++i)
    for (int k = 0; k < segments; ++k) {
      triangles.push_back({at(i, k), at(i + 1, k), at(i + 1, k + 1)});
      triangles.push_back({at(i, k), at(i + 1, k + 1), at(i, k + 1)});
    }
}

// Keeping the topology from a mesh simplified once, the simplifier is given
// only the positions that mesh uses (and those that can change its result):
// every target gives what the library gives on all the positions.
TEST(Simplifier, OnTheUsedPositionsGivesWhatAllOfThemGive) {
  std::vector<Vec3> points;
  std::vector<Triangle> triangles;
  SparseSphere(60, 80, points, triangles);
  constexpr std::size_t kFirst = 4000;
  v10::fit::Simplifier simplifier(points, triangles);
  simplifier.UseReduced(kFirst);
  // The same first simplification, then each target on all the positions.
  v10::fit::Simplifier whole(points, triangles);
  const std::vector<Triangle> reduced = whole.Reduce(false, kFirst);
  ASSERT_LT(reduced.size(), triangles.size());
  ASSERT_EQ(simplifier.base_triangles(), reduced.size());
  std::vector<unsigned int> indices;
  for (const Triangle& t : reduced) indices.insert(indices.end(), t.begin(), t.end());
  std::vector<float> floats;
  for (const Vec3& p : points)
    floats.insert(floats.end(),
                  {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  for (std::size_t target :
       {std::size_t{3000}, std::size_t{1000}, std::size_t{300}, std::size_t{40}}) {
    std::vector<unsigned int> out(indices.size());
    float error = 0;
    const std::size_t kept =
        meshopt_simplify(out.data(), indices.data(), indices.size(), floats.data(), points.size(),
                         3 * sizeof(float), target * 3, 1.0f, 0, &error);
    std::vector<Triangle> expected;
    for (std::size_t i = 0; i + 2 < kept; i += 3)
      expected.push_back({out[i], out[i + 1], out[i + 2]});
    EXPECT_EQ(simplifier.Reduce(false, target), expected) << target;
    EXPECT_LT(expected.size(), reduced.size()) << target;
  }
}

}  // namespace
