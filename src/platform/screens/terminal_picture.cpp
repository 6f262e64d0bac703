/*
 * Chooses how a terminal is to be drawn on and turns pages into the bytes for it.
 * DetectTerminalMode makes a first guess from the environment and chafa's term info, and
 * ChooseTerminalMode corrects it with the terminal's own answers. The resulting mode fixes which
 * encoder a TerminalPictureMaker creates, and Make passes each page to that encoder. Output is
 * only appended to the caller's string, never written to the terminal here.
 */
#include "platform/screens/terminal_picture.h"

#include <string_view>

namespace platform::screens {
namespace {

// An unset variable reads as empty, so callers need no null check. The view points at the string
// g_environ_getenv returns, so envp must outlive it.
std::string_view Variable(gchar** envp, const char* name) {
  const char* value = g_environ_getenv(envp, name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

TerminalMode DetectTerminalMode(ChafaTermInfo* term_info, gchar** envp) {
  const std::string_view term = Variable(envp, "TERM");
  const std::string_view colorterm = Variable(envp, "COLORTERM");
  TerminalMode mode;

  // Kitty is tested before sixels, so a terminal with both gets kitty images; with neither, the
  // default kSymbols stays.
  if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1) ||
      Contains(term, "kitty") || !Variable(envp, "KITTY_WINDOW_ID").empty())
    mode.graphics = TerminalGraphics::kKitty;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    mode.graphics = TerminalGraphics::kSixels;

  // Richest first: TERM=xterm-256color with COLORTERM=truecolor gives kTrueColour, not k256.
  if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT) ||
      colorterm == "truecolor" || colorterm == "24bit" || term.ends_with("-direct"))
    mode.colours = TerminalColours::kTrueColour;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256) ||
           Contains(term, "256color"))
    mode.colours = TerminalColours::k256;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
    mode.colours = TerminalColours::k16;
  else
    mode.colours = TerminalColours::k8;

  return mode;
}

TerminalMode ChooseTerminalMode(const TerminalMode& by_name, const TerminalAnswers& answers) {
  TerminalMode mode = by_name;
  if (answers.multiplexer != Multiplexer::kNone) {
    // Kitty images never pass a multiplexer; sixels pass where it says so.
    mode.graphics =
        answers.answered && answers.sixels ? TerminalGraphics::kSixels : TerminalGraphics::kSymbols;
    // The colours are those its name (or COLORTERM, which tmux hands on
    // from the terminal outside) gives, or direct ones where tmux says its
    // terminal outside has them: direct colours sent to a tmux whose
    // terminal outside lacks them come out in its few nearest colours.
    if (answers.direct_colour) mode.colours = TerminalColours::kTrueColour;
    // Leaving here means palette_colour is not consulted: behind a multiplexer, true colour found
    // by name stands.
    return mode;
  }
  if (!answers.answered) return mode;
  if (answers.kitty)
    mode.graphics = TerminalGraphics::kKitty;
  else if (answers.sixels)
    mode.graphics = TerminalGraphics::kSixels;
  else
    mode.graphics = TerminalGraphics::kSymbols;
  // An answer of palette_colour only lowers true colour to 256; a mode of 16 or 8 colours is never
  // raised by it.
  if (answers.direct_colour)
    mode.colours = TerminalColours::kTrueColour;
  else if (answers.palette_colour && mode.colours == TerminalColours::kTrueColour)
    // It keeps only its palette: the dither does better than its nearest.
    mode.colours = TerminalColours::k256;
  return mode;
}

const char* BlackBackground(TerminalColours colours) {
  switch (colours) {
    case TerminalColours::kTrueColour:
      return "\x1b[0;48;2;0;0;0m";
    case TerminalColours::k256:
      return "\x1b[0;48;5;16m";  // the colour cube's black
    case TerminalColours::k16:
    case TerminalColours::k8:
      break;
  }
  return "\x1b[0;40m";
}

// The sequence takes the row first and counts from 1: column 4, row 2 gives "3;5H".
void AppendCursorTo(int column, int row, std::string& out) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

TerminalPictureMaker::TerminalPictureMaker(const TerminalMode& mode, const TerminalPicture& place)
    : mode_(mode), place_(place) {
  // Exactly one encoder is created and the other pointers stay null; Make and Forget choose by
  // testing them.
  switch (mode.graphics) {
    case TerminalGraphics::kSixels:
      sixels_ = std::make_unique<SixelEncoder>();
      break;
    case TerminalGraphics::kKitty:
      kitty_ = std::make_unique<KittyPictureEncoder>();
      break;
    case TerminalGraphics::kSymbols:
      blocks_ = std::make_unique<BlockPictureEncoder>(mode.colours, place);
      break;
  }
}

// Only the block encoder needs telling: the sixel and kitty encoders send the whole page every
// time.
void TerminalPictureMaker::Forget() {
  if (blocks_ != nullptr) blocks_->Forget();
}

void TerminalPictureMaker::Make(const std::uint8_t* page, const std::uint8_t* palette,
                                std::string& out) {
  if (sixels_ != nullptr && place_.scale > 0) {
    AppendCursorTo(place_.cells.x, place_.cells.y, out);
    sixels_->Encode(page, palette, place_.scale, out);
  } else if (kitty_ != nullptr) {
    // The image starts in the cursor's cell, so the cursor must be placed before every picture.
    AppendCursorTo(place_.cells.x, place_.cells.y, out);
    kitty_->Encode(page, palette, place_, out);
  } else if (blocks_ != nullptr) {
    // No cursor move here: the block encoder was given the place when it was constructed.
    blocks_->Encode(page, palette, out);
  }
}

}  // namespace platform::screens
