// The turning steps and the projection in vector lanes against the same
// steps one vertex at a time: equal in every lane for table angles and for
// arbitrary 32-bit values, where the products leave the 16.16 range and
// wrap.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_scene.h"
#include "geometry/turn_lanes.h"
#include "math/tables.h"
#include "object/object.h"

namespace {

// SplitMix64: the same numbers from every compiler and library.
class Random {
 public:
  // The state advances by a fixed odd step and only the returned copy is mixed, so the sequence
  // depends on nothing but the starting state. Unsigned arithmetic makes the wrapping well
  // defined.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value of one of the kinds a fault shows on: whole numbers, unit
  // normals, the extremes, and any 32 bits at all.
  Fixedpoint Value() {
    // One draw supplies both the kind and the value. Two of the five remainders fall to the
    // default, so about two fifths of the values are arbitrary bits.
    const std::uint64_t r = Next();
    switch (r % 5) {
      case 0:
        // The 16-bit cast keeps the whole part within -32768 to 32767, so the product still fits a
        // signed 32-bit value.
        return static_cast<Fixedpoint>(static_cast<std::int16_t>(r >> 16)) * 65536;
      case 1:
        // 131073 remainders shifted down by 65536 give -65536 to 65536, which is -1.0 to 1.0 in
        // 16.16 with both ends included.
        return static_cast<Fixedpoint>(static_cast<std::int64_t>((r >> 16) % 131073) - 65536);
      case 2:
        return (r >> 8) % 2 ? INT32_MAX : INT32_MIN;
      default:
        return static_cast<Fixedpoint>(static_cast<std::uint32_t>(r >> 16));
    }
  }

 private:
  // A fixed start, and each test makes its own Random, so a failing trial number comes back on the
  // next run whatever other tests ran before.
  std::uint64_t state_ = 20261222;
};

// Picks which triple of a vertex is turned: offset is the byte position within VertexTYPE of the
// first of three adjacent Fixedpoint values.
struct Fields {
  const char* name;
  std::size_t offset;
};
void PrintTo(const Fields& f, std::ostream* out) {
  *out << f.name;
}

class TurnLanesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so the lane functions are not
    // called on a processor without them.
    if (!TurnLanesInUse()) GTEST_SKIP() << "no vector lanes on this processor";
    engine_scene::ResetEngine();
    CreateLookupTables();
  }

  // The first lane that differs, or -1.
  static int FirstDifferentLane(const TurnAngles& a, int first, std::size_t field) {
    // Both results start uninitialised, so each function has to write x, y and z of every lane for
    // the comparison to mean anything.
    TurnedEight lanes, one_by_one;
    TurnEightVertices(a, first, field, lanes);
    TurnEightVerticesOneByOne(a, first, field, one_by_one);
    for (int k = 0; k < kTurnLanes; ++k) {
      if (lanes.x[k] != one_by_one.x[k] || lanes.y[k] != one_by_one.y[k] ||
          lanes.z[k] != one_by_one.z[k])
        return k;
    }
    return -1;
  }
};

class TurnLanesTest : public TurnLanesFixture, public ::testing::WithParamInterface<Fields> {};

TEST_P(TurnLanesTest, EveryLaneTurnsAsTurnDoes) {
  Random random;
  const std::size_t field = GetParam().offset;
  // Fills the whole vertex array, not just an object's count, because the trials below turn groups
  // starting anywhere in it. The values are set once; only the group and the angles change from
  // trial to trial.
  for (int i = 0; i < MaxVertices; ++i) {
    auto* v =
        reinterpret_cast<Fixedpoint*>(reinterpret_cast<std::uint8_t*>(&Object.Vertex[i]) + field);
    // Relies on the three components lying next to each other in VertexTYPE, as the turning
    // functions are also given only the offset of the first.
    for (int c = 0; c < 3; ++c) v[c] = random.Value();
  }
  for (int trial = 0; trial < 4000; ++trial) {
    // The + 1 lets the last possible group end exactly on the last vertex. Starts need not be
    // multiples of the lane count, so unaligned groups are covered too.
    const int first = static_cast<int>(random.Next() % (MaxVertices - kTurnLanes + 1));
    // Half-degree steps: 0 to 719 is one full turn, the range the tables are asked for here.
    const TurnAngles table = FetchTurnAngles(static_cast<std::int16_t>(random.Next() % 720),
                                             static_cast<std::int16_t>(random.Next() % 720),
                                             static_cast<std::int16_t>(random.Next() % 720));
    ASSERT_EQ(-1, FirstDifferentLane(table, first, field)) << "table angles, trial " << trial;
    // Six unrelated values in place of matching sines and cosines, so sums and products go far
    // beyond what a real rotation gives and both sides must wrap alike.
    const TurnAngles any = {random.Value(), random.Value(), random.Value(),
                            random.Value(), random.Value(), random.Value()};
    ASSERT_EQ(-1, FirstDifferentLane(any, first, field)) << "any values, trial " << trial;
  }
}

