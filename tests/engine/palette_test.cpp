// The built-in palette's shading ramp and the entries drawn with.
#include <gtest/gtest.h>

#include <array>

#include "display/palette.h"

namespace {

struct Entry {
  int index, r, g, b;
};

class PaletteEntryTest : public ::testing::TestWithParam<Entry> {};

TEST_P(PaletteEntryTest, HoldsItsColour) {
  const Entry& e = GetParam();
  EXPECT_EQ(palette[3 * e.index], e.r);
  EXPECT_EQ(palette[3 * e.index + 1], e.g);
  EXPECT_EQ(palette[3 * e.index + 2], e.b);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PaletteEntryTest,
    ::testing::Values(Entry{0, 0, 0, 0}, Entry{15, 63, 63, 63}, Entry{16, 63, 25, 25},
                      Entry{31, 63, 1, 1}, Entry{32, 63, 0, 0}, Entry{42, 53, 0, 0},
                      Entry{43, 51, 0, 0}, Entry{56, 38, 0, 0}, Entry{93, 1, 0, 0},
                      Entry{94, 0, 0, 0}, Entry{95, 0, 0, 0}, Entry{96, 0, 63, 0},
                      Entry{168, 63, 63, 63}, Entry{255, 63, 63, 63}),
    [](const auto& info) { return "index_" + std::to_string(info.param.index); });

TEST(PaletteTest, IsSevenHundredSixtyEightSixBitValues) {
  static_assert(sizeof(palette) == 768);
  for (int i = 0; i < 768; ++i) {
    EXPECT_GE(palette[i], 0) << i;
    EXPECT_LE(palette[i], 63) << i;
  }
}

TEST(PaletteTest, RedFadesWithoutLevelFiftyTwo) {
  const int pink[16] = {25, 23, 21, 20, 18, 16, 15, 13, 12, 10, 8, 7, 5, 3, 2, 1};
  for (int i = 16; i < 32; ++i) {
    EXPECT_EQ(palette[3 * i], 63) << i;
    EXPECT_EQ(palette[3 * i + 1], pink[i - 16]) << i;
    EXPECT_EQ(palette[3 * i + 2], pink[i - 16]) << i;
  }
  for (int i = 32; i <= 93; ++i) {
    EXPECT_EQ(palette[3 * i], i <= 42 ? 95 - i : 94 - i) << i;
    EXPECT_EQ(palette[3 * i + 1], 0) << i;
    EXPECT_EQ(palette[3 * i + 2], 0) << i;
    EXPECT_NE(palette[3 * i], 52) << i;
  }
}

}  // namespace
