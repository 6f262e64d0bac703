// Pages in half-block symbols: played into a model of a terminal's cells,
// the picture shows each half cell's colour, only changes are sent, and
// indexed terminals keep the shades apart by dithering.
#include "platform/screens/block_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "display/palette.h"

namespace platform::screens {
namespace {

// The cells of a terminal as the encoder's bytes leave them: for each cell
// the colours of its upper and lower half, as SGR numbers gave them (24-bit
// RGB, or an index).
class CellModel {
 public:
  // Both halves of every cell start as `black`, the way a cleared screen looks, so a cell the
  // encoder leaves out still has a colour to compare. It is given in the same form as the colours
  // to come: RGB or an index.
  CellModel(int columns, int rows, std::uint32_t black)
      : columns_(columns), rows_(rows), cells_(std::size_t(columns * rows), {black, black}) {}

  // Plays bytes; false, with `error`, on anything the encoder should not send.
  bool Play(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (bytes.compare(at, 2, "\x1b[") == 0) {
        const std::size_t end = bytes.find_first_of("HmC", at);
        if (end == std::string::npos) return Fail("an unfinished sequence");
        std::vector<int> n;
        for (std::size_t p = at + 2; p < end;) {
          n.push_back(std::atoi(bytes.c_str() + p));
          p = bytes.find(';', p);
          if (p == std::string::npos || p > end) break;
          ++p;
        }
        if (bytes[end] == 'H') {
          if (n.size() != 2) return Fail("a cursor move without row and column");
          row_ = n[0] - 1, column_ = n[1] - 1;
        } else if (bytes[end] == 'C') {
          column_ += n.empty() || n[0] == 0 ? 1 : n[0];
        } else {
          Sgr(n);
        }
        at = end + 1;
      } else if (bytes[at] == ' ' || bytes.compare(at, 3, "\u2580") == 0 ||
                 bytes.compare(at, 3, "\u2584") == 0 || bytes.compare(at, 3, "\u2588") == 0) {
        if (row_ < 0 || row_ >= rows_ || column_ < 0 || column_ >= columns_)
          return Fail("a cell outside the picture");
        auto& cell = cells_[std::size_t(row_ * columns_ + column_)];
        if (bytes[at] == ' ')
          cell = {bg_, bg_};
        else if (bytes.compare(at, 3, "\u2580") == 0)
          cell = {fg_, bg_};
        else if (bytes.compare(at, 3, "\u2584") == 0)
          cell = {bg_, fg_};
        else
          cell = {fg_, fg_};
        ++column_;
        at += bytes[at] == ' ' ? 1 : 3;
      } else {
        return Fail("a stray byte " + std::to_string(static_cast<unsigned char>(bytes[at])));
      }
    }
    return true;
  }

  // Half rows count down the whole terminal, two to a cell: half row 51 is the lower half of row
  // 25.
  std::uint32_t Half(int column, int half_row) const {
    const auto& cell = cells_[std::size_t(half_row / 2 * columns_ + column)];
    return half_row % 2 == 0 ? cell.first : cell.second;
  }

  std::string error;

 private:
  bool Fail(const std::string& why) {
    error = why;
    return false;
  }
  // Colours stay set until changed, so one sequence can serve many cells. The extended forms take
  // several numbers, 38;2;r;g;b or 38;5;index, with 48 for the background; stepping `i` past them
  // keeps a component such as 31 from being read as a colour of its own.
  void Sgr(const std::vector<int>& n) {
    for (std::size_t i = 0; i < n.size(); ++i) {
      if ((n[i] == 38 || n[i] == 48) && i + 1 < n.size()) {
        std::uint32_t& target = n[i] == 38 ? fg_ : bg_;
        if (n[i + 1] == 2 && i + 4 < n.size()) {
          // Packed as 0xRRGGBB, like Rgb(), so the tests can compare the two directly.
          target = std::uint32_t(n[i + 2]) << 16 | std::uint32_t(n[i + 3]) << 8 |
                   std::uint32_t(n[i + 4]);
          i += 4;
        } else if (n[i + 1] == 5 && i + 2 < n.size()) {
          target = std::uint32_t(n[i + 2]);
          i += 2;
        }
      } else if (n[i] >= 30 && n[i] <= 37) {
        fg_ = std::uint32_t(n[i] - 30);
      } else if (n[i] >= 40 && n[i] <= 47) {
        bg_ = std::uint32_t(n[i] - 40);
      } else if (n[i] >= 90 && n[i] <= 97) {
        fg_ = std::uint32_t(n[i] - 90 + 8);
      } else if (n[i] >= 100 && n[i] <= 107) {
        bg_ = std::uint32_t(n[i] - 100 + 8);
      }
    }
  }

