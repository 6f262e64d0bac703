// The erase's rectangle fill: exactly the clipped rectangle takes the colour's
// low byte, whatever its width and wherever its ends fall against the
// 16-byte stores, and nothing else of the page or its slack changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "display/kit.h"

namespace {

constexpr std::uint8_t kBefore = 0xAB;

class RectFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x_attach_screen(nullptr);
    x_set_mode(1, 320);
    x_set_doublebuffer(240);
  }

  // Fills the page with kBefore, then the rectangle with 0x107, and returns
  // the first byte (page and slack) that is not what it should be, or -1:
  // 0x07 on the rectangle's part of the page, kBefore everywhere else.
  static int FirstWrongByte(int left, int top, int right, int bottom, std::uint16_t base) {
    std::uint8_t* page = x_page_pixels(base);
    std::fill(page, page + kPageBytes + kPageSlack, kBefore);
    x_rect_fill(left, top, right, bottom, base, 0x107);
    for (int i = 0; i < kPageBytes + kPageSlack; ++i) {
      const int x = i % kPageWidth, y = i / kPageWidth;
      const bool inside = i < kPageBytes && x >= left && x < right && y >= top && y < bottom;
      if (page[i] != (inside ? 0x07 : kBefore)) return i;
    }
    return -1;
  }
};

TEST_F(RectFillTest, FillsEveryWidthAtEveryStartAgainstTheStores) {
  std::vector<int> widths;
  for (int w = 0; w <= 40; ++w) widths.push_back(w);
  for (int w : {63, 64, 65, 152, 304, 319, 320}) widths.push_back(w);
  for (const int left : {0, 1, 7, 8, 15, 16, 17, 84}) {
    for (const int width : widths) {
      if (left + width > kPageWidth) continue;
      EXPECT_EQ(-1, FirstWrongByte(left, 3, left + width, 7, kPage1Base))
          << "columns " << left << " to " << left + width;
    }
  }
}

TEST_F(RectFillTest, ClipsToThePageAndLeavesEmptyRectanglesAlone) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"whole_page", 0, 0, 320, 240},
      {"beyond_every_side", -50, -9, 400, 300},
      {"left_of_the_page", -20, 10, 5, 20},
      {"right_of_the_page", 300, 10, 999, 20},
      {"below_the_page", 10, 230, 20, 241},
      {"wholly_off_the_page", 320, 0, 330, 10},
      {"reversed_columns", 20, 10, 10, 20},
      {"reversed_lines", 10, 20, 20, 10},
      {"empty_box_of_no_vertices", 320, 240, 1, 1},
      {"one_pixel", 5, 6, 6, 7},
  };
  for (const Case& c : cases) {
    for (const std::uint16_t base : {kPage0Base, kPage1Base})
      EXPECT_EQ(-1, FirstWrongByte(c.left, c.top, c.right, c.bottom, base))
          << c.name << " on page " << base;
  }
}

}  // namespace
