#include "display/palette.h"

namespace {

struct Rgb {
  int r, g, b;
};

using Table = std::array<signed char, 3 * kPaletteEntries>;

constexpr void Set(Table& t, int index, Rgb c) {
  const auto at = static_cast<std::size_t>(3 * index);
  t[at] = static_cast<signed char>(c.r);
  t[at + 1] = static_cast<signed char>(c.g);
  t[at + 2] = static_cast<signed char>(c.b);
}

// One component of a straight ramp from `from` at step 0 to `to` at the last
// step, rounded to the nearest level.
constexpr int Mix(int from, int to, int step, int steps) {
  return (from * (steps - step) + to * step + steps / 2) / steps;
}

// Entries first..last from one colour to another; only the ends are fixed,
// the inside of such groups is never drawn with.
constexpr void Ramp(Table& t, int first, int last, Rgb from, Rgb to) {
  const int steps = last - first;
  for (int k = 0; k <= steps; ++k)
    Set(t, first + k,
        {Mix(from.r, to.r, k, steps), Mix(from.g, to.g, k, steps), Mix(from.b, to.b, k, steps)});
}

constexpr Table MakePalette() {
  Table t{};
  constexpr Rgb kText[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                             {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                             {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                             {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) Set(t, i, kText[i]);

  // The shading ramp: pink highlights, then pure red that fades to black.
  constexpr int kPink[16] = {25, 23, 21, 20, 18, 16, 15, 13, 12, 10, 8, 7, 5, 3, 2, 1};
  for (int i = 0; i < 16; ++i) Set(t, 16 + i, {63, kPink[i], kPink[i]});
  for (int i = 32; i <= 42; ++i) Set(t, i, {95 - i, 0, 0});
  // Red level 52 is skipped: the step from 42 to 43 is 2.
  for (int i = 43; i <= 93; ++i) Set(t, i, {94 - i, 0, 0});
  Set(t, 94, {0, 0, 0});
  Set(t, 95, {0, 0, 0});

  Ramp(t, 96, 111, {0, 63, 0}, {1, 16, 0});
  Ramp(t, 112, 119, {54, 63, 63}, {0, 63, 63});
  Ramp(t, 120, 127, {0, 57, 57}, {0, 16, 16});
  Ramp(t, 128, 135, {23, 47, 63}, {0, 23, 39});
  Ramp(t, 136, 143, {54, 54, 63}, {0, 1, 63});
  Ramp(t, 144, 159, {0, 0, 63}, {0, 0, 16});
  Ramp(t, 160, 163, {60, 54, 63}, {52, 31, 63});
  constexpr Rgb kBrowns[4] = {{23, 16, 8}, {33, 25, 17}, {43, 36, 29}, {53, 49, 44}};
  for (int i = 0; i < 4; ++i) Set(t, 164 + i, kBrowns[i]);
  Set(t, 168, {63, 63, 63});
  Ramp(t, 169, 175, {32, 0, 51}, {10, 0, 16});
  Ramp(t, 176, 183, {63, 54, 63}, {63, 0, 63});
  Ramp(t, 184, 191, {56, 0, 57}, {16, 0, 16});
  Ramp(t, 192, 223, {63, 58, 55}, {10, 8, 3});
  for (int i = 224; i <= 231; ++i) Set(t, i, {0, 0, 0});

  // A hue circle at levels 10 and 49, red to red through six corners.
  constexpr Rgb kHues[7] = {{49, 10, 10}, {49, 49, 10}, {10, 49, 12}, {10, 49, 49},
                            {11, 10, 49}, {49, 10, 49}, {49, 10, 10}};
  constexpr int kCorners[7] = {232, 236, 239, 243, 247, 250, 254};
  for (int s = 0; s < 6; ++s) Ramp(t, kCorners[s], kCorners[s + 1], kHues[s], kHues[s + 1]);
  Set(t, 255, {63, 63, 63});
  return t;
}

}  // namespace

constinit const std::array<signed char, 3 * kPaletteEntries> palette = MakePalette();
