// The page as the window shows it: every page pixel a square at a whole
// factor, the picture 4:3 between black bands in any other window.
#include "platform/screens/window_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace platform::screens {
namespace {

constexpr std::uint32_t kBlack = 0xff000000;

class WindowPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 320 * 240; ++i) page_[i] = static_cast<std::uint8_t>(i * 7 % 251 + 1);
    for (std::uint32_t i = 0; i < 256; ++i) colours_[i] = 0xff000000u | i * 0x010203u;
  }
  // Draws into a window of width x height with rows padded by 16 bytes.
  std::vector<std::uint32_t> Draw(int width, int height) {
    pitch_ = width + 4;
    std::vector<std::uint32_t> pixels(std::size_t(pitch_ * height), 0x12345678u);
    picture_.Draw(page_, colours_, reinterpret_cast<std::uint8_t*>(pixels.data()), width, height,
                  pitch_ * 4, kBlack);
    return pixels;
  }

  WindowPicture picture_;
  std::uint8_t page_[320 * 240] = {};
  std::uint32_t colours_[256] = {};
  int pitch_ = 0;
};

TEST_F(WindowPictureTest, AWholeFactorMakesEveryPagePixelASquare) {
  for (int scale : {1, 3, 4}) {
    const std::vector<std::uint32_t> pixels = Draw(320 * scale, 240 * scale);
    int wrong = 0;
    for (int y = 0; y < 240 * scale; ++y)
      for (int x = 0; x < 320 * scale; ++x)
        wrong +=
            pixels[std::size_t(y * pitch_ + x)] != colours_[page_[y / scale * 320 + x / scale]];
    EXPECT_EQ(wrong, 0) << "scale " << scale;
    EXPECT_EQ(pixels[std::size_t(pitch_ - 1)], 0x12345678u) << "wrote past a row";
  }
}

TEST_F(WindowPictureTest, AWiderWindowGetsBlackBandsLeftAndRight) {
  // 1000 x 480: the picture 640 x 480 from column 180, twice enlarged.
  const std::vector<std::uint32_t> pixels = Draw(1000, 480);
  for (int y : {0, 239, 479}) {
    EXPECT_EQ(pixels[std::size_t(y * pitch_ + 179)], kBlack);
    EXPECT_EQ(pixels[std::size_t(y * pitch_ + 820)], kBlack);
    EXPECT_EQ(pixels[std::size_t(y * pitch_ + 180)], colours_[page_[y / 2 * 320]]);
    EXPECT_EQ(pixels[std::size_t(y * pitch_ + 819)], colours_[page_[y / 2 * 320 + 319]]);
  }
}

TEST_F(WindowPictureTest, ATallerWindowGetsBandsAboveAndBelow) {
  // 400 x 600: the picture 400 x 300 from line 150, enlarged by 1.25.
  const std::vector<std::uint32_t> pixels = Draw(400, 600);
  EXPECT_EQ(pixels[std::size_t(149 * pitch_ + 200)], kBlack);
  EXPECT_EQ(pixels[std::size_t(450 * pitch_ + 200)], kBlack);
  EXPECT_EQ(pixels[std::size_t(150 * pitch_)], colours_[page_[0]]);
  EXPECT_EQ(pixels[std::size_t(449 * pitch_ + 399)], colours_[page_[239 * 320 + 319]]);
}

}  // namespace
}  // namespace platform::screens
