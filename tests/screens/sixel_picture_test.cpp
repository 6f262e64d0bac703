// A page as a sixel picture: decoded back, it is the page enlarged by the
// whole factor, every pixel in its own palette entry's colour.
#include "platform/screens/sixel_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/palette.h"

namespace platform::screens {
namespace {

// What a terminal makes of a sixel picture: a size, colour registers in
// percent, and a register for each pixel (-1 where nothing was written).
struct DecodedSixels {
  int width = 0, height = 0;
  std::array<std::array<int, 3>, 256> percent{};
  std::vector<int> pixels;
  std::string error;
};

int ReadNumber(const std::string& s, std::size_t& at) {
  int value = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') value = value * 10 + (s[at++] - '0');
  return value;
}

DecodedSixels Decode(const std::string& s) {
  DecodedSixels d;
  const std::string start = "\x1bP9;1q\"1;1;";
  if (s.rfind(start, 0) != 0 || !s.ends_with("\x1b\\")) {
    d.error = "not one DCS sixel string with raster attributes";
    return d;
  }
  std::size_t at = start.size();
  d.width = ReadNumber(s, at);
  ++at;
  d.height = ReadNumber(s, at);
  d.pixels.assign(static_cast<std::size_t>(d.width * d.height), -1);
  int colour = 0, x = 0, band = 0;
  const std::size_t end = s.size() - 2;
  while (at < end) {
    const char c = s[at++];
    if (c == '#') {
      colour = ReadNumber(s, at);
      if (at < end && s[at] == ';') {
        ++at;
        if (ReadNumber(s, at) != 2) d.error = "not an RGB register";
        for (int& component : d.percent[static_cast<std::size_t>(colour)]) {
          ++at;
          component = ReadNumber(s, at);
        }
      }
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else {
      int count = 1;
      char sixel = c;
      if (c == '!') {
        count = ReadNumber(s, at);
        sixel = s[at++];
      }
      if (sixel < '?' || sixel > '~') {
        d.error = std::string("stray byte ") + std::to_string(static_cast<int>(sixel));
        return d;
      }
      for (int i = 0; i < count; ++i, ++x)
        for (int bit = 0; bit < 6; ++bit)
          if ((sixel - '?') & (1 << bit)) {
            const int y = band * 6 + bit;
            if (x >= d.width || y >= d.height) {
              d.error = "a pixel outside the raster";
              return d;
            }
            d.pixels[static_cast<std::size_t>(y * d.width + x)] = colour;
          }
    }
  }
  return d;
}

class SixelPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 768; ++i) palette_[i] = static_cast<std::uint8_t>(palette[i]);
    // Every shade of the ramp in a column of its own, over black, with a
    // stripe of a shade only one line high (a line that shares its bands).
    for (int y = 0; y < kPageHeight; ++y)
      for (int x = 0; x < kPageWidth; ++x)
        page_[y * kPageWidth + x] =
            static_cast<std::uint8_t>(y > 20 && y < 200 ? 16 + (x * 7 + y) % 80 : 0);
    for (int x = 0; x < kPageWidth; ++x) page_[101 * kPageWidth + x] = 96;
    page_[239 * kPageWidth + 319] = 255;
  }

  std::uint8_t page_[kPageWidth * kPageHeight] = {};
  std::uint8_t palette_[768] = {};
};

TEST_F(SixelPictureTest, DecodesToThePageEnlargedByEachWholeFactor) {
  SixelEncoder encoder;
  for (int scale : {1, 2, 3, 5}) {
    std::string out;
    encoder.Encode(page_, palette_, scale, out);
    const DecodedSixels d = Decode(out);
    ASSERT_EQ(d.error, "") << "scale " << scale;
    ASSERT_EQ(d.width, kPageWidth * scale);
    ASSERT_EQ(d.height, kPageHeight * scale);
    int wrong = 0;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        wrong += d.pixels[static_cast<std::size_t>(y * d.width + x)] !=
                 page_[(y / scale) * kPageWidth + x / scale];
    EXPECT_EQ(wrong, 0) << "scale " << scale;
  }
}

TEST_F(SixelPictureTest, EveryUsedRegisterHoldsItsPaletteEntry) {
  SixelEncoder encoder;
  std::string out;
  encoder.Encode(page_, palette_, 2, out);
  const DecodedSixels d = Decode(out);
  ASSERT_EQ(d.error, "");
  for (int index : {0, 16, 42, 43, 56, 95, 96, 255})
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(d.percent[static_cast<std::size_t>(index)][static_cast<std::size_t>(c)],
                SixelPercent(palette_[3 * index + c]))
          << "entry " << index;
  // A second picture defines its registers again: a terminal may give each
  // picture registers of its own.
  std::string again;
  encoder.Encode(page_, palette_, 2, again);
  EXPECT_EQ(again, out);
}

TEST(SixelPercentTest, EverySixBitLevelComesBackWithinTwoOfItsEightBitValue) {
  int previous = -1;
  for (int level = 0; level < 64; ++level) {
    const int percent = SixelPercent(level);
    EXPECT_GT(percent, previous) << "two levels share a percent";
    previous = percent;
    // A terminal turns percent into 8 bits by rounding.
    const int eight_bit = (percent * 255 + 50) / 100;
    EXPECT_LE(std::abs(eight_bit - ExpandComponent(static_cast<std::uint8_t>(level))), 2)
        << "level " << level;
  }
  EXPECT_EQ(SixelPercent(0), 0);
  EXPECT_EQ(SixelPercent(63), 100);
}

}  // namespace
}  // namespace platform::screens