  int columns_, rows_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells_;
  int row_ = 0, column_ = 0;
  std::uint32_t fg_ = 0, bg_ = 0;
};

// The colour expected for a palette entry, built from its three six-bit components; entry 56, (38,
// 0, 0), gives 0x9a0000.
std::uint32_t Rgb(int entry) {
  return std::uint32_t(ExpandComponent(static_cast<std::uint8_t>(palette[3 * entry]))) << 16 |
         std::uint32_t(ExpandComponent(static_cast<std::uint8_t>(palette[3 * entry + 1]))) << 8 |
         ExpandComponent(static_cast<std::uint8_t>(palette[3 * entry + 2]));
}

class BlockPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 768; ++i) palette_[i] = static_cast<std::uint8_t>(palette[i]);
    // Picture cells 160 x 60 at column 20: each half cell is 2 x 2 page pixels.
    place_.cells = {20, 0, 160, 60};
  }
  void Shade(int x0, int y0, int x1, int y1, std::uint8_t index) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) page_[y * 320 + x] = index;
  }

  TerminalPicture place_;
  std::uint8_t page_[320 * 240] = {};
  std::uint8_t palette_[768] = {};
};

TEST_F(BlockPictureTest, EveryHalfCellShowsItsPixelInTrueColour) {
  // The index changes with each page row but only every second column. The two rows of a half cell
  // therefore differ, and the check below pins the encoder to the lower one, at 2 * half + 1.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) page_[y * 320 + x] = static_cast<std::uint8_t>((x / 2 + y) % 97);
  BlockPictureEncoder encoder(TerminalColours::kTrueColour, place_);
  std::string out;
  encoder.Encode(page_, palette_, out);
  CellModel terminal(200, 60, 0);
  ASSERT_TRUE(terminal.Play(out)) << terminal.error;
  int wrong = 0;
  // Counting mismatches gives one failure instead of up to 19200, one for each half cell.
  for (int half = 0; half < 120; ++half)
    for (int c = 0; c < 160; ++c)
      wrong += terminal.Half(20 + c, half) != Rgb(page_[(2 * half + 1) * 320 + 2 * c + 1]);
  EXPECT_EQ(wrong, 0);
}

TEST_F(BlockPictureTest, SendsOnlyWhatChanged) {
  BlockPictureEncoder encoder(TerminalColours::kTrueColour, place_);
  std::string first;
  encoder.Encode(page_, palette_, first);
  EXPECT_EQ(first, "") << "a black page on a screen cleared to black";

  Shade(100, 100, 110, 108, 56);  // 5 x 2 cells from column 70, row 25
  std::string second;
  encoder.Encode(page_, palette_, second);
  // Row 25 and column 70, counted from 1. The bytes have to start with the move, and the second
  // row needs a move of its own.
  EXPECT_EQ(second.rfind("\x1b[26;71H", 0), 0u) << second.substr(0, 20);
  EXPECT_NE(second.find("\x1b[27;71H"), std::string::npos);
  // Setting the colour takes 15 bytes ("\x1b[48;2;154;0;0m"), so ten cells in under 100 bytes
  // means it is not repeated for each cell.
  EXPECT_LT(second.size(), 100u);
  std::string same;
  encoder.Encode(page_, palette_, same);
  EXPECT_EQ(same, "") << "nothing changed";

  // The page is the same as before, so bytes come out only because Forget() drops what the encoder
  // remembers of the screen.
  encoder.Forget();
  std::string again;
  encoder.Encode(page_, palette_, again);
  EXPECT_EQ(again, second) << "after a clear, the same as onto black";
}

// Pages that move on from each other, with patches of one colour and of
// two: every picture played on what the last left, the terminal shows the
// page, whichever block, colour order and cursor moves the encoder chose.
TEST_F(BlockPictureTest, EveryPictureOfAMovingSceneLeavesThePageShown) {
  BlockPictureEncoder encoder(TerminalColours::kTrueColour, place_);
  CellModel terminal(200, 60, 0);
  for (int step = 0; step < 12; ++step) {
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const int band = (x + 3 * step) / 24 + (y + step) / 10;
        // Runs of one colour, stripes of two, and cells that stay.
        page_[y * 320 + x] = static_cast<std::uint8_t>(
            x < 40 ? 7 : (band % 3 == 0 ? 16 + band % 5 : 40 + (y / 2 + step) % 4 * 9));
      }
    std::string out;
    encoder.Encode(page_, palette_, out);
    ASSERT_TRUE(terminal.Play(out)) << terminal.error;
    int wrong = 0;
    for (int half = 0; half < 120; ++half)
      for (int c = 0; c < 160; ++c)
        wrong += terminal.Half(20 + c, half) != Rgb(page_[(2 * half + 1) * 320 + 2 * c + 1]);
    EXPECT_EQ(wrong, 0) << "step " << step;
  }
}