// Turned and projected, positions like an object's and any 32 bits, placed
// where the driver puts the object and anywhere at all.
TEST_F(TurnLanesFixture, ProjectionOfEveryLaneEqualsTheOneByOneProjection) {
  Random random;
  for (int trial = 0; trial < 4000; ++trial) {
    // Alternates with a period of two while the empty box below has a period of three, so over six
    // trials each kind of position meets both an empty and a partly filled box.
    const bool like_an_object = trial % 2 == 0;
    const int first = static_cast<int>(random.Next() % (MaxVertices - kTurnLanes + 1));
    for (int k = 0; k < kTurnLanes; ++k) {
      VertexTYPE& v = Object.Vertex[first + k];
      // Object-like coordinates are whole units from -1023 to 1023, which stay well inside 32 bits
      // once scaled by 65536.
      for (Fixedpoint* c : {&v.Vox, &v.Voy, &v.Voz}) {
        *c = like_an_object
                 ? static_cast<Fixedpoint>(static_cast<std::int64_t>(random.Next() % 2047) - 1023) *
                       65536
                 : random.Value();
      }
    }
    const TurnAngles a = FetchTurnAngles(static_cast<std::int16_t>(random.Next() % 720),
                                         static_cast<std::int16_t>(random.Next() % 720),
                                         static_cast<std::int16_t>(random.Next() % 720));
    const Fixedpoint Ox = like_an_object ? 0 : random.Value();
    const Fixedpoint Oy = like_an_object ? 0 : random.Value();
    const Fixedpoint Oz = like_an_object ? -1024 * 65536 : random.Value();
    ProjectedEight lanes, one_by_one;
    // A box already holding some vertices, or none.
    ScreenBoxLanes box_lanes, box_one_by_one;
    for (int k = 0; k < kTurnLanes; ++k) {
      const bool empty = trial % 3 == 0;
      // 320, 0, 240, 0 is the inside-out box of no vertices. Otherwise the sides are drawn
      // independently, so left may exceed right; only agreement between the two versions is asked
      // for.
      box_lanes.left[k] = empty ? 320 : static_cast<std::int32_t>(random.Next() % 320);
      box_lanes.right[k] = empty ? 0 : static_cast<std::int32_t>(random.Next() % 320);
      box_lanes.top[k] = empty ? 240 : static_cast<std::int32_t>(random.Next() % 240);
      box_lanes.bottom[k] = empty ? 0 : static_cast<std::int32_t>(random.Next() % 240);
    }
    // The box is both input and output, so the copy must be taken before the first call changes
    // it.
    box_one_by_one = box_lanes;
    TurnAndProjectEightVertices(a, first, Ox, Oy, Oz, lanes, box_lanes);
    TurnAndProjectEightVerticesOneByOne(a, first, Ox, Oy, Oz, one_by_one, box_one_by_one);
    for (int k = 0; k < kTurnLanes; ++k) {
      // Compared in the order of the calculation, from turned position through depth and quotients
      // to pixels and box, so the first failure in a lane points at the earliest stage that went
      // wrong.
      ASSERT_EQ(lanes.turned.x[k], one_by_one.turned.x[k]) << "trial " << trial;
      ASSERT_EQ(lanes.turned.y[k], one_by_one.turned.y[k]) << "trial " << trial;
      ASSERT_EQ(lanes.turned.z[k], one_by_one.turned.z[k]) << "trial " << trial;
      ASSERT_EQ(lanes.depth[k], one_by_one.depth[k]) << "trial " << trial;
      ASSERT_EQ(lanes.x_over_z[k], one_by_one.x_over_z[k]) << "trial " << trial;
      ASSERT_EQ(lanes.y_over_z[k], one_by_one.y_over_z[k]) << "trial " << trial;
      ASSERT_EQ(lanes.screen_x[k], one_by_one.screen_x[k]) << "trial " << trial;
      ASSERT_EQ(lanes.screen_y[k], one_by_one.screen_y[k]) << "trial " << trial;
      ASSERT_EQ(lanes.screen_z[k], one_by_one.screen_z[k]) << "trial " << trial;
      ASSERT_EQ(box_lanes.left[k], box_one_by_one.left[k]) << "trial " << trial;
      ASSERT_EQ(box_lanes.right[k], box_one_by_one.right[k]) << "trial " << trial;
      ASSERT_EQ(box_lanes.top[k], box_one_by_one.top[k]) << "trial " << trial;
      ASSERT_EQ(box_lanes.bottom[k], box_one_by_one.bottom[k]) << "trial " << trial;
    }
  }
}

