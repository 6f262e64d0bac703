// Vertex normals: the unit direction from the centre, truncated, and turned
// like the vertices but stored negated.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine_scene.h"
#include "geometry/light.h"
#include "geometry/normals.h"
#include "math/tables.h"
#include "object/object.h"

namespace {

// Checks vertex normals from their making to their shading. CalculateNormals turns a vertex
// position into a unit vector, RotateNormals turns that into the world normal, and CalculateColor
// shades it against the light. RotateNormalsAndShade does the last two in one pass and must give
// the same results to the bit. All of them work on the global Object, so each test resets the
// engine before filling in its vertices.
struct NormalCase {
  const char* name;
  int x, y, z;
  Fixedpoint nx, ny, nz;
};
void PrintTo(const NormalCase& c, std::ostream* out) {
  *out << c.name;
}

class CalculateNormalsTest : public ::testing::TestWithParam<NormalCase> {
 protected:
  void SetUp() override { engine_scene::ResetEngine(); }
};

TEST_P(CalculateNormalsTest, PointsFromTheCentreToTheVertex) {
  const NormalCase& c = GetParam();
  Object.NumOfVertices = 1;
  Object.Vertex[0].Vox = FixedFromInt(static_cast<std::int16_t>(c.x));
  Object.Vertex[0].Voy = FixedFromInt(static_cast<std::int16_t>(c.y));
  Object.Vertex[0].Voz = FixedFromInt(static_cast<std::int16_t>(c.z));
  CalculateNormals();
  EXPECT_EQ(Object.Vertex[0].Nox, c.nx);
  EXPECT_EQ(Object.Vertex[0].Noy, c.ny);
  EXPECT_EQ(Object.Vertex[0].Noz, c.nz);
}

// Each component is divided by the vector's length and truncated: for (-3, 4, 0) the length is 5,
// and -0.6 * 65536 = -39321.6 becomes -39321, where flooring would give -39322. Length must not
// matter, so 2 and 500 along x both give 65536. A vertex at the centre has length zero and must
// yield a zero normal.
INSTANTIATE_TEST_SUITE_P(
    Vertices, CalculateNormalsTest,
    ::testing::Values(NormalCase{"along_x", 100, 0, 0, 65536, 0, 0},
                      NormalCase{"along_minus_y", 0, -5, 0, 0, -65536, 0},
                      NormalCase{"near_along_x", 2, 0, 0, 65536, 0, 0},
                      NormalCase{"far_along_x", 500, 0, 0, 65536, 0, 0},
                      NormalCase{"diagonal", 1, 1, 0, 46340, 46340, 0},
                      NormalCase{"space_diagonal", 1, 1, 1, 37837, 37837, 37837},
                      NormalCase{"truncated_toward_zero", -3, 4, 0, -39321, 52428, 0},
                      NormalCase{"at_the_centre_is_zero", 0, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RotateNormalsTest, AtAnglesZeroSwapsYAndZAndNegates) {
  engine_scene::ResetEngine();
  CreateLookupTables();
  Object.NumOfVertices = 3;
  Object.Vertex[0].Nox = 65536;
  Object.Vertex[1].Noy = 65536;
  Object.Vertex[2].Noz = 65536;
  RotateNormals();
  // Row i is the image of the unit vector along axis i, so together the rows spell out the whole
  // mapping (x, y, z) to (-x, -z, -y).
  const Fixedpoint expected[3][3] = {{-65536, 0, 0}, {0, 0, -65536}, {0, -65536, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Object.Vertex[i].Nwx, expected[i][0]) << i;
    EXPECT_EQ(Object.Vertex[i].Nwy, expected[i][1]) << i;
    EXPECT_EQ(Object.Vertex[i].Nwz, expected[i][2]) << i;
  }
}

// The fused pass against its two stages, for counts that fill the lanes,
// leave a tail and are empty (DotProduct then keeps its value).
class NormalsAndShadeTest : public ::testing::TestWithParam<int> {};

TEST_P(NormalsAndShadeTest, EqualsRotateNormalsThenCalculateColor) {
  engine_scene::ResetEngine();
  CreateLookupTables();
  const int n = GetParam();
  Object.NumOfVertices = static_cast<std::int16_t>(n);
  // A fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same normals on every
  // run, so a failing vertex can be reproduced.
  std::uint32_t random = 99u;
  const auto next = [&random] {
    random = random * 1664525u + 1013904223u;
    return static_cast<Fixedpoint>(random);
  };
  for (int i = 0; i < n; ++i) {
    // The remainder keeps the sign of the signed value, so it runs from -65536 to 65536, which is
    // -1.0 to 1.0 inclusive.
    Object.Vertex[i].Nox = next() % 65537;
    Object.Vertex[i].Noy = next();  // past the unit range as well
    Object.Vertex[i].Noz = next() % 65537;
  }
  Object.Ax = 96, Object.Ay = 631, Object.Az = 18;
  LightSource.wx = 4241, LightSource.wy = -65238, LightSource.wz = 4560;
  // This marker shows whether a pass over no vertices leaves DotProduct alone. It is set again
  // before the fused pass, because otherwise that pass would start from the result of the two
  // stages.
  DotProduct = 12345;
  RotateNormals();
  CalculateColor();
  // The results are copied out because the fused pass writes to the same vertices.
  std::vector<VertexTYPE> two_stages(Object.Vertex, Object.Vertex + n);
  const Fixedpoint dot = DotProduct;
  for (int i = 0; i < n; ++i) {
    // Overwriting the outputs makes a vertex that the fused pass skips show up as a mismatch;
    // otherwise the values left by the two stages would pass the comparison.
    Object.Vertex[i].Nwx = Object.Vertex[i].Nwy = Object.Vertex[i].Nwz = 0x5A5A5A5A;
    Object.Vertex[i].shadedcolor = 0x5A5A;
  }
  DotProduct = 12345;
  RotateNormalsAndShade();
  EXPECT_EQ(DotProduct, dot);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(Object.Vertex[i].Nwx, two_stages[i].Nwx) << "vertex " << i;
    EXPECT_EQ(Object.Vertex[i].Nwy, two_stages[i].Nwy) << "vertex " << i;
    EXPECT_EQ(Object.Vertex[i].Nwz, two_stages[i].Nwz) << "vertex " << i;
    EXPECT_EQ(Object.Vertex[i].shadedcolor, two_stages[i].shadedcolor) << "vertex " << i;
  }
}

// With a count of 0 the vertex loops check nothing, and the DotProduct comparison is the whole
// test.
INSTANTIATE_TEST_SUITE_P(Counts, NormalsAndShadeTest, ::testing::Values(0, 5, 8, 13, 300),
                         [](const auto& info) { return std::to_string(info.param) + "_vertices"; });

}  // namespace
