// The arithmetic behind the screens: window scale, letterbox, colours, and
// where a picture goes in a terminal.
#include "platform/screens/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "display/palette.h"

namespace platform::screens {
namespace {

// Each table in these tests pairs a row struct with a fixture, a single parameterised body and a
// list of rows, so a new case is a new row. Here the row holds a desktop size in pixels and the
// factor expected for a 320 x 240 picture.
struct ScaleCase {
  const char* name;
  int width, height;
  int scale;
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the struct's
// namespace. Without it a failing case would print as raw bytes instead of its name.
void PrintTo(const ScaleCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScaleTest, IsTheLargestWholeFactorThatFits) {
  EXPECT_EQ(WindowScale(GetParam().width, GetParam().height), GetParam().scale);
}

// The factor is the smaller of width / 320 and height / 240, both rounded down, then held between
// 1 and 4. For 2000 x 700 that is min(6, 2) = 2; for 3840 x 2160, min(12, 9) = 9 is cut to 4. A
// desktop of 0 x 0 still gives 1. The names become part of the test names, so they must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Desktops, WindowScaleTest,
                         ::testing::Values(ScaleCase{"Xga1024x768", 1024, 768, 3},
                                           ScaleCase{"Sxga1280x1024", 1280, 1024, 4},
                                           ScaleCase{"FullHdLimitedByHeight", 1920, 1080, 4},
                                           ScaleCase{"UltraHdCappedAtFour", 3840, 2160, 4},
                                           ScaleCase{"OnePixelShortOfFour", 1279, 960, 3},
                                           ScaleCase{"HeightDecides", 2000, 700, 2},
                                           ScaleCase{"ExactlyOnePicture", 320, 240, 1},
                                           ScaleCase{"SmallerThanOnePictureStillOne", 200, 100, 1},
                                           ScaleCase{"NoDesktopSizeStillOne", 0, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LetterboxCase {
  const char* name;
  int width, height;
  Rect expected;
};
void PrintTo(const LetterboxCase& c, std::ostream* out) {
  *out << c.name;
}

class LetterboxTest : public ::testing::TestWithParam<LetterboxCase> {};

TEST_P(LetterboxTest, KeepsFourToThreeCentred) {
  const Rect got = LetterboxRect(GetParam().width, GetParam().height);
  EXPECT_EQ(got, GetParam().expected) << got.x << "," << got.y << " " << got.w << "x" << got.h;
}

// One side fills the drawable, the other follows from 4:3, and half of what is left over goes
// before the picture. 800 x 1000 keeps its width, takes 800 * 3 / 4 = 600 lines and starts at
// (1000 - 600) / 2 = 200. In 1001 x 750 the one spare column halves to 0, so the picture starts at
// the left edge.
INSTANTIATE_TEST_SUITE_P(
    Shapes, LetterboxTest,
    ::testing::Values(LetterboxCase{"ExactFitFillsAll", 960, 720, {0, 0, 960, 720}},
                      LetterboxCase{"WiderGetsBandsLeftAndRight", 1200, 720, {120, 0, 960, 720}},
                      LetterboxCase{"TallerGetsBandsAboveAndBelow", 800, 1000, {0, 200, 800, 600}},
                      LetterboxCase{"HiDpiDrawableTwiceTheWindow", 1920, 1440, {0, 0, 1920, 1440}},
                      LetterboxCase{"HiDpiWideDrawable", 2560, 1440, {320, 0, 1920, 1440}},
                      LetterboxCase{"OddWidthCentredRoundingDown", 1001, 750, {0, 0, 1000, 750}},
                      LetterboxCase{"NotAMultipleOfFour", 1000, 1000, {0, 125, 1000, 750}},
                      LetterboxCase{"MinimisedIsEmpty", 0, 0, {0, 0, 0, 0}},
                      LetterboxCase{"NegativeIsEmpty", -5, 100, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both sides fit an int, but a product on the way to 4:3 need not: 2,000,000,000 * 3 is already
// past the 32-bit limit.
TEST(Letterbox, HugeSizesDoNotOverflow) {
  const Rect got = LetterboxRect(2'000'000'000, 2'000'000'000);
  EXPECT_EQ(got.w, 2'000'000'000);
  EXPECT_EQ(got.h, 1'500'000'000);
  EXPECT_EQ(got.y, 250'000'000);
}

// The top two of the six bits are repeated below the value: 16 gives 64 | 1 = 65 and 63 gives 252
// | 3 = 255. A plain shift by two would stop at 252 and never reach full white.
TEST(PaletteColours, SixBitsSpreadEvenlyOverEight) {
  EXPECT_EQ(ExpandComponent(0), 0);
  EXPECT_EQ(ExpandComponent(63), 255);
  EXPECT_EQ(ExpandComponent(1), 4);
  EXPECT_EQ(ExpandComponent(16), 65);
  EXPECT_EQ(ExpandComponent(32), 130);
  for (int c = 1; c < 64; ++c) {
    EXPECT_GT(ExpandComponent(c), ExpandComponent(c - 1)) << c;
    EXPECT_EQ(ExpandComponent(c) >> 2, c) << "the top six bits keep the value";
  }
}

// 64 + 5 must act as 5, and 255 as 63, which expands to 255 again.
TEST(PaletteColours, BitsAboveSixAreIgnored) {
  EXPECT_EQ(ExpandComponent(64 + 5), ExpandComponent(5));
  EXPECT_EQ(ExpandComponent(255), 255);
}

TEST(PaletteColours, BuiltInPaletteBecomesOpaqueRgb) {
  std::uint8_t six_bit[768];
  for (int i = 0; i < 768; ++i) six_bit[i] = static_cast<std::uint8_t>(palette[i]);
  ArgbPalette argb{};
  ExpandPalette(six_bit, argb);
  EXPECT_EQ(argb[0], 0xff000000u);
  EXPECT_EQ(argb[15], 0xffffffffu);
  EXPECT_EQ(argb[56], 0xff9a0000u) << "(38, 0, 0): 38 << 2 | 38 >> 4 = 154";
  EXPECT_EQ(argb[96], 0xff00ff00u);
  EXPECT_EQ(argb[16], 0xffff6565u) << "(63, 25, 25)";
}

// The pixel sizes are those of the whole terminal, not of one cell, and 0 means not reported.
// `reserved` counts rows kept free at the bottom.
struct PlaceCase {
  const char* name;
  int columns, rows, pixel_width, pixel_height, reserved;
  Rect cells;
  int pixel_w, pixel_h;
};
void PrintTo(const PlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(TerminalPlaceTest, FitsFourToThreeInWholeCells) {
  const PlaceCase& c = GetParam();
  const TerminalPicture got =
      FitTerminalPicture(c.columns, c.rows, c.pixel_width, c.pixel_height, c.reserved);
  EXPECT_EQ(got.cells, c.cells) << got.cells.x << "," << got.cells.y << " " << got.cells.w << "x"
                                << got.cells.h;
  EXPECT_EQ(got.pixel_width, c.pixel_w);
  EXPECT_EQ(got.pixel_height, c.pixel_h);
}

// The picture is cut down to whole cells, and its pixel size is then those cells' size. With 10 x
// 10 cells, 500 pixels of height ask for 666 across, which is 66 cells or 660 pixels, starting at
// column (100 - 66) / 2 = 17. Unless both pixel sizes are reported, cells count as 10 x 20. A side
// that would round to no cells gets one, but no usable rows give an empty result.
INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalPlaceTest,
    ::testing::Values(
        // Cells twice as tall as wide: 80 x 24 is 800 x 480, the picture 640 x 480.
        PlaceCase{"UnreportedCellsTwiceAsTall", 80, 24, 0, 0, 0, {8, 0, 64, 24}, 640, 480},
        PlaceCase{"ReportedSquareCells", 100, 50, 1000, 500, 0, {17, 0, 66, 50}, 660, 500},
        PlaceCase{"ReportedNarrowCells", 200, 50, 1600, 800, 0, {33, 0, 133, 50}, 1064, 800},
        PlaceCase{"PixelPicturesKeepTheLastRowFree", 80, 25, 0, 0, 1, {8, 0, 64, 24}, 640, 480},
        PlaceCase{"TallNarrowTerminal", 40, 60, 0, 0, 0, {0, 22, 40, 15}, 400, 300},
        PlaceCase{"OnlyOneOfThePixelSizesIsIgnored", 80, 24, 1280, 0, 0, {8, 0, 64, 24}, 640, 480},
        PlaceCase{"TinyTerminalStillOneCell", 1, 1, 0, 0, 0, {0, 0, 1, 1}, 10, 20},
        PlaceCase{"NoRowsLeftIsEmpty", 80, 1, 0, 0, 1, {0, 0, 0, 0}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The cell sizes here are per cell, in pixels. A maximum of 0 sets no limit, and a scale of 0
// stands for no picture.
struct SixelPlaceCase {
  const char* name;
  int columns, rows, cell_width, cell_height, max_width, max_height;
  int scale;
  Rect cells;
};
void PrintTo(const SixelPlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class SixelPlaceTest : public ::testing::TestWithParam<SixelPlaceCase> {};

TEST_P(SixelPlaceTest, EnlargesByTheLargestWholeFactorCentred) {
  const SixelPlaceCase& c = GetParam();
  const TerminalPicture got =
      FitSixelPicture(c.columns, c.rows, c.cell_width, c.cell_height, c.max_width, c.max_height);
  // The pixel size stays that of the full enlarged page even where the cells are cut off at the
  // terminal's edge.
  EXPECT_EQ(got.scale, c.scale);
  EXPECT_EQ(got.pixel_width, 320 * c.scale);
  EXPECT_EQ(got.pixel_height, 240 * c.scale);
  EXPECT_EQ(got.cells, c.cells) << got.cells.x << "," << got.cells.y << " " << got.cells.w << "x"
                                << got.cells.h;
}

// Cells are rounded up here, since a partly covered cell is still used. Twice the page in 6 x 13
// cells is 640 / 6, so 107 columns, and 480 / 13, so 37 rows; the start is (120 - 107) / 2 = 6
// across and (49 - 37) / 2 = 6 down. The limit of 1000 x 1000 lowers four times to three, as 1280
// is too wide and 960 is not.
INSTANTIATE_TEST_SUITE_P(
    Terminals, SixelPlaceTest,
    ::testing::Values(
        // 80 x 24 cells of 10 x 20: 800 x 460 above the last row, once.
        SixelPlaceCase{"OnceIn80x24", 80, 24, 10, 20, 0, 0, 1, {24, 5, 32, 12}},
        // 200 x 60: 2000 x 1180 would take four times.
        SixelPlaceCase{"FourTimesIn200x60", 200, 60, 10, 20, 0, 0, 4, {36, 5, 128, 48}},
        SixelPlaceCase{
            "NoLargerThanTheTerminalDraws", 200, 60, 10, 20, 1000, 1000, 3, {52, 11, 96, 36}},
        // xterm's 6 x 13 font in 120 x 50: 720 x 637, twice.
        SixelPlaceCase{"TwiceInXtermsSmallFont", 120, 50, 6, 13, 0, 0, 2, {6, 6, 107, 37}},
        SixelPlaceCase{"TooSmallStillOnceCutOff", 20, 10, 10, 20, 0, 0, 1, {0, 0, 20, 9}},
        SixelPlaceCase{"NoRowBesidesTheLastIsEmpty", 80, 1, 10, 20, 0, 0, 0, {0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct KittyPlaceCase {
  const char* name;
  int columns, rows, cell_width, cell_height;
  int scale;
  Rect cells;
  // Pixels from the top left corner of the first cell to where the picture starts.
  int offset_x, offset_y;
};
void PrintTo(const KittyPlaceCase& c, std::ostream* out) {
  *out << c.name;
}

class KittyPlaceTest : public ::testing::TestWithParam<KittyPlaceCase> {};

TEST_P(KittyPlaceTest, EnlargesByTheLargestWholeFactorCentredToThePixel) {
  const KittyPlaceCase& c = GetParam();
  const TerminalPicture got = FitKittyPicture(c.columns, c.rows, c.cell_width, c.cell_height);
  EXPECT_EQ(got.scale, c.scale);
  EXPECT_EQ(got.cells, c.cells) << got.cells.x << "," << got.cells.y << " " << got.cells.w << "x"
                                << got.cells.h;
  EXPECT_EQ(got.offset_x, c.offset_x);
  EXPECT_EQ(got.offset_y, c.offset_y);
  // A picture cut off at the edge or stretched over cells has no whole enlarged size to check, so
  // those rows stop here.
  if (c.scale > 0 && 320 * c.scale <= c.columns * c.cell_width) {
    EXPECT_EQ(got.pixel_width, 320 * c.scale);
    // Inside the terminal, above its last row.
    EXPECT_LE(std::int64_t{got.cells.x} * c.cell_width + got.offset_x + got.pixel_width,
              std::int64_t{c.columns} * c.cell_width);
    EXPECT_LE(std::int64_t{got.cells.y} * c.cell_height + got.offset_y + got.pixel_height,
              std::int64_t{c.rows - 1} * c.cell_height);
  }
}

// The offset counts towards the cells covered. In 7 x 15 cells a start 33 pixels across is 4 cells
// and 5 pixels, so (5 + 640) / 7 rounds up to 93 columns; 52 down is 3 cells and 7 pixels, and (7
// + 480) / 15 rounds up to 33 rows. Unknown cell sizes give scale 0 and the cell fit with the last
// row kept free.
INSTANTIATE_TEST_SUITE_P(
    Terminals, KittyPlaceTest,
    ::testing::Values(
        // 80 x 24 cells of 10 x 20 pixels: 800 x 460 above the last row,
        // once; (800 - 320) / 2 = 240 = 24 cells, (460 - 240) / 2 = 110 =
        // 5 cells and 10 pixels.
        KittyPlaceCase{"OnceIn80x24", 80, 24, 10, 20, 1, {24, 5, 32, 13}, 0, 10},
        // Cells of 8 x 17: 1280 x 1003 above
        // the last row fits three times (960 x 720).
        // the last row fits four times (1280 x 960), 21 pixels from the top.
        KittyPlaceCase{"FourTimesIn160x60Of8x17", 160, 60, 8, 17, 4, {0, 1, 160, 57}, 0, 4},
        // 707 x 585: twice, 33 and 52 pixels in.
        KittyPlaceCase{"OddCellsPutTheStartInsideACell", 101, 40, 7, 15, 2, {4, 3, 93, 33}, 5, 7},
        KittyPlaceCase{"TooSmallStillOnce", 20, 10, 10, 20, 1, {0, 0, 20, 9}, 0, 0},
        KittyPlaceCase{"UnknownCellsStretchOverTheCells", 80, 25, 0, 0, 0, {8, 0, 64, 24}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever a terminal reports (sizes of any int), the fits stay inside it and
// nothing overflows.
TEST(TerminalPlace, ReportsOfAnySizeDoNotOverflow) {
  constexpr int kMost = 2147483647;
  for (const int columns : {1, 80, 65535, kMost})
    for (const int rows : {2, 24, 65535, kMost})
      for (const int cell : {1, 10, 65535, kMost}) {
        SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows) + " cell " +
                     std::to_string(cell));
        // This call takes the whole terminal's pixels, the other two take one cell's. The same
        // number therefore also tries terminals reporting fewer pixels than columns.
        const TerminalPicture fit = FitTerminalPicture(columns, rows, cell, cell, 1);
        // The sums are widened first, so that the check itself cannot overflow near the largest
        // int.
        EXPECT_LE(std::int64_t{fit.cells.x} + fit.cells.w, columns);
        const TerminalPicture sixel = FitSixelPicture(columns, rows, cell, cell, kMost, kMost);
        EXPECT_LE(std::int64_t{sixel.cells.x} + sixel.cells.w, columns);
        EXPECT_GE(sixel.scale, 1);
        const TerminalPicture kitty = FitKittyPicture(columns, rows, cell, cell);
        EXPECT_LE(std::int64_t{kitty.cells.x} + kitty.cells.w, columns);
        EXPECT_LE(std::int64_t{kitty.cells.y} + kitty.cells.h, rows - 1);
        EXPECT_LE(kitty.scale, kLargestKittyScale);
      }
}

struct BlockLimitCase {
  const char* name;
  int columns, rows;
  Rect cells;
};
void PrintTo(const BlockLimitCase& c, std::ostream* out) {
  *out << c.name;
}

class BlockLimitTest : public ::testing::TestWithParam<BlockLimitCase> {};

TEST_P(BlockLimitTest, NeverMoreCellsThanFourTimesThePage) {
  const BlockLimitCase& c = GetParam();
  // The limit works on an already fitted picture, here with cells taken as 10 x 20 and no row kept
  // free.
  const TerminalPicture got = LimitBlockPicture(FitTerminalPicture(c.columns, c.rows, 0, 0, 0));
  EXPECT_EQ(got.cells, c.cells) << got.cells.x << "," << got.cells.y << " " << got.cells.w << "x"
                                << got.cells.h;
}

// The limit is 1280 x 480 cells: four times 320 across, and half of four times 240 down, as cells
// count as twice as tall as wide. The cut picture is centred within the fitted one: 2000 x 1000
// first fits 2000 x 750 at row 125, then moves in by (2000 - 1280) / 2 = 360 columns and (750 -
// 480) / 2 = 135 rows, to row 260.
INSTANTIATE_TEST_SUITE_P(
    Terminals, BlockLimitTest,
    ::testing::Values(
        BlockLimitCase{"SmallTerminalsAsFitted", 200, 60, {20, 0, 160, 60}},
        BlockLimitCase{"FourTimesThePageFitsAsItIs", 1280, 480, {0, 0, 1280, 480}},
        BlockLimitCase{"LargerBecomesFourTimesCentred", 2000, 1000, {360, 260, 1280, 480}},
        BlockLimitCase{"TheLargestTerminal", 65535, 65535, {32127, 32527, 1280, 480}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::screens
