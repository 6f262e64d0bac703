#pragma once
// A page as a kitty graphics image: the page's pixels in the palette's
// colours, enlarged by the picture's whole factor (each page pixel a square
// of scale x scale), deflated with zlib, sent in base64 pieces and shown
// pixel for pixel from its offset in the cursor's cell, so that the terminal
// never resamples it. Without a factor (scale 0) the page's own 320 x 240
// pixels are sent and stretched over the picture's cells.
//
// Every picture replaces the one before: the same image and placement
// numbers, the terminal's replies turned off, the cursor left where it was.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screens/geometry.h"

namespace platform::screens {

class KittyPictureEncoder {
 public:
  // Appends the image of the page (320 x 240 palette indices) with this
  // palette (768 bytes of 6-bit components), placed as `place` says (from
  // FitKittyPicture); the cursor must be at the top left of its cells.
  void Encode(const std::uint8_t* page, const std::uint8_t* palette, const TerminalPicture& place,
              std::string& out);

 private:
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> deflated_;
};

}  // namespace platform::screens
