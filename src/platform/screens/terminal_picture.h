#pragma once
// Pages as pictures for a terminal: the mode a terminal draws best in, and
// the bytes that draw a page in that mode: sixels, kitty images or
// half-block symbols.
//
// The bytes are complete and self-positioning: a picture starts with its own
// cursor movements and ends without moving past its last row, so it can be
// written at any time without scrolling the screen.
#include <chafa.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/screens/block_picture.h"
#include "platform/screens/geometry.h"
#include "platform/screens/kitty_picture.h"
#include "platform/screens/sixel_picture.h"
#include "platform/screens/terminal_query.h"

namespace platform::screens {

enum class TerminalGraphics { kKitty, kSixels, kSymbols };

struct TerminalMode {
  TerminalGraphics graphics = TerminalGraphics::kSymbols;
  TerminalColours colours = TerminalColours::k256;
};

// What the terminal named by these environment variables (TERM, COLORTERM,
// KITTY_WINDOW_ID ...) can draw, from chafa's database of terminals and the
// conventions it does not know of. envp as from g_get_environ.
TerminalMode DetectTerminalMode(ChafaTermInfo* term_info, gchar** envp);

// What the terminal said of itself overrides its name: a terminal that
// answered draws kitty images if it said so, else sixels if its attributes
// say so, else symbols; it has direct colour if it reports RGB or keeps a
// direct colour. Without an answer, the mode from the name stays. Inside a
// multiplexer: sixels only where it says so, else symbols, never kitty
// images, in the colours of its name.
TerminalMode ChooseTerminalMode(const TerminalMode& by_name, const TerminalAnswers& answers);

// The background to clear the terminal with, black in its colour mode
// (never colour 0 of a 16- or 256-colour theme where a fixed black exists).
const char* BlackBackground(TerminalColours colours);

// Turns pages into pictures of one size in one mode; make a new one when
// the terminal's size changes.
class TerminalPictureMaker {
 public:
  TerminalPictureMaker(const TerminalMode& mode, const TerminalPicture& place);

  // Appends to out the bytes that draw this page (320 x 240 palette indices)
  // with this palette (768 bytes of 6-bit components).
  void Make(const std::uint8_t* page, const std::uint8_t* palette, std::string& out);

  // The terminal was cleared: the next picture is drawn whole.
  void Forget();

 private:
  TerminalMode mode_;
  TerminalPicture place_;
  // One of these, by the mode.
  std::unique_ptr<SixelEncoder> sixels_;
  std::unique_ptr<KittyPictureEncoder> kitty_;
  std::unique_ptr<BlockPictureEncoder> blocks_;
};

// Moves the cursor to a cell, counted from 0.
void AppendCursorTo(int column, int row, std::string& out);

}  // namespace platform::screens
