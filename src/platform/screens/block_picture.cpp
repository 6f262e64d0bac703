#include "platform/screens/block_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/screens/append_number.h"

namespace platform::screens {
namespace {

constexpr std::string_view kUpperHalfBlock = "\u2580";
constexpr std::string_view kLowerHalfBlock = "\u2584";
// A gap of unchanged cells shorter than this is written over: moving the
// cursor along the row (CSI n C) costs about as many bytes.
constexpr int kShortestSkip = 3;

// The order in which a flat area turns from a pair's first colour to its
// second, over 16 x 16 half cells (256 steps). Made by filling, one place
// at a time, the place least crowded by those already taken (a Gaussian of
// the wrapped-around distance, sigma 1.5) among those in the least filled
// rows and columns, so that at every step the taken places are spread like
// blue noise and no row or column has more than two of them over another:
// the mixture shows no stripes, and a still area still looks the same in
// the next picture (the step depends only on the place).
constexpr std::uint8_t kOrder[16][16] = {
    {49, 112, 204, 160, 122, 253, 8, 177, 94, 35, 167, 218, 67, 237, 19, 133},
    {86, 65, 183, 97, 22, 140, 53, 220, 154, 251, 3, 126, 198, 163, 41, 227},
    {176, 14, 245, 44, 231, 102, 210, 135, 111, 77, 184, 59, 28, 90, 146, 202},
    {120, 222, 137, 82, 190, 164, 64, 15, 39, 205, 148, 230, 110, 254, 72, 1},
    {162, 99, 34, 153, 6, 225, 115, 247, 194, 52, 128, 23, 93, 180, 212, 62},
    {78, 199, 234, 123, 54, 185, 24, 85, 174, 104, 224, 156, 43, 12, 129, 244},
    {20, 40, 169, 74, 214, 91, 144, 124, 229, 9, 58, 203, 246, 151, 188, 103},
    {236, 142, 108, 11, 255, 157, 47, 207, 30, 136, 195, 83, 121, 73, 51, 178},
    {196, 63, 219, 181, 101, 18, 170, 76, 249, 92, 143, 2, 161, 33, 228, 117},
    {5, 81, 150, 48, 132, 197, 240, 38, 118, 213, 66, 243, 191, 100, 168, 29},
    {223, 209, 119, 241, 32, 68, 107, 152, 10, 166, 27, 182, 56, 131, 252, 88},
    {155, 173, 16, 193, 89, 233, 179, 60, 221, 125, 105, 75, 216, 21, 141, 45},
    {106, 26, 95, 215, 158, 7, 134, 239, 50, 187, 248, 37, 149, 114, 201, 69},
    {127, 242, 57, 138, 71, 42, 200, 98, 165, 17, 80, 175, 235, 211, 0, 159},
    {36, 186, 79, 238, 172, 116, 226, 25, 130, 147, 206, 113, 13, 55, 84, 217},
    {250, 145, 4, 31, 208, 61, 87, 189, 70, 232, 46, 96, 139, 192, 109, 171}};
constexpr int kSteps = 256;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The fixed colours of a 256-colour terminal: a 6 x 6 x 6 cube and 24 greys.
Rgb Xterm256(int index) {
  if (index >= 232) {
    const int level = 8 + 10 * (index - 232);
    return {level, level, level};
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return {kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]};
}

// The standard 16 colours as terminals have them by default.
constexpr Rgb kStandard16[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                 {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                 {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// How different two colours look, roughly: the components as they are
// sent, weighted as the eye weighs them. A mixture is the average of its
// colours' components, so this also measures how far one is from a target.
std::int64_t Apart(const Rgb& x, const Rgb& y) {
  const std::int64_t dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

struct Choice {
  int index;
  Rgb rgb;
};

// What a mixture costs: how far from the target it is, and how much its
// pattern shows (the spread of its two colours over the area, share times
// the other share times how far apart they are), less than that, as the eye
// evens a fine pattern out. So of two pairs that come as near, the one of
// nearer colours wins, and a far colour mixed in shows no specks of its own.
constexpr std::int64_t kPatternWeight = 32;  // the spread counts 1/32
// The first colour of a pair is one of the few nearest the target.
constexpr std::size_t kNearest = 6;

// The pair whose mixture costs least, and the share of the second in steps
// of the pattern.
void BestPair(const Rgb& target, std::vector<Choice> choices, int& first, int& second, int& share) {
  const std::size_t nearest = std::min(kNearest, choices.size());
  std::partial_sort(choices.begin(), choices.begin() + static_cast<std::ptrdiff_t>(nearest),
                    choices.end(), [&](const Choice& x, const Choice& y) {
                      return Apart(target, x.rgb) < Apart(target, y.rgb);
                    });
  first = second = choices.front().index;
  share = 0;
  // In steps squared, as the mixtures below.
  std::int64_t best = kPatternWeight * kSteps * kSteps * Apart(target, choices.front().rgb);
  for (std::size_t i = 0; i < nearest; ++i) {
    const Rgb& x = choices[i].rgb;
    for (const Choice& other : choices) {
      const Rgb& y = other.rgb;
      const std::int64_t spread = Apart(x, y);
      if (spread == 0) continue;
      // The share where the mixture comes nearest the target, then the
      // steps next to it with the spread counted.
      const std::int64_t along = 3 * (y.r - x.r) * (target.r - x.r) +
                                 4 * (y.g - x.g) * (target.g - x.g) +
                                 2 * (y.b - x.b) * (target.b - x.b);
      const int middle =
          static_cast<int>(std::clamp<std::int64_t>(along * kSteps / spread, 0, kSteps));
      for (int s = std::max(1, middle - 3); s <= std::min(kSteps - 1, middle + 3); ++s) {
        // The mixture times kSteps, against the target times kSteps.
        const Rgb mix{x.r * (kSteps - s) + y.r * s, x.g * (kSteps - s) + y.g * s,
                      x.b * (kSteps - s) + y.b * s};
        const Rgb want{target.r * kSteps, target.g * kSteps, target.b * kSteps};
        const std::int64_t cost = kPatternWeight * Apart(want, mix) + s * (kSteps - s) * spread;
        if (cost < best) best = cost, first = choices[i].index, second = other.index, share = s;
      }
    }
  }
}

// 0..255 in decimal, from a table: three digits at most.
void AppendByte(std::uint32_t value, std::string& out) {
  static constexpr auto kDecimal = [] {
    std::array<std::array<char, 4>, 256> table{};  // the digits, then their count
    for (int v = 0; v < 256; ++v) {
      int n = 0;
      if (v >= 100) table[v][n++] = static_cast<char>('0' + v / 100);
      if (v >= 10) table[v][n++] = static_cast<char>('0' + v / 10 % 10);
      table[v][n++] = static_cast<char>('0' + v % 10);
      table[v][3] = static_cast<char>(n);
    }
    return table;
  }();
  const auto& digits = kDecimal[value & 0xff];
  out.append(digits.data(), static_cast<std::size_t>(digits[3]));
}

void AppendCursor(int column, int row, std::string& out) {
  out += "\x1b[";
  AppendNumber(static_cast<unsigned>(row + 1), out);
  out.push_back(';');
  AppendNumber(static_cast<unsigned>(column + 1), out);
  out.push_back('H');
}

}  // namespace

BlockPictureEncoder::BlockPictureEncoder(TerminalColours colours, const TerminalPicture& place)
    : colours_(colours), place_(LimitBlockPicture(place)) {
  const int columns = std::max(place_.cells.w, 0), rows = std::max(place_.cells.h, 0);
  for (int c = 0; c < columns; ++c)
    source_x_.push_back(std::min((2 * c + 1) * kPageWidth / (2 * columns), kPageWidth - 1));
  for (int h = 0; h < 2 * rows; ++h)
    source_y_.push_back(std::min((2 * h + 1) * kPageHeight / (4 * rows), kPageHeight - 1));
  shown_.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
  next_.resize(shown_.size());
  Forget();
}

void BlockPictureEncoder::Forget() {
  // The black the screen was cleared with (BlackBackground).
  Colour black = 0;
  if (colours_ == TerminalColours::k256) black = 16;
  std::fill(shown_.begin(), shown_.end(), Cell{black, black});
}

void BlockPictureEncoder::PrepareColours(const std::uint8_t* palette) {
  if (prepared_ && std::memcmp(prepared_palette_.data(), palette, 768) == 0) return;
  std::memcpy(prepared_palette_.data(), palette, 768);
  prepared_ = true;
  std::vector<Choice> choices;
  const auto add = [&](int index, const Rgb& rgb) { choices.push_back({index, rgb}); };
  if (colours_ == TerminalColours::k256) {
    for (int i = 16; i < 256; ++i) add(i, Xterm256(i));
  } else if (colours_ != TerminalColours::kTrueColour) {
    const int count = colours_ == TerminalColours::k16 ? 16 : 8;
    for (int i = 0; i < count; ++i) add(i, kStandard16[i]);
  }
  for (int entry = 0; entry < 256; ++entry) {
    const Rgb rgb{ExpandComponent(palette[3 * entry]), ExpandComponent(palette[3 * entry + 1]),
                  ExpandComponent(palette[3 * entry + 2])};
    if (colours_ == TerminalColours::kTrueColour) {
      dither_[entry] = {Colour(rgb.r) << 16 | Colour(rgb.g) << 8 | Colour(rgb.b), 0, kSteps};
      continue;
    }
    int first = 0, second = 0, share = 0;
    BestPair(rgb, choices, first, second, share);
    dither_[entry] = {Colour(first), Colour(second), kSteps - share};
  }
}

void BlockPictureEncoder::SampleCells(const std::uint8_t* page) {
  const int columns = place_.cells.w, rows = place_.cells.h;
  Cell* cell = next_.data();
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* upper = page + source_y_[static_cast<std::size_t>(2 * row)] * kPageWidth;
    const std::uint8_t* lower =
        page + source_y_[static_cast<std::size_t>(2 * row + 1)] * kPageWidth;
    if (colours_ == TerminalColours::kTrueColour) {
      // No dithering: each entry is its own colour.
      for (int column = 0; column < columns; ++column, ++cell) {
        const int x = source_x_[static_cast<std::size_t>(column)];
        *cell = {dither_[upper[x]].first, dither_[lower[x]].first};
      }
      continue;
    }
    const std::uint8_t* upper_steps = kOrder[(2 * row) & 15];
    const std::uint8_t* lower_steps = kOrder[(2 * row + 1) & 15];
    for (int column = 0; column < columns; ++column, ++cell) {
      const int x = source_x_[static_cast<std::size_t>(column)];
      const Dither& u = dither_[upper[x]];
      const Dither& l = dither_[lower[x]];
      *cell = {upper_steps[column & 15] >= u.threshold ? u.second : u.first,
               lower_steps[column & 15] >= l.threshold ? l.second : l.first};
    }
  }
}

void BlockPictureEncoder::AppendColour(Colour colour, bool foreground, std::string& out) const {
  switch (colours_) {
    case TerminalColours::kTrueColour:
      out += foreground ? "38;2;" : "48;2;";
      AppendByte(colour >> 16, out);
      out.push_back(';');
      AppendByte(colour >> 8 & 0xff, out);
      out.push_back(';');
      AppendByte(colour & 0xff, out);
      break;
    case TerminalColours::k256:
      out += foreground ? "38;5;" : "48;5;";
      AppendNumber(colour, out);
      break;
    case TerminalColours::k16:
    case TerminalColours::k8:
      AppendNumber((foreground ? 30 : 40) + (colour < 8 ? colour : colour - 8 + 60), out);
      break;
  }
}

void BlockPictureEncoder::SetColours(Colour fg, Colour bg, std::string& out) {
  const bool new_fg = fg != fg_, new_bg = bg != bg_;
  if (!new_fg && !new_bg) return;
  // Both in one sequence when both change.
  out += "\x1b[";
  if (new_fg) AppendColour(fg, true, out);
  if (new_fg && new_bg) out.push_back(';');
  if (new_bg) AppendColour(bg, false, out);
  out.push_back('m');
  fg_ = fg;
  bg_ = bg;
}

// Each cell with the fewest colour changes from the colours in effect: a
// cell of one colour is a space in the background colour (never a full
// block: its glyph need not cover the whole cell, and whatever background
// is in effect would show as lines along the cell's edges); a cell of two
// is an upper half block (upper half in the foreground) or a lower half
// block (the same colours swapped).
void BlockPictureEncoder::AppendCell(const Cell& cell, std::string& out) {
  if (cell.upper == cell.lower) {
    if (cell.lower != bg_) SetColours(fg_, cell.lower, out);
    out.push_back(' ');
    return;
  }
  const int as_upper = (cell.upper != fg_) + (cell.lower != bg_);
  const int as_lower = (cell.lower != fg_) + (cell.upper != bg_);
  if (as_lower < as_upper) {
    SetColours(cell.lower, cell.upper, out);
    out += kLowerHalfBlock;
  } else {
    SetColours(cell.upper, cell.lower, out);
    out += kUpperHalfBlock;
  }
}

void BlockPictureEncoder::Encode(const std::uint8_t* page, const std::uint8_t* palette,
                                 std::string& out) {
  PrepareColours(palette);
  SampleCells(page);
  const int columns = place_.cells.w, rows = place_.cells.h;

  // The colours in effect are unknown at the start of a picture.
  fg_ = bg_ = kUnknown;
  for (int row = 0; row < rows; ++row) {
    const std::size_t first = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
    const Cell* want = &next_[first];
    Cell* have = &shown_[first];
    int cursor = -1;  // the column the cursor is at in this row, -1 elsewhere
    int column = 0;
    while (column < columns) {
      if (want[column] == have[column]) {
        ++column;
        continue;
      }
      // A run of changes, taking in gaps too short to skip.
      int end = column + 1, same = 0;
      for (int c = end; c < columns && same < kShortestSkip; ++c) {
        if (want[c] == have[c]) {
          ++same;
        } else {
          same = 0;
          end = c + 1;
        }
      }
      if (cursor >= 0) {
        // Along the row, over the cells that stay.
        out += "\x1b[";
        if (column - cursor > 1) AppendNumber(column - cursor, out);
        out.push_back('C');
      } else {
        AppendCursor(place_.cells.x + column, place_.cells.y + row, out);
      }
      for (; column < end; ++column) {
        AppendCell(want[column], out);
        have[column] = want[column];
      }
      cursor = end;
    }
  }
  if (bg_ != kUnknown) out += "\x1b[0m";
}

}  // namespace platform::screens
