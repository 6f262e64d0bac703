// The angle tables: truncated products of the short pi.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <iterator>

#include "math/tables.h"

namespace {

// Checks the global sine and cosine tables against known entries, then checks that rebuilding them
// changes nothing and that no entry exceeds 1.0, stored as 65536. An index is half a degree, so
// 180 is a right angle and 720 a full turn.
struct AngleCase {
  int index;
  Fixedpoint cosine, sine;
};
void PrintTo(const AngleCase& c, std::ostream* out) {
  *out << "index " << c.index;
}

class AngleTableTest : public ::testing::TestWithParam<AngleCase> {
 protected:
  // Building the tables for each case lets any one of them run alone or in any order.
  void SetUp() override { CreateLookupTables(); }
};

TEST_P(AngleTableTest, HoldsTheTruncatedEntry) {
  EXPECT_EQ(cosine[GetParam().index], GetParam().cosine) << "cosine[" << GetParam().index << "]";
  EXPECT_EQ(sine[GetParam().index], GetParam().sine) << "sine[" << GetParam().index << "]";
}

// Evaluated in double precision, the three entries next to +-1.0 are whole.
INSTANTIATE_TEST_SUITE_P(Entries, AngleTableTest,
                         ::testing::Values(AngleCase{0, 65536, 0}, AngleCase{1, 65533, 571},
                                           AngleCase{6, 65446, 3429}, AngleCase{8, 65376, 4571},
                                           AngleCase{60, 56755, 32767}, AngleCase{90, 46340, 46340},
                                           AngleCase{120, 32768, 56755}, AngleCase{180, 0, 65536},
                                           AngleCase{360, -65536, 0}, AngleCase{540, 0, -65536},
                                           AngleCase{712, 65376, -4571},
                                           AngleCase{719, 65533, -571}),
                         [](const auto& info) {
                           return "index_" + std::to_string(info.param.index);
                         });

TEST(AngleTablesTest, SecondBuildIsIdenticalAndEveryEntryIsInRange) {
  CreateLookupTables();
  Fixedpoint first_sine[kAngleSteps], first_cosine[kAngleSteps];
  // The second build writes into the same arrays, so the first result has to be copied before it
  // can be compared.
  std::copy(std::begin(sine), std::end(sine), first_sine);
  std::copy(std::begin(cosine), std::end(cosine), first_cosine);
  CreateLookupTables();
  EXPECT_TRUE(std::equal(std::begin(sine), std::end(sine), first_sine));
  EXPECT_TRUE(std::equal(std::begin(cosine), std::end(cosine), first_cosine));
  for (int i = 0; i < kAngleSteps; ++i) {
    EXPECT_LE(std::abs(sine[i]), 65536) << i;
    EXPECT_LE(std::abs(cosine[i]), 65536) << i;
  }
}

}  // namespace
