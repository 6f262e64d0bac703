// The light's own circling and the shade of a dot product.
#include <gtest/gtest.h>

#include <ostream>

#include "engine_scene.h"
#include "geometry/light.h"
#include "math/tables.h"
#include "object/object.h"

namespace {

// Checks how the light turns from call to call, and how its dot product with a vertex normal
// becomes a shade. The fixture resets the shared engine globals, builds the angle tables and then
// sets up the light, so each test starts from the same state. Vectors are fixed point with 65536
// as 1.0, and the shade is 56 + floor(40 * dot).
class LightFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_scene::ResetEngine();
    CreateLookupTables();
    SetupLightSource();
  }
};

using LightTest = LightFixture;

TEST_F(LightTest, StartsAlongPlusZWithAnglesZero) {
  EXPECT_EQ(LightSource.x, 0);
  EXPECT_EQ(LightSource.y, 0);
  EXPECT_EQ(LightSource.z, 65536);
  EXPECT_EQ(LightSource.ax, 0);
  EXPECT_EQ(LightSource.ay, 0);
  EXPECT_EQ(LightSource.az, 0);
}

TEST_F(LightTest, FirstTurnNinetiethAndNinetyFirst) {
  RotateLightSource();
  EXPECT_EQ(LightSource.ax, 8);
  EXPECT_EQ(LightSource.ay, 8);
  EXPECT_EQ(LightSource.az, 8);
  EXPECT_EQ(LightSource.wx, 4241);
  EXPECT_EQ(LightSource.wy, -65238);
  EXPECT_EQ(LightSource.wz, 4560);
  // Each call adds 8 to the angles, so 90 calls add 720, one full turn, and the angles are back at
  // 0. Call 91 must then repeat call 1 exactly, which fails if rounding errors pile up from turn
  // to turn.
  for (int call = 2; call <= 90; ++call) RotateLightSource();
  EXPECT_EQ(LightSource.ax, 0);
  EXPECT_EQ(LightSource.ay, 0);
  EXPECT_EQ(LightSource.az, 0);
  EXPECT_EQ(LightSource.wx, 0);
  EXPECT_EQ(LightSource.wy, -65536);
  EXPECT_EQ(LightSource.wz, 0);
  RotateLightSource();
  EXPECT_EQ(LightSource.wx, 4241);
  EXPECT_EQ(LightSource.wy, -65238);
  EXPECT_EQ(LightSource.wz, 4560);
}

struct ShadeCase {
  Fixedpoint dot;
  std::int16_t shade;
};
void PrintTo(const ShadeCase& c, std::ostream* out) {
  *out << "dot " << c.dot << ", shade " << c.shade;
}

class ShadeTest : public LightFixture, public ::testing::WithParamInterface<ShadeCase> {};

// With the light along +x, a normal (d, 0, 0) gives the dot product d.
TEST_P(ShadeTest, IsFiftySixPlusTheFlooredFortyfoldDot) {
  // With wy and wz zero, Nwy and Nwz drop out of the sum, so setting Nwx alone fixes the dot
  // product.
  LightSource.wx = 65536, LightSource.wy = 0, LightSource.wz = 0;
  Object.NumOfVertices = 1;
  Object.Vertex[0].Nwx = GetParam().dot;
  CalculateColor();
  EXPECT_EQ(DotProduct, GetParam().dot);
  EXPECT_EQ(Object.Vertex[0].shadedcolor, GetParam().shade);
}

// The cases sit on both sides of a step: 1638 * 40 = 65520 is still below 65536 and gives 56,
// while 1639 * 40 = 65560 gives 57. Flooring, not truncation, takes -1 to 55.
INSTANTIATE_TEST_SUITE_P(DotProducts, ShadeTest,
                         ::testing::Values(ShadeCase{-65537, 15}, ShadeCase{-65536, 16},
                                           ShadeCase{-32768, 36}, ShadeCase{-1, 55},
                                           ShadeCase{0, 56}, ShadeCase{1638, 56},
                                           ShadeCase{1639, 57}, ShadeCase{32768, 76},
                                           ShadeCase{65535, 95}, ShadeCase{65536, 96}),
                         [](const auto& info) {
                           const Fixedpoint d = info.param.dot;
                           // Test names may not hold a minus sign, so -32768 becomes minus_32768.
                           return (d < 0 ? "minus_" : "") + std::to_string(d < 0 ? -d : d);
                         });

TEST_F(LightTest, NinetiethFrameShadesTheThreeAxes) {
  for (int call = 1; call <= 90; ++call) RotateLightSource();
  Object.NumOfVertices = 3;
  // After 90 turns the light points along -y, so the three dot products are -1.0, 0 and 1.0.
  // Vertex 1 relies on the reset having left its Nwy at zero.
  Object.Vertex[0].Nwy = 65536;
  Object.Vertex[1].Nwx = 65536;
  Object.Vertex[2].Nwy = -65536;
  CalculateColor();
  EXPECT_EQ(Object.Vertex[0].shadedcolor, 16);
  EXPECT_EQ(Object.Vertex[1].shadedcolor, 56);
  EXPECT_EQ(Object.Vertex[2].shadedcolor, 96);
}

}  // namespace
