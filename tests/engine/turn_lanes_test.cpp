// The turning steps in vector lanes against the same steps one vertex at a
// time: equal in every lane for table angles and for arbitrary 32-bit
// values, where the products leave the 16.16 range and wrap.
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
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value of one of the kinds a fault shows on: whole numbers, unit
  // normals, the extremes, and any 32 bits at all.
  Fixedpoint Value() {
    const std::uint64_t r = Next();
    switch (r % 5) {
      case 0:
        return static_cast<Fixedpoint>(static_cast<std::int16_t>(r >> 16)) * 65536;
      case 1:
        return static_cast<Fixedpoint>(static_cast<std::int64_t>((r >> 16) % 131073) - 65536);
      case 2:
        return (r >> 8) % 2 ? INT32_MAX : INT32_MIN;
      default:
        return static_cast<Fixedpoint>(static_cast<std::uint32_t>(r >> 16));
    }
  }

 private:
  std::uint64_t state_ = 20261222;
};

struct Fields {
  const char* name;
  std::size_t offset;
};
void PrintTo(const Fields& f, std::ostream* out) {
  *out << f.name;
}

class TurnLanesTest : public ::testing::TestWithParam<Fields> {
 protected:
  void SetUp() override {
    if (!TurnLanesInUse()) GTEST_SKIP() << "no vector lanes on this processor";
    engine_scene::ResetEngine();
    CreateLookupTables();
  }

  // The first lane that differs, or -1.
  static int FirstDifferentLane(const TurnAngles& a, int first, std::size_t field) {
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

TEST_P(TurnLanesTest, EveryLaneTurnsAsTurnDoes) {
  Random random;
  const std::size_t field = GetParam().offset;
  for (int i = 0; i < MaxVertices; ++i) {
    auto* v =
        reinterpret_cast<Fixedpoint*>(reinterpret_cast<std::uint8_t*>(&Object.Vertex[i]) + field);
    for (int c = 0; c < 3; ++c) v[c] = random.Value();
  }
  for (int trial = 0; trial < 4000; ++trial) {
    const int first = static_cast<int>(random.Next() % (MaxVertices - kTurnLanes + 1));
    const TurnAngles table = FetchTurnAngles(static_cast<std::int16_t>(random.Next() % 720),
                                             static_cast<std::int16_t>(random.Next() % 720),
                                             static_cast<std::int16_t>(random.Next() % 720));
    ASSERT_EQ(-1, FirstDifferentLane(table, first, field)) << "table angles, trial " << trial;
    const TurnAngles any = {random.Value(), random.Value(), random.Value(),
                            random.Value(), random.Value(), random.Value()};
    ASSERT_EQ(-1, FirstDifferentLane(any, first, field)) << "any values, trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, TurnLanesTest,
                         ::testing::Values(Fields{"positions", offsetof(VertexTYPE, Vox)},
                                           Fields{"normals", offsetof(VertexTYPE, Nox)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
