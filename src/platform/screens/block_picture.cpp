#include "platform/screens/block_picture.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/screens/append_number.h"

namespace platform::screens {
namespace {

constexpr std::string_view kUpperHalfBlock = "\u2580";
// A gap of unchanged cells shorter than this is written over: a cursor
// movement costs about as many bytes.
constexpr int kShortestSkip = 4;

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

BlockPictureEncoder::Colour BlockPictureEncoder::HalfCell(const std::uint8_t* page, int column,
                                                          int half_row) const {
  const std::uint8_t index = page[source_y_[static_cast<std::size_t>(half_row)] * kPictureWidth +
                                  source_x_[static_cast<std::size_t>(column)]];
  const Dither& d = dither_[index];
  return kBayer[half_row & 3][column & 3] >= d.threshold ? d.second : d.first;
}

void BlockPictureEncoder::AppendColour(Colour colour, bool foreground, std::string& out) const {
  out += "\x1b[";
  switch (colours_) {
    case TerminalColours::kTrueColour:
      out += foreground ? "38;2;" : "48;2;";
      AppendNumber(colour >> 16, out);
      out.push_back(';');
      AppendNumber(colour >> 8 & 0xff, out);
      out.push_back(';');
      AppendNumber(colour & 0xff, out);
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
  out.push_back('m');
}

void BlockPictureEncoder::Encode(const std::uint8_t* page, const std::uint8_t* palette,
                                 std::string& out) {
  PrepareColours(palette);
  const int columns = place_.cells.w, rows = place_.cells.h;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      next_[static_cast<std::size_t>(row * columns + column)] = {
          HalfCell(page, column, 2 * row), HalfCell(page, column, 2 * row + 1)};

  // The colours in effect are unknown at the start of a picture.
  constexpr Colour kUnknown = std::numeric_limits<Colour>::max();
  Colour fg = kUnknown, bg = kUnknown;
  for (int row = 0; row < rows; ++row) {
    const Cell* want = &next_[static_cast<std::size_t>(row * columns)];
    Cell* have = &shown_[static_cast<std::size_t>(row * columns)];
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
      AppendCursor(place_.cells.x + column, place_.cells.y + row, out);
      for (; column < end; ++column) {
        const Cell cell = want[column];
        if (cell.upper == cell.lower) {
          // One colour: a space in the background colour.
          if (bg != cell.lower) AppendColour(cell.lower, false, out);
          bg = cell.lower;
          out.push_back(' ');
        } else {
          if (fg != cell.upper) AppendColour(cell.upper, true, out);
          if (bg != cell.lower) AppendColour(cell.lower, false, out);
          fg = cell.upper;
          bg = cell.lower;
          out += kUpperHalfBlock;
        }
        have[column] = cell;
      }
    }
  }
  if (bg != kUnknown) out += "\x1b[0m";
}

}  // namespace platform::screens