// Normals turned, negated and shaded, unit-like and any 32 bits, by a unit
// light and by any direction at all: the dot products and 16-bit shades
// wrap alike.
TEST_F(TurnLanesFixture, ShadingOfEveryLaneEqualsTheOneByOneShading) {
  Random random;
  for (int trial = 0; trial < 4000; ++trial) {
    const int first = static_cast<int>(random.Next() % (MaxVertices - kTurnLanes + 1));
    for (int k = 0; k < kTurnLanes; ++k) {
      VertexTYPE& v = Object.Vertex[first + k];
      // Only the normals of the chosen group are refilled, anew for each trial; positions play no
      // part in this comparison.
      for (Fixedpoint* c : {&v.Nox, &v.Noy, &v.Noz}) *c = random.Value();
    }
    const TurnAngles a = FetchTurnAngles(static_cast<std::int16_t>(random.Next() % 720),
                                         static_cast<std::int16_t>(random.Next() % 720),
                                         static_cast<std::int16_t>(random.Next() % 720));
    // On even trials the light is (0, -1.0, 0) in 16.16, which keeps the dot product to one
    // component; odd trials take any direction.
    const bool unit_light = trial % 2 == 0;
    const Fixedpoint lx = unit_light ? 0 : random.Value();
    const Fixedpoint ly = unit_light ? -65536 : random.Value();
    const Fixedpoint lz = unit_light ? 0 : random.Value();
    ShadedEight lanes, one_by_one;
    TurnAndShadeEightNormals(a, first, lx, ly, lz, lanes);
    TurnAndShadeEightNormalsOneByOne(a, first, lx, ly, lz, one_by_one);
    for (int k = 0; k < kTurnLanes; ++k) {
      // The normal comes first, then the dot product made from it, then the shade, so a failure
      // names the first step that differs.
      ASSERT_EQ(lanes.normal.x[k], one_by_one.normal.x[k]) << "trial " << trial;
      ASSERT_EQ(lanes.normal.y[k], one_by_one.normal.y[k]) << "trial " << trial;
      ASSERT_EQ(lanes.normal.z[k], one_by_one.normal.z[k]) << "trial " << trial;
      ASSERT_EQ(lanes.dot[k], one_by_one.dot[k]) << "trial " << trial;
      ASSERT_EQ(lanes.shade[k], one_by_one.shade[k]) << "trial " << trial;
    }
  }
}

// The same turning code serves both triples through the offset, so both are run.
INSTANTIATE_TEST_SUITE_P(Fields, TurnLanesTest,
                         ::testing::Values(Fields{"positions", offsetof(VertexTYPE, Vox)},
                                           Fields{"normals", offsetof(VertexTYPE, Nox)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
