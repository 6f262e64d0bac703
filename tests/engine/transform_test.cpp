// Turning, placing and projecting vertices, and the frame's erase box.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "engine_scene.h"
#include "frame/frame.h"
#include "geometry/erase_boxes.h"
#include "geometry/transform.h"
#include "math/tables.h"
#include "object/object.h"

namespace {

// Starts each test from a reset engine, rebuilt trig tables and a placed object. The expected
// screen values count on that placement: with the object 1024 units from the eye, x = 100 shows 25
// columns from the centre.
class TransformFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_scene::ResetEngine();
    CreateLookupTables();
    PlaceObject();
  }

  // Replaces the count and the first vertices.size() model positions only. Coordinates are whole
  // units that must fit 16 bits, since they are narrowed before becoming 16.16.
  static void SetVertices(const std::vector<std::array<int, 3>>& vertices) {
    Object.NumOfVertices = static_cast<std::int16_t>(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      Object.Vertex[i].Vox = FixedFromInt(static_cast<std::int16_t>(vertices[i][0]));
      Object.Vertex[i].Voy = FixedFromInt(static_cast<std::int16_t>(vertices[i][1]));
      Object.Vertex[i].Voz = FixedFromInt(static_cast<std::int16_t>(vertices[i][2]));
    }
  }
};

// One vertex's model position and the values expected after RotateObject: w in 16.16 before the
// object's position is added, s in whole pixels and whole depth. Angles are in half degrees, so
// 120 is sixty degrees.
struct VertexCase {
  const char* name;
  std::int16_t ax, ay, az;
  int x, y, z;
  Fixedpoint wx, wy, wz;
  std::int16_t sx, sy, sz;
};
// googletest finds this by argument lookup and prints the name in place of a dump of the struct's
// bytes.
void PrintTo(const VertexCase& c, std::ostream* out) {
  *out << c.name;
}

class RotateObjectTest : public TransformFixture,
                         public ::testing::WithParamInterface<VertexCase> {};

TEST_P(RotateObjectTest, TurnsPlacesAndProjects) {
  const VertexCase& c = GetParam();
  Object.Ax = c.ax, Object.Ay = c.ay, Object.Az = c.az;
  SetVertices({{c.x, c.y, c.z}});
  RotateObject();
  const VertexTYPE& v = Object.Vertex[0];
  EXPECT_EQ(v.Vwx, c.wx);
  EXPECT_EQ(v.Vwy, c.wy);
  EXPECT_EQ(v.Vwz, c.wz);
  EXPECT_EQ(v.Vsx, c.sx);
  EXPECT_EQ(v.Vsy, c.sy);
  EXPECT_EQ(v.Vsz, c.sz);
}

// A whole number as 16.16. The product must fit 32 bits, so n stays within -32768 to 32767.
constexpr Fixedpoint k(int n) {
  return n * 65536;
}

// Even at angles 0 the axes change places: model z becomes world y (up) and model y becomes world
// z (nearer). Screen values are floored: x = 1 gives 159.75, so 159, x = -1 gives 160.25, so 160,
// and a depth of -937.4 becomes -938.
INSTANTIATE_TEST_SUITE_P(
    Vertices, RotateObjectTest,
    ::testing::Values(
        VertexCase{"plus_x_shows_left", 0, 0, 0, 100, 0, 0, k(100), 0, 0, 135, 120, -1024},
        VertexCase{"one_unit_right_of_centre", 0, 0, 0, 1, 0, 0, k(1), 0, 0, 159, 120, -1024},
        VertexCase{"minus_one_floors_to_centre", 0, 0, 0, -1, 0, 0, k(-1), 0, 0, 160, 120, -1024},
        VertexCase{"plus_z_shows_up", 0, 0, 0, 0, 0, 100, 0, k(100), 0, 160, 95, -1024},
        VertexCase{"plus_y_comes_near", 0, 0, 0, 0, 100, 0, 0, 0, k(100), 160, 120, -924},
        VertexCase{"x_and_y", 0, 0, 0, 100, 100, 0, k(100), 0, k(100), 132, 120, -924},
        VertexCase{"az_sixty_degrees", 0, 0, 120, 100, 0, 0, k(50), 5675500, 0, 147, 98, -1024},
        VertexCase{"ax_sixty_degrees", 120, 0, 0, 0, 100, 0, 0, 5675500, k(50), 160, 97, -974},
        VertexCase{"ay_sixty_degrees", 0, 120, 0, 100, 0, 0, k(50), 0, 5675500, 146, 120, -938},
        VertexCase{"all_three_angles", 8, 712, 6, 50, -30, 20, 3060099, 1332322, -2276239, 148, 115,
                   -1059}),
    [](const auto& info) { return std::string(info.param.name); });

// The box starts inside out at 320, 240, 0, 0. Left and top are held at 0 or more, right and
// bottom at 319 and 239 or less. Vertices at columns 360 and 385 thus leave left at 320 and right
// at 319, which is empty, while columns -40 and -65 give 0 and 0, one column wide.
struct BoxCase {
  const char* name;
  std::vector<std::array<int, 3>> vertices;
  std::int16_t left, top, right, bottom;
};
void PrintTo(const BoxCase& c, std::ostream* out) {
  *out << c.name;
}

class EraseBoxTest : public TransformFixture, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(EraseBoxTest, BoundsTheVerticesClampedOnOneSideOnly) {
  SetVertices(GetParam().vertices);
  eboxleft1 = eboxtop1 = eboxright1 = eboxbottom1 = 77;  // nothing of before is read
  RotateObject();
  EXPECT_EQ(eboxleft1, GetParam().left);
  EXPECT_EQ(eboxtop1, GetParam().top);
  EXPECT_EQ(eboxright1, GetParam().right);
  EXPECT_EQ(eboxbottom1, GetParam().bottom);
}

// At angles 0 a vertex (x, 0, z) lands at column 160 - x/4, line 120 - z/4.
INSTANTIATE_TEST_SUITE_P(
    Boxes, EraseBoxTest,
    ::testing::Values(
        BoxCase{"no_vertices_leaves_it_empty", {}, 320, 240, 0, 0},
        BoxCase{"on_the_page", {{100, 0, 0}, {-40, 0, 80}}, 135, 100, 170, 120},
        BoxCase{"wholly_right_is_empty", {{-800, 0, 0}, {-900, 0, 40}}, 320, 110, 319, 120},
        BoxCase{"wholly_left_is_column_zero", {{800, 0, 0}, {900, 0, 40}}, 0, 110, 0, 120},
        BoxCase{"wholly_below_is_empty", {{0, 0, -600}, {40, 0, -700}}, 150, 240, 160, 239},
        BoxCase{"wholly_above_is_line_zero", {{0, 0, 600}, {40, 0, 700}}, 150, 0, 160, 0},
        BoxCase{"overhanging_every_side", {{900, 0, 900}, {-900, 0, -900}}, 0, 0, 319, 239}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
