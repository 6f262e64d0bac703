#pragma once
// Asking the terminal, once when the mode is set, what it can draw.
//
// The questions go out together and end with the device attributes, which
// every terminal answers, so that their answer marks the end of all others:
// the kitty graphics query, the default background colour, direct colour
// (the RGB capability, and a direct colour set and read back), the cell size
// in pixels where the terminal's size report lacks it, then (only from a
// terminal that can draw sixels) its colour registers and largest sixel
// picture. Inside a multiplexer (tmux, GNU screen) only the attributes are
// asked: the multiplexer answers them itself, where the other questions
// would reach the terminal outside, come back late or out of order, or turn
// into a pane's title; inside tmux its server is asked meanwhile whether the
// terminal outside has direct colours (tmux_features.h). The whole exchange
// waits at most kAnswerPatience.
// Answers are consumed; keys typed meanwhile stay for getch in order.
//
// Numbers in answers are taken only within sane bounds (cells of 1 to
// kMostCellPixels pixels, pictures of 1 to kMostPicturePixels); any other
// number counts as not said.
#include <chrono>
#include <string>
#include <string_view>

#include "platform/console/terminal_reports.h"

namespace platform::screens {

inline constexpr std::chrono::milliseconds kAnswerPatience{100};
// At the close, answers still owed are awaited until this long after the
// questions went out (at least kAnswerPatience), so that a terminal that
// answers late does not leave its answers to the shell.
inline constexpr std::chrono::milliseconds kOwedAnswerPatience{1500};
inline constexpr int kMostCellPixels = 1024;
inline constexpr int kMostPicturePixels = 65535;

enum class Multiplexer { kNone, kTmux, kScreen };

// The multiplexer the demo runs in: by TMUX or STY in the environment, else
// by a TERM of tmux* or screen*.
Multiplexer MultiplexerOf(std::string_view term, bool tmux_set, bool sty_set);

// What the terminal said. Zero and empty mean it did not say.
struct TerminalAnswers {
  Multiplexer multiplexer = Multiplexer::kNone;  // known before asking
  bool answered = false;                         // the device attributes came back
  bool sixels = false;                           // attribute 4
  bool kitty = false;                            // the kitty graphics query was answered OK
  // The RGB capability, a direct colour read back, or (inside tmux) RGB
  // among the features tmux keeps for the terminal outside.
  bool direct_colour = false;
  bool palette_colour = false;  // a direct colour read back as a palette index
  int colour_registers = 0;
  int sixel_width = 0, sixel_height = 0;  // the largest sixel picture
  int cell_width = 0, cell_height = 0;    // one character cell, in pixels
  int area_width = 0, area_height = 0;    // the whole text area, in pixels
  std::string background;                 // its colour as the terminal wrote it
  // The rounds of questions sent (each ended by the attributes), those
  // answered in time, the console's count of late attributes replies when
  // the asking ended, and when the questions went out.
  int rounds_asked = 0, rounds_answered = 0, late_before = 0;
  std::chrono::steady_clock::time_point asked_at{};
};

// Folds one whole reply (as the input sorter cut it) into `answers`.
// Returns true for the device attributes: the end of a round.
bool ReadAnswer(std::string_view reply, TerminalAnswers& answers);

// Sorts bytes, in any pieces, into replies and keys, and folds the replies.
class AnswerCollector {
 public:
  // Takes the next bytes; returns the number of attribute answers (ends of
  // rounds) seen so far.
  int Feed(std::string_view bytes);
  // Folds one reply; returns the rounds seen so far.
  int Fold(const InputPiece& reply);
  // At the deadline: a sequence still open ends as the sorter ends it at a
  // gap. Returns the keys seen, in order.
  std::string TakeKeys();
  const TerminalAnswers& answers() const { return answers_; }
  TerminalAnswers& answers() { return answers_; }
  int rounds() const { return rounds_; }

 private:
  void Sort();
  TerminalAnswers answers_;
  InputSorter sorter_;
  std::string keys_;
  int rounds_ = 0;
};

// The questions of the first round: for a terminal whose size report has
// no pixels (ask_cell_size) or has, inside a multiplexer or not.
std::string FirstQuestions(bool ask_cell_size, Multiplexer multiplexer = Multiplexer::kNone);
// The questions for a terminal that can draw sixels.
std::string SixelQuestions();

// Asks the terminal on standard output, if standard input is the same
// terminal, and waits for the answers until they end or the patience runs
// out. Otherwise, or when nothing answers, returns answers with
// answered == false.
TerminalAnswers AskTerminal(bool ask_cell_size);

// Called when the screen closes: waits for the answers still owed (those
// neither collected nor dropped late by the console, and any reply still
// arriving), until kOwedAnswerPatience after the asking and at least
// kAnswerPatience, so that none of them reaches whatever runs after the
// demo. Keys that come meanwhile stay for getch.
void AwaitOwedAnswers(const TerminalAnswers& answers);

}  // namespace platform::screens
