#pragma once
// A page drawn in text cells: each cell an upper half block (U+2580) with
// the upper half in the foreground colour and the lower half in the
// background colour, so every half cell carries a colour of its own.
//
// Only the cells that changed since the last picture are written: the
// encoder remembers what the terminal shows, and starts again from a black
// screen after Forget (the screen was cleared to black). A half cell is
// sampled from the middle of the page pixels it covers. The bytes are few:
// the cursor moves along the row over cells that stay, colours are set only
// when they change (both in one sequence), and each cell is drawn with
// whichever of a space, an upper or lower half block needs the fewest
// colour changes.
//
// Colours: true colour as the palette has them; 256 colours from the 240
// fixed ones (the cube and the greys), 16 or 8 from the standard colours,
// each palette entry mixed from the pair of its nearest colours that comes
// nearest it, in a 16 x 16 ordered pattern spread like blue noise, so that
// the red ramp keeps its shades instead of falling into a few flat bands,
// no far colour shows as specks, and flat areas show no stripes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screens/geometry.h"

namespace platform::screens {

enum class TerminalColours { kTrueColour, k256, k16, k8 };

class BlockPictureEncoder {
 public:
  BlockPictureEncoder(TerminalColours colours, const TerminalPicture& place);

  // Appends the bytes that bring the terminal from the last picture to this
  // page (320 x 240 palette indices) with this palette (768 bytes of 6-bit
  // components); positioned, never writing past the picture's last cell.
  void Encode(const std::uint8_t* page, const std::uint8_t* palette, std::string& out);

  // The terminal was cleared to black: everything is drawn again.
  void Forget();

 private:
  // A colour as the terminal is told it: 24-bit RGB, or an index.
  using Colour = std::uint32_t;
  struct Cell {
    Colour upper = 0, lower = 0;
    bool operator==(const Cell&) const = default;
  };
  // What a palette entry becomes at an indexed terminal: two colours, and
  // from which step of the ordered pattern on the second is shown.
  struct Dither {
    Colour first = 0, second = 0;
    int threshold = 256;  // of 256
  };

  void PrepareColours(const std::uint8_t* palette);
  // Fills next_ with the colours of each cell's halves for this page.
  void SampleCells(const std::uint8_t* page);
  // The parameters of one colour, without CSI and 'm'.
  void AppendColour(Colour colour, bool foreground, std::string& out) const;
  // Makes these the colours in effect, in one SGR sequence if any changes.
  void SetColours(Colour fg, Colour bg, std::string& out);
  void AppendCell(const Cell& cell, std::string& out);

  static constexpr Colour kUnknown = 0xffffffffu;  // no colour of any mode

  TerminalColours colours_;
  TerminalPicture place_;
  std::vector<int> source_x_;  // the page column each cell samples
  std::vector<int> source_y_;  // the page line each half row samples
  std::array<std::uint8_t, 768> prepared_palette_{};
  bool prepared_ = false;
  std::array<Dither, 256> dither_{};
  std::vector<Cell> shown_;  // what the terminal has, row by row
  std::vector<Cell> next_;
  Colour fg_ = kUnknown, bg_ = kUnknown;  // in effect while a picture is made
};

}  // namespace platform::screens