struct IndexedCase {
  const char* name;
  TerminalColours colours;
  // What an untouched cell holds: 16 for 256 colours, since colour_of() counts the colour cube
  // from 16, and 0 for sixteen.
  std::uint32_t black;
  int shades_apart;  // of the 80 shades of the ramp, at least this many look different
};
void PrintTo(const IndexedCase& c, std::ostream* out) {
  *out << c.name;
}

class IndexedColoursTest : public BlockPictureTest,
                           public ::testing::WithParamInterface<IndexedCase> {};

// The mean colour of each shade's stripe, as the eye sees a dithered area.
TEST_P(IndexedColoursTest, DitherKeepsTheRampsShadesApart) {
  // The 80 shades of the ramp in stripes 4 page pixels (2 cells) wide.
  for (int shade = 0; shade < 80; ++shade) Shade(shade * 4, 0, shade * 4 + 4, 240, 16 + shade);
  BlockPictureEncoder encoder(GetParam().colours, place_);
  std::string out;
  encoder.Encode(page_, palette_, out);
  CellModel terminal(200, 60, GetParam().black);
  ASSERT_TRUE(terminal.Play(out)) << terminal.error;

  const auto colour_of = [&](std::uint32_t index) {
    if (GetParam().colours == TerminalColours::k256) {
      if (index >= 232) return std::array<int, 3>{int(8 + 10 * (index - 232)), 0, 0};
      // The colour cube has six levels a channel, with index = 16 + 36 r + 6 g + b: 196 leaves
      // 180, levels 5, 0, 0, which is (255, 0, 0).
      constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
      const int i = int(index) - 16;
      return std::array<int, 3>{kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
    }
    constexpr int kStandard[16][3] = {
        {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},  {0, 0, 238}, {205, 0, 205},
        {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    return std::array<int, 3>{kStandard[index][0], kStandard[index][1], kStandard[index][2]};
  };
  std::vector<std::array<double, 3>> means;
  for (int shade = 0; shade < 80; ++shade) {
    std::array<double, 3> mean{};
    // A stripe is 2 cells by 120 half rows, 240 half cells, so adding each colour divided by 240
    // gives the mean.
    for (int half = 0; half < 120; ++half)
      for (int c = 2 * shade; c < 2 * shade + 2; ++c)
        for (int k = 0; k < 3; ++k) mean[k] += colour_of(terminal.Half(20 + c, half))[k] / 240.0;
    const std::uint32_t want = Rgb(16 + shade);
    for (int k = 0; k < 3; ++k) {
      const double off = std::abs(mean[k] - double(want >> (16 - 8 * k) & 0xff));
      // Eight places of the pattern in a stripe two cells wide: steps of 1/8.
      EXPECT_LT(off, 24.0) << "shade " << shade << ", channel " << k << ": " << mean[k];
    }
    means.push_back(mean);
  }
  // The first shade counts as one; each later shade adds one when its mean differs from that of
  // the shade before by more than 0.5, summed over the channels. The margin keeps rounding in the
  // sums from counting as a difference.
  int apart = 1;
  for (int shade = 1; shade < 80; ++shade) {
    double d = 0;
    for (int k = 0; k < 3; ++k) d += std::abs(means[shade][k] - means[shade - 1][k]);
    apart += d > 0.5;
  }
  EXPECT_GE(apart, GetParam().shades_apart);
}

// The colour an index shows in a terminal of these colours.
std::array<int, 3> Shown(TerminalColours colours, std::uint32_t index) {
  if (colours == TerminalColours::k256) {
    if (index >= 232) {
      const int level = int(8 + 10 * (index - 232));
      return {level, level, level};
    }
    constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int i = int(index) - 16;
    return {kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
  }
  constexpr int kStandard[16][3] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                    {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                    {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  return {kStandard[index][0], kStandard[index][1], kStandard[index][2]};
}

// Each colour the demo draws with, as a flat page: a still mixture of two
// colours whose share of the second is the same in every column and every
// row of the picture, give or take a little, so that no stripes show (a 4 x
// 4 ordered pattern puts a quarter of the second colour in every other
// column and none in the rest).
TEST_P(IndexedColoursTest, FlatAreasShowNoStripes) {
  std::vector<int> entries = {0, 15, 96};
  for (int entry = 16; entry < 96; ++entry) entries.push_back(entry);
  for (const int entry : entries) {
    Shade(0, 0, 320, 240, static_cast<std::uint8_t>(entry));
    BlockPictureEncoder encoder(GetParam().colours, place_);
    std::string out;
    encoder.Encode(page_, palette_, out);
    // A full block's glyph need not cover its cell: the background in
    // effect would show along the edges as lines of a colour of its own.
    EXPECT_EQ(out.find("\u2588"), std::string::npos) << "entry " << entry;
    CellModel terminal(200, 60, GetParam().black);
    ASSERT_TRUE(terminal.Play(out)) << terminal.error;
    std::vector<std::uint32_t> colours;
    for (int half = 0; half < 120; ++half)
      for (int c = 0; c < 160; ++c)
        if (std::find(colours.begin(), colours.end(), terminal.Half(20 + c, half)) == colours.end())
          colours.push_back(terminal.Half(20 + c, half));
    ASSERT_LE(colours.size(), 2u) << "entry " << entry;
    if (colours.size() < 2) continue;
    // The share of the second colour in each column and in each row.
    std::vector<double> columns(160), rows(120);
    for (int half = 0; half < 120; ++half)
      for (int c = 0; c < 160; ++c)
        if (terminal.Half(20 + c, half) == colours[1]) {
          columns[std::size_t(c)] += 1.0 / 120;
          rows[std::size_t(half)] += 1.0 / 160;
        }
    const auto [fewest_c, most_c] = std::minmax_element(columns.begin(), columns.end());
    const auto [fewest_r, most_r] = std::minmax_element(rows.begin(), rows.end());
    EXPECT_LE(*most_c - *fewest_c, 1.0 / 6) << "entry " << entry << ": columns";
    EXPECT_LE(*most_r - *fewest_r, 1.0 / 6) << "entry " << entry << ": rows";
  }
}

// A still picture stays as it is: after other pages, the same page brings
// back exactly the same cells, and the same page again sends nothing.
TEST_P(IndexedColoursTest, AStillPageLooksTheSameInEveryPicture) {
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) page_[y * 320 + x] = static_cast<std::uint8_t>(16 + (x + y) % 80);
  std::uint8_t other[320 * 240];
  for (int i = 0; i < 320 * 240; ++i) other[i] = static_cast<std::uint8_t>(16 + i / 320 % 80);
  BlockPictureEncoder encoder(GetParam().colours, place_);
  CellModel first(200, 60, GetParam().black), later(200, 60, GetParam().black);
  std::string out;
  encoder.Encode(page_, palette_, out);
  ASSERT_TRUE(first.Play(out)) << first.error;
  ASSERT_TRUE(later.Play(out)) << later.error;
  for (int round = 0; round < 3; ++round) {
    std::string away, back, again;
    encoder.Encode(other, palette_, away);
    encoder.Encode(page_, palette_, back);
    encoder.Encode(page_, palette_, again);
    ASSERT_TRUE(later.Play(away + back)) << later.error;
    EXPECT_EQ(again, "") << "round " << round;
    int changed = 0;
    for (int half = 0; half < 120; ++half)
      for (int c = 0; c < 160; ++c) changed += later.Half(20 + c, half) != first.Half(20 + c, half);
    EXPECT_EQ(changed, 0) << "round " << round;
  }
}

// In 256 colours a shade is mixed from colours next to it: every colour shown
// lies, in each component, within the cube's levels around the shade's (or
// two steps of the greys beyond), so no far colour shows as black holes or
// white specks.
TEST_F(BlockPictureTest, TwoHundredFiftySixColoursMixOnlyNeighbours) {
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  for (int entry = 16; entry < 97; ++entry) {
    Shade(0, 0, 320, 240, static_cast<std::uint8_t>(entry));
    BlockPictureEncoder encoder(TerminalColours::k256, place_);
    std::string out;
    encoder.Encode(page_, palette_, out);
    CellModel terminal(200, 60, 16);
    ASSERT_TRUE(terminal.Play(out)) << terminal.error;
    const std::uint32_t want = Rgb(entry);
    int far = 0;
    for (int half = 0; half < 120; ++half)
      for (int c = 0; c < 160; ++c) {
        const auto shown = Shown(TerminalColours::k256, terminal.Half(20 + c, half));
        for (int k = 0; k < 3; ++k) {
          const int target = int(want >> (16 - 8 * k) & 0xff);
          int below = 0, above = 255;
          for (const int level : kLevels) {
            if (level <= target) below = level;
            if (level >= target && above == 255) above = level;
          }
          far += shown[k] < below - 20 || shown[k] > above + 20;
        }
      }
    EXPECT_EQ(far, 0) << "entry " << entry;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, IndexedColoursTest,
                         ::testing::Values(IndexedCase{"TwoHundredFiftySix", TerminalColours::k256,
                                                       16, 60},
                                           IndexedCase{"Sixteen", TerminalColours::k16, 0, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::screens
