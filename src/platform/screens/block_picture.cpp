#include "platform/screens/block_picture.h"

#include <algorithm>
#include <cstring>

#include "platform/screens/append_number.h"

namespace platform::screens {
namespace {

constexpr std::string_view kUpperHalfBlock = "\u2580";
constexpr std::string_view kLowerHalfBlock = "\u2584";
constexpr std::string_view kFullBlock = "\u2588";
// A gap of unchanged cells shorter than this is written over: moving the
// cursor along the row (CSI n C) costs about as many bytes.
constexpr int kShortestSkip = 3;

// The 4 x 4 ordered pattern: each step of 16 shows the second colour at one
// more position than the step before.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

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

int Distance(const Rgb& a, const Rgb& b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  // Weighted as the eye weighs them, roughly.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// The pair of the choices whose mixture comes nearest the target, and the
// share of the second in 16ths. The first of the pair is one of the few
// colours nearest the target; the second may be any.
template <typename Choice>
void BestPair(const Rgb& target, std::vector<Choice> choices, int& first, int& second, int& share) {
  constexpr std::size_t kNearest = 6;
  const std::size_t nearest = std::min(kNearest, choices.size());
  std::partial_sort(choices.begin(), choices.begin() + static_cast<std::ptrdiff_t>(nearest),
                    choices.end(), [&](const Choice& x, const Choice& y) {
                      return Distance(target, x.rgb) < Distance(target, y.rgb);
                    });
  first = second = choices.front().index;
  share = 0;
  int best = Distance(target, choices.front().rgb);
  for (std::size_t i = 0; i < nearest; ++i) {
    const Rgb& a = choices[i].rgb;
    for (const Choice& c : choices) {
      for (int s = 1; s < 16; ++s) {
        const Rgb mix{(a.r * (16 - s) + c.rgb.r * s) / 16, (a.g * (16 - s) + c.rgb.g * s) / 16,
                      (a.b * (16 - s) + c.rgb.b * s) / 16};
        const int d = Distance(target, mix);
        if (d < best) best = d, first = choices[i].index, second = c.index, share = s;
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
    source_x_.push_back(std::min((2 * c + 1) * kPictureWidth / (2 * columns), kPictureWidth - 1));
  for (int h = 0; h < 2 * rows; ++h)
    source_y_.push_back(std::min((2 * h + 1) * kPictureHeight / (4 * rows), kPictureHeight - 1));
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
  struct Choice {
    int index;
    Rgb rgb;
  };
  std::vector<Choice> choices;
  if (colours_ == TerminalColours::k256) {
    for (int i = 16; i < 256; ++i) choices.push_back({i, Xterm256(i)});
  } else {
    const int count = colours_ == TerminalColours::k16 ? 16 : 8;
    for (int i = 0; i < count; ++i) choices.push_back({i, kStandard16[i]});
  }
  for (int entry = 0; entry < 256; ++entry) {
    const Rgb rgb{ExpandComponent(palette[3 * entry]), ExpandComponent(palette[3 * entry + 1]),
                  ExpandComponent(palette[3 * entry + 2])};
    if (colours_ == TerminalColours::kTrueColour) {
      dither_[entry] = {Colour(rgb.r) << 16 | Colour(rgb.g) << 8 | Colour(rgb.b), 0, 16};
      continue;
    }
    int first = 0, second = 0, share = 0;
    BestPair(rgb, choices, first, second, share);
    dither_[entry] = {Colour(first), Colour(second), 16 - share};
  }
}

void BlockPictureEncoder::SampleCells(const std::uint8_t* page) {
  const int columns = place_.cells.w, rows = place_.cells.h;
  Cell* cell = next_.data();
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* upper = page + source_y_[static_cast<std::size_t>(2 * row)] * kPictureWidth;
    const std::uint8_t* lower =
        page + source_y_[static_cast<std::size_t>(2 * row + 1)] * kPictureWidth;
    if (colours_ == TerminalColours::kTrueColour) {
      // No dithering: each entry is its own colour.
      for (int column = 0; column < columns; ++column, ++cell) {
        const int x = source_x_[static_cast<std::size_t>(column)];
        *cell = {dither_[upper[x]].first, dither_[lower[x]].first};
      }
      continue;
    }
    const int* upper_steps = kBayer[(2 * row) & 3];
    const int* lower_steps = kBayer[(2 * row + 1) & 3];
    for (int column = 0; column < columns; ++column, ++cell) {
      const int x = source_x_[static_cast<std::size_t>(column)];
      const Dither& u = dither_[upper[x]];
      const Dither& l = dither_[lower[x]];
      *cell = {upper_steps[column & 3] >= u.threshold ? u.second : u.first,
               lower_steps[column & 3] >= l.threshold ? l.second : l.first};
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
// cell of one colour is a space in the background colour or a full block in
// the foreground colour; a cell of two is an upper half block (upper half in
// the foreground) or a lower half block (the same colours swapped).
void BlockPictureEncoder::AppendCell(const Cell& cell, std::string& out) {
  if (cell.upper == cell.lower) {
    if (cell.lower == bg_) {
      out.push_back(' ');
    } else if (cell.upper == fg_) {
      out += kFullBlock;
    } else {
      SetColours(fg_, cell.lower, out);
      out.push_back(' ');
    }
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
