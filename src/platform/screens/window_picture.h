#pragma once
// The page as the window shows it: enlarged into the largest 4:3 rectangle
// of the window, pixel for pixel by the nearest page pixel (sharp, never
// blurred), with black bands on the two sides left over. At a whole factor
// every page pixel becomes a square of factor x factor window pixels.
#include <cstdint>
#include <vector>

#include "platform/screens/geometry.h"

namespace platform::screens {

class WindowPicture {
 public:
  // Draws the page (320 x 240 palette indices) in these colours (one 32-bit
  // pixel value for each palette entry) into `pixels`, an area of width x
  // height 32-bit pixels whose rows are `pitch` bytes apart.
  void Draw(const std::uint8_t* page, const std::uint32_t* colours, std::uint8_t* pixels, int width,
            int height, int pitch, std::uint32_t black);

 private:
  void Fit(int width, int height);

  int width_ = -1, height_ = -1;
  Rect box_;
  std::vector<int> source_x_;  // the page column of each column of the box
  std::vector<int> source_y_;  // the page line of each line of the box
};

}  // namespace platform::screens
