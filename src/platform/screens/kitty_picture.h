#pragma once
// A page as a kitty graphics image: the page's own 320 x 240 pixels in the
// palette's colours, deflated with zlib, sent in base64 pieces and placed
// over the picture's cells, which the terminal fills with it.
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
  // palette (768 bytes of 6-bit components), to be shown over `cells`; the
  // cursor must be at the cells' top left.
  void Encode(const std::uint8_t* page, const std::uint8_t* palette, const Rect& cells,
              std::string& out);

 private:
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> deflated_;
};

}  // namespace platform::screens
