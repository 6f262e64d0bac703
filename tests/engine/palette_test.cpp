// What the built-in palette must show: the entries drawn with hold their
// colours, and the shading ramp looks right for every shade the light gives.
#include <gtest/gtest.h>

#include <ostream>

#include "display/palette.h"

namespace {

struct Colour {
  int r, g, b;
  bool operator==(const Colour&) const = default;
};
void PrintTo(const Colour& c, std::ostream* out) {
  *out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Colour At(int index) {
  return {palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]};
}

// The palette index a vertex gets for the dot product of its normal and the
// light, here thousandths/1000: 56 + floor(40 d), in whole numbers.
int ShadeFor(int thousandths) {
  const int scaled = 40 * thousandths;
  return 56 + (scaled >= 0 ? scaled / 1000 : -((-scaled + 999) / 1000));
}

TEST(PaletteTest, IsSevenHundredSixtyEightSixBitValues) {
  static_assert(sizeof(palette) == 768);
  for (int i = 0; i < 768; ++i) {
    EXPECT_GE(palette[i], 0) << "byte " << i;
    EXPECT_LE(palette[i], 63) << "byte " << i;
  }
}

struct FixedEntry {
  const char* test_name;
  int index;
  Colour colour;
};
void PrintTo(const FixedEntry& row, std::ostream* out) {
  *out << row.test_name;
}

class PaletteEntryTest : public ::testing::TestWithParam<FixedEntry> {};

TEST_P(PaletteEntryTest, HoldsItsColour) {
  EXPECT_EQ(At(GetParam().index), GetParam().colour) << "entry " << GetParam().index;
}

// The entries the program draws with whose colour cannot drift: the
// background, the ends of the ramp and its landmarks.
INSTANTIATE_TEST_SUITE_P(Drawn, PaletteEntryTest,
                         ::testing::Values(FixedEntry{"BackgroundIsBlack", 0, {0, 0, 0}},
                                           FixedEntry{"BelowTheRampIsWhite", 15, {63, 63, 63}},
                                           FixedEntry{"LightestPink", 16, {63, 25, 25}},
                                           FixedEntry{"LastPink", 31, {63, 1, 1}},
                                           FixedEntry{"FullRed", 32, {63, 0, 0}},
                                           FixedEntry{"RedBeforeTheSkip", 42, {53, 0, 0}},
                                           FixedEntry{"RedAfterTheSkip", 43, {51, 0, 0}},
                                           FixedEntry{"SideOnToTheLight", 56, {38, 0, 0}},
                                           FixedEntry{"DarkestRed", 93, {1, 0, 0}},
                                           FixedEntry{"FirstBlack", 94, {0, 0, 0}},
                                           FixedEntry{"SecondBlack", 95, {0, 0, 0}},
                                           FixedEntry{"NextGroupIsGreen", 96, {0, 63, 0}}),
                         [](const auto& info) { return std::string(info.param.test_name); });

// The lowest index is the lightest: along the ramp no component ever rises.
TEST(PaletteRampTest, DarkensStepByStepFromPinkToBlack) {
  for (int i = 17; i <= 95; ++i) {
    const Colour before = At(i - 1), here = At(i);
    EXPECT_LE(here.r, before.r) << "entry " << i;
    EXPECT_LE(here.g, before.g) << "entry " << i;
    EXPECT_LE(here.b, before.b) << "entry " << i;
    if (i < 95)
      EXPECT_NE(here, before) << "entries " << i - 1 << " and " << i << " look the same";
    else
      EXPECT_EQ(here, before) << "the last two are both black";
  }
}

// Pink is full red with equal green and blue; after it the ramp is pure
// red, falling one level an entry except once, so that level 52 is missing.
TEST(PaletteRampTest, PinkThenPureRedWithoutLevelFiftyTwo) {
  for (int i = 16; i <= 31; ++i) {
    EXPECT_EQ(At(i).r, 63) << "entry " << i;
    EXPECT_EQ(At(i).g, At(i).b) << "entry " << i;
    EXPECT_GT(At(i).g, 0) << "entry " << i;
  }
  int skips = 0;
  for (int i = 32; i <= 93; ++i) {
    EXPECT_EQ(At(i).g, 0) << "entry " << i;
    EXPECT_EQ(At(i).b, 0) << "entry " << i;
    EXPECT_NE(At(i).r, 52) << "entry " << i;
    if (i > 32) {
      const int step = At(i - 1).r - At(i).r;
      EXPECT_TRUE(step == 1 || step == 2) << "entry " << i << " falls by " << step;
      skips += step == 2;
    }
  }
  EXPECT_EQ(skips, 1);
}

// Every dot product from -1.0 up to (not including) +1.0 gets a ramp entry:
// light pink at -1.0, pure red from -0.6, black from 0.95.
TEST(PaletteRampTest, EveryDotProductOfAUnitNormalLandsOnTheRamp) {
  for (int k = -1000; k < 1000; ++k) {
    const int shade = ShadeFor(k);
    ASSERT_GE(shade, 16) << "d = " << k / 1000.0;
    ASSERT_LE(shade, 95) << "d = " << k / 1000.0;
    const Colour c = At(shade);
    if (k < -600)
      EXPECT_GT(c.g, 0) << "pink expected at d = " << k / 1000.0;
    else if (k < 950)
      EXPECT_TRUE(c.r > 0 && c.g == 0 && c.b == 0) << "pure red expected at d = " << k / 1000.0;
    else
      EXPECT_EQ(c, (Colour{0, 0, 0})) << "black expected at d = " << k / 1000.0;
  }
  EXPECT_EQ(At(ShadeFor(0)), (Colour{38, 0, 0}));
  EXPECT_EQ(ShadeFor(1000), 96) << "only a dot product of +1.0 leaves the ramp";
}

}  // namespace
