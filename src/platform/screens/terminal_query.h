#pragma once
// Asking the terminal, once when the mode is set, what it can draw.
//
// The questions go out together and end with the device attributes, which
// every terminal answers, so that their answer marks the end of all others:
// the kitty graphics query, the default background colour, the cell size in
// pixels where the terminal's size report lacks it, then (only from a
// terminal that can draw sixels) its colour registers and largest sixel
// picture. The whole exchange waits at most kAnswerPatience. Answers are
// consumed; keys typed meanwhile are handed back to the console in order.
#include <chrono>
#include <string>
#include <string_view>

namespace platform::screens {

inline constexpr std::chrono::milliseconds kAnswerPatience{100};

// What the terminal said. Zero and empty mean it did not say.
struct TerminalAnswers {
  bool answered = false;       // the device attributes came back
  bool sixels = false;         // attribute 4
  bool kitty = false;          // the kitty graphics query was answered OK
  bool direct_colour = false;  // the RGB capability is reported
  int colour_registers = 0;
  int sixel_width = 0, sixel_height = 0;  // the largest sixel picture
  int cell_width = 0, cell_height = 0;    // one character cell, in pixels
  int area_width = 0, area_height = 0;    // the whole text area, in pixels
  std::string background;                 // its colour as the terminal wrote it
  // The rounds of questions sent (each ended by the attributes), those
  // answered in time, and the console's count of late attributes replies
  // when the asking ended.
  int rounds_asked = 0, rounds_answered = 0, late_before = 0;
};

// Folds one reply, a whole escape sequence as FirstInputPiece found it, into
// `answers`. Returns true for the device attributes: the end of a round.
bool ReadAnswer(std::string_view reply, TerminalAnswers& answers);

// Sorts what arrives into replies and keys, in any pieces.
class AnswerCollector {
 public:
  // Takes the next bytes; returns the number of attribute answers (ends of
  // rounds) seen so far.
  int Feed(std::string_view bytes);
  // At the deadline: a sequence still open was typed, not answered.
  std::string TakeKeys();
  const TerminalAnswers& answers() const { return answers_; }

 private:
  TerminalAnswers answers_;
  std::string pending_;
  std::string keys_;
  int rounds_ = 0;
};

// The questions of the first round, from a terminal whose size report has
// no pixels (ask_cell_size) or has.
std::string FirstQuestions(bool ask_cell_size);
// The questions for a terminal that can draw sixels.
std::string SixelQuestions();

// Asks the terminal on standard output, if standard input is the same
// terminal, and waits for the answers until they end or the patience runs
// out. Otherwise, or when nothing answers, returns answers with
// answered == false.
TerminalAnswers AskTerminal(bool ask_cell_size);

// Called when the screen closes: waits, at most kAnswerPatience, for the
// answers still owed (those neither collected nor dropped late by the
// console), so that none of them reaches whatever runs after the demo. Keys
// that come meanwhile are handed back to the console.
void AwaitOwedAnswers(const TerminalAnswers& answers);

}  // namespace platform::screens
